// OAuthLogin: the sign-in with the provider as the login and the checks use it.
#pragma once

#include "app/oauthsession.h"
#include "platform/oauthrevocation.h"
#include "platform/oauthsignin.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class OAuthTokenStore;
class UserOptions;
class TWait;

// The sign-in with the provider as the login and the mail checks use it:
// the client put together from the provider table and the settings window,
// and access tokens had synchronously, in a wait that keeps the event loop
// turning as the POP3 operations do.
class OAuthLogin : public QObject
{
    Q_OBJECT
public:
    OAuthLogin(OAuthTokenStore& store, TWait& wait, QObject* parent = nullptr);

    // The sign-in's browser and time-outs; the session's refresh margin.
    OAuthSignIn& signIn() { return m_signIn; }
    OAuthSession& session() { return m_session; }
    OAuthRevocation& revocation() { return m_revocation; }

    // The client for a login of user at the server address: the provider
    // table's endpoints for a server it knows, else those of the user's options;
    // the registration always from the options. Nothing,
    // with *error for the user, when something the sign-in needs is missing.
    static std::optional<OAuthClient> clientFor(const QString& address, const QString& user,
                                                const UserOptions& options, QString* error);

    // An access token for the client, or the empty text with *error for the
    // user. The browser opens only with mayOpenBrowser, and only when no
    // saved sign-in is left to refresh.
    QString obtainToken(const OAuthClient& client, bool mayOpenBrowser, QString* error);
    // The server refused the token handed out last: the next one is new.
    void tokenRefused() { m_session.tokenRefused(); }
    // Why the last obtainToken() gave no token, in a few words for the
    // tooltip and the check's box.
    QString failureBrief() const { return m_failureBrief; }

    // Called with true when the sign-in starts waiting for the browser,
    // and with false when that wait has ended.
    std::function<void(bool waiting)> OnBrowserWait;
    // Whether a sign-in waits for the browser now.
    bool waitingForBrowser() const { return m_browserWait; }
    // Ends that wait: the sign-in is given up, and obtainToken() returns no
    // token and no text, the user having asked for it.
    void cancelSignIn();

    // Forgets the sign-in here and, where the client names a revocation
    // endpoint, ends it at the provider too, waiting for its answer. *told
    // says what became of it, for the user. True when both worked.
    bool signOut(const std::optional<OAuthClient>& client, QString* told);

private:
    // Runs the step and waits for the session's one answer.
    QString waitForSession(const std::function<void()>& step, QString* error, bool* signInNeeded);

    OAuthSignIn m_signIn;
    OAuthSession m_session;
    OAuthRevocation m_revocation;
    TWait& m_wait;
    QString m_failureBrief;
    int m_runId = 0; // the wait for the session under way
    bool m_browserWait = false;
    bool m_cancelled = false;
};
