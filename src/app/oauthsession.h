// OAuthSession: the access token of a mailbox that signs in with its provider.
#pragma once

#include "platform/oauthsignin.h"

#include <QObject>
#include <QString>
#include <QStringList>

class OAuthTokenStore;

// The tokens of the mailbox of a user who signs in with the provider: an
// access token for each login, refreshed before it expires and when the
// server refuses it, with the refresh token kept in the token store.
//
// The browser opens only through signIn(), which the user asks for. Only
// the provider's invalid_grant ends a saved sign-in (RFC 6749 section 5.2):
// it is told once with signInNeeded set, and later attempts fail quietly
// until the user signs in again, so no check ever opens a row of browser
// windows. Any other failure of a refresh keeps the refresh token, lets the
// access token at hand serve while it lasts, and tries again next time.
//
// The refresh token in use is held in memory too: when the store cannot
// keep a new one, the run goes on with it (the provider may have spent the
// old one) and the save is tried again at each request for a token.
//
// A new sign-in in the browser is saved only once the mail server has taken
// a login with it (signInAccepted()): a sign-in with the wrong account is
// refused there (signInRefused()) and leaves nothing behind.
class OAuthSession : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultRefreshMarginSeconds = 300;

    OAuthSession(OAuthSignIn& signIn, OAuthTokenStore& store, QObject* parent = nullptr);

    void setClient(const OAuthClient& client) { m_client = client; }
    const OAuthClient& client() const { return m_client; }
    // An access token this close to its end is refreshed before it is used.
    void setRefreshMargin(int seconds) { m_marginSeconds = seconds; }

    // Whether the access token at hand is good for the margin to come.
    bool hasFreshToken() const;
    // Whether the access token at hand has not expired and was not refused.
    bool hasUsableToken() const;
    QString accessToken() const { return m_tokens.accessToken; }
    // The refresh token of this run, else the saved one; empty when none.
    QString refreshToken() const;
    // Whether the refresh token of this run is still to be saved.
    bool saveOutstanding() const { return m_saveOutstanding; }
    // Whether only the user's new sign-in can give a token now.
    bool signInNeeded() const { return m_signInNeeded; }
    // What the user should hear once, and has not yet: a sign-in that could
    // not be saved or lasts this run only, a client registration that the
    // provider refuses. Taking them empties the list.
    QStringList takeNotices();

    // Ends with ready() (at once when the token at hand is fresh, else after
    // a refresh) or failed().
    void obtainToken();
    // The server refused the access token: the next obtainToken() refreshes.
    void tokenRefused();
    // The sign-in in the browser, asked for by the user.
    void signIn();
    // Whether the sign-in of this run waits for the mail server's word.
    bool awaitingAcceptance() const { return m_awaitingAcceptance; }
    // The mail server took a login with the new sign-in: it is saved.
    void signInAccepted();
    // The mail server refused the new sign-in's token: it is forgotten, and
    // the saved sign-in (if any) stays as it was.
    void signInRefused();
    // Forgets every token of the sign-in, here and in the store. False, with
    // *error, when the store could not forget the saved one.
    bool forget(QString* error = nullptr);

signals:
    void ready(const QString& accessToken);
    // text for a box; signInNeeded the first time that only a new sign-in
    // helps; brief in a few words, for the tooltip and the check's box.
    void failed(const QString& text, bool signInNeeded, const QString& brief);

private:
    void signInSucceeded(const OAuthTokens& tokens);
    void signInFailed(OAuthSignIn::Failure failure, const QString& text, const QString& brief);
    void saveRefreshToken();

    OAuthSignIn& m_signIn;
    OAuthTokenStore& m_store;
    OAuthClient m_client;
    OAuthTokens m_tokens; // refreshToken: the one of this run, empty until one is had
    int m_marginSeconds = DefaultRefreshMarginSeconds;
    bool m_refreshing = false;
    bool m_saveOutstanding = false;
    bool m_awaitingAcceptance = false;
    bool m_signInNeeded = false; // told once; cleared by a sign-in
    QString m_signInNeededText, m_signInNeededBrief;
    QStringList m_notices;
    bool m_saveFailureTold = false;      // until a save works again
    bool m_misconfigurationTold = false; // until a refresh works again
};
