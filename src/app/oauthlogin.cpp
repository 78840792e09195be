/*
 * Puts together the client data for a sign-in with a provider and turns the session's
 * signal-driven token fetch into a call that returns the token. clientFor() comes first and checks
 * what it gathered; obtainToken() then hands the client to the session, tries without the browser
 * and, if allowed and needed, signs in through it. Both tries go through waitForSession(), which
 * starts the step and waits for the session's ready or failed signal.
 */
#include "app/oauthlogin.h"

#include "platform/wait.h"
#include "settings/form1.h"
#include "settings/oauthproviders.h"

#include <QLineEdit>
#include <QPointer>

// m_signIn is declared before m_session, so it exists when the session connects to its signals,
// and it outlives the session.
OAuthLogin::OAuthLogin(OAuthTokenStore& store, TWait& wait, QObject* parent)
    : QObject(parent), m_session(m_signIn, store), m_wait(wait)
{
}

std::optional<OAuthClient> OAuthLogin::clientFor(const QString& address, const QString& user,
                                                 const TForm1& options, QString* error)
{
    OAuthClient client;
    client.clientId = options.ClientId->text().trimmed();
    client.clientSecret = options.ClientSecret->text();
    client.loginHint = user.trimmed();
    const OAuthProvider* provider = OAuthProviderForHost(address);
    if (provider) {
        client.authorizationUrl = provider->authorizationUrl;
        client.tokenUrl = provider->tokenUrl;
        client.scope = provider->scope;
    } else {
        // StrictMode leaves a malformed address invalid instead of mending it, so the check below
        // catches it.
        client.authorizationUrl = QUrl(options.AuthorizationUrl->text().trimmed(), QUrl::StrictMode);
        client.tokenUrl = QUrl(options.TokenUrl->text().trimmed(), QUrl::StrictMode);
        client.scope = options.Scope->text().simplified();
    }
    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return std::nullopt;
    };
    // An address typed without its scheme, such as login.example.org/token, is valid but relative,
    // so both tests are needed.
    if (!provider && (!client.authorizationUrl.isValid() || client.authorizationUrl.isRelative() ||
                      !client.tokenUrl.isValid() || client.tokenUrl.isRelative()))
        return fail(tr("Postlark does not know how to sign in at %1. Please enter the provider's sign-in "
                       "page and token address on the Sign-in page of the settings window.")
                        .arg(address.trimmed()));
    if (client.clientId.isEmpty())
        return fail(tr("Please enter the client id of your registration with the provider on the Sign-in "
                       "page of the settings window."));
    if (provider && provider->needsSecret && client.clientSecret.isEmpty())
        return fail(tr("%1 gives a client secret with the client id. Please enter it on the Sign-in page of "
                       "the settings window.")
                        .arg(provider->name));
    return client;
}

QString OAuthLogin::obtainToken(const OAuthClient& client, bool mayOpenBrowser, QString* error)
{
    m_session.setClient(client);
    bool signInNeeded = false;
    QString token = waitForSession([this] { m_session.obtainToken(); }, error, &signInNeeded);
    // The failed signal carries the need for a sign-in only the first time; on later calls only
    // the session's own flag still tells it.
    if (!token.isEmpty() || !mayOpenBrowser || !(signInNeeded || m_session.signInNeeded()))
        return token;
    return waitForSession([this] { m_session.signIn(); }, error, &signInNeeded);
}

QString OAuthLogin::waitForSession(const std::function<void()>& step, QString* error, bool* signInNeeded)
{
    bool answered = false;
    // 0 means that no wait has begun: a fresh token is answered inside step(), so there is no run
    // to stop and none is started.
    int runId = 0;
    QString token, failure;
    const auto answer = [&] {
        answered = true;
        if (runId != 0)
            m_wait.StopRun(runId);
    };
    const QMetaObject::Connection ready =
        connect(&m_session, &OAuthSession::ready, this, [&](const QString& t) {
            token = t;
            answer();
        });
    const QMetaObject::Connection failed =
        connect(&m_session, &OAuthSession::failed, this, [&](const QString& text, bool needed) {
            failure = text;
            *signInNeeded = needed;
            answer();
        });
    step();
    // The sign-in and the token endpoint end each run with their own
    // time-outs; the program's end ends the wait too.
    if (!answered)
        m_wait.RunOwned([&runId](int id) { runId = id; }, TWait::Limit::Untimed);
    // The lambdas hold references to this call's locals, so they must be disconnected before it
    // returns.
    disconnect(ready);
    disconnect(failed);
    if (!answered) {
        m_signIn.cancel();
        failure = tr("The sign-in was given up.");
    }
    // A success writes an empty text, which clears the message of a failed first try.
    if (error)
        *error = failure;
    return token;
}
