// OAuthSession: the access token of a mailbox that signs in with its provider.
#pragma once

#include "platform/oauthsignin.h"

#include <QObject>
#include <QString>

class OAuthTokenStore;

// The tokens of the mailbox of a user who signs in with the provider: an
// access token for each login, refreshed before it expires and when the
// server refuses it, with the refresh token kept in the token store.
//
// The browser opens only through signIn(), which the user asks for. A
// refresh token that the provider no longer accepts is told once with
// signInNeeded set; later attempts fail quietly until the user signs in
// again, so no check ever opens a row of browser windows.
class OAuthSession : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultRefreshMarginSeconds = 300;

    OAuthSession(OAuthSignIn& signIn, OAuthTokenStore& store, QObject* parent = nullptr);

    void setClient(const OAuthClient& client) { m_client = client; }
    // An access token this close to its end is refreshed before it is used.
    void setRefreshMargin(int seconds) { m_marginSeconds = seconds; }

    // Whether the access token at hand is good for the margin to come.
    bool hasFreshToken() const;
    QString accessToken() const { return m_tokens.accessToken; }
    // Why the last sign-in's refresh token could not be kept; empty when it was.
    QString saveProblem() const { return m_saveProblem; }
    // Whether only the user's new sign-in can give a token now.
    bool signInNeeded() const { return m_signInNeeded; }

    // Ends with ready() (at once when the token at hand is fresh, else after
    // a refresh) or failed().
    void obtainToken();
    // The server refused the access token: the next obtainToken() refreshes.
    void tokenRefused();
    // The sign-in in the browser, asked for by the user.
    void signIn();

signals:
    void ready(const QString& accessToken);
    // text for the user; signInNeeded the first time that only a new sign-in helps.
    void failed(const QString& text, bool signInNeeded);

private:
    void signInSucceeded(const OAuthTokens& tokens);
    void signInFailed(OAuthSignIn::Failure failure, const QString& text);

    OAuthSignIn& m_signIn;
    OAuthTokenStore& m_store;
    OAuthClient m_client;
    OAuthTokens m_tokens;
    int m_marginSeconds = DefaultRefreshMarginSeconds;
    bool m_refreshing = false;
    bool m_signInNeeded = false; // told once; cleared by a sign-in
    QString m_signInNeededText;
    QString m_saveProblem;
};
