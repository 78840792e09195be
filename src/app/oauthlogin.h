// OAuthLogin: the sign-in with the provider as the login and the checks use it.
#pragma once

#include "app/oauthsession.h"
#include "platform/oauthsignin.h"

#include <QObject>
#include <QString>
#include <optional>

class OAuthTokenStore;
class TForm1;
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

    // The client for a login of user at the server address: the provider
    // table's endpoints for a server it knows, else those of the settings
    // window; the registration always from the settings window. Nothing,
    // with *error for the user, when something the sign-in needs is missing.
    static std::optional<OAuthClient> clientFor(const QString& address, const QString& user,
                                                const TForm1& options, QString* error);

    // An access token for the client, or the empty text with *error for the
    // user. The browser opens only with mayOpenBrowser, and only when no
    // saved sign-in is left to refresh.
    QString obtainToken(const OAuthClient& client, bool mayOpenBrowser, QString* error);
    // The server refused the token handed out last: the next one is new.
    void tokenRefused() { m_session.tokenRefused(); }

private:
    // Runs the step and waits for the session's one answer.
    QString waitForSession(const std::function<void()>& step, QString* error, bool* signInNeeded);

    OAuthSignIn m_signIn;
    OAuthSession m_session;
    TWait& m_wait;
};
