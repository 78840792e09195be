/*
 * Turns the signal-driven OAuth session into calls that block until a token or a failure is there,
 * while TWait runs. clientFor() first merges the provider table with the user's options into a
 * client; obtainToken() then tries the saved sign-in and goes to the browser only if that cannot
 * help. Both attempts pass through waitForSession(), which shares m_runId with cancelSignIn() so
 * that a cancel can stop the wait under way. signOut() waits in the same way, but on the
 * revocation's signal and with a run id of its own.
 */
#include "app/oauthlogin.h"

#include "platform/wait.h"
#include "settings/oauthproviders.h"
#include "settings/useroptions.h"

#include <QPointer>
#include <utility>

// The session takes a reference to m_signIn and connects to it at once, so m_signIn must stay
// declared before m_session in the class.
OAuthLogin::OAuthLogin(OAuthTokenStore& store, TWait& wait, QObject* parent)
    : QObject(parent), m_session(m_signIn, store), m_wait(wait)
{
}

std::optional<OAuthClient> OAuthLogin::clientFor(const QString& address, const QString& user,
                                                 const UserOptions& options, QString* error)
{
    OAuthClient client;
    client.clientId = options.clientId.trimmed();
    client.clientSecret = options.clientSecret;
    client.loginHint = user.trimmed();
    const OAuthProvider* provider = OAuthProviderForHost(address);
    const OAuthProvider& values = provider ? *provider : OAuthOtherServer();
    QString scope;
    if (provider) {
        client.authorizationUrl = provider->authorizationUrl;
        client.tokenUrl = provider->tokenUrl;
        client.revocationUrl = provider->revocationUrl;
        scope = provider->scope;
    } else {
        // Strict parsing leaves a mistyped address invalid instead of mending it, so the check
        // further down can report it.
        client.authorizationUrl = QUrl(options.authorizationUrl.trimmed(), QUrl::StrictMode);
        client.tokenUrl = QUrl(options.tokenUrl.trimmed(), QUrl::StrictMode);
        const QString revocation = options.revocationUrl.trimmed();
        if (!revocation.isEmpty())
            client.revocationUrl = QUrl(revocation, QUrl::StrictMode);
        scope = options.scope;
    }
    // What the provider needs to hand out a refresh token, so that the
    // sign-in outlasts this run.
    bool offline = false;
    client.scope = OAuthScopeFor(values, scope, &offline);
    if (offline)
        client.authorizationParameters = values.offlineParameters;
    client.basicAuthentication = values.basicAuthentication;
    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return std::nullopt;
    };
    // An address typed without its scheme, such as "example.com/auth", parses as a valid but
    // relative URL, so isValid() alone would let it through.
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
    // The session passes signInNeeded as true only the first time; later failures carry false
    // while its own flag stays set. Without asking both, a user who signs in after a check already
    // reported the need would get no browser.
    if (!token.isEmpty() || !mayOpenBrowser || !(signInNeeded || m_session.signInNeeded()))
        return token;
    m_browserWait = true;
    m_cancelled = false;
    if (OnBrowserWait)
        OnBrowserWait(true);
    token = waitForSession([this] { m_session.signIn(); }, error, &signInNeeded);
    m_browserWait = false;
    if (OnBrowserWait)
        OnBrowserWait(false);
    // The flag is tested before the token, so a cancel wins over whatever the wait brought, and
    // its brief replaces the one waitForSession() left.
    if (std::exchange(m_cancelled, false)) {
        // Asked for by the user: nothing to tell.
        if (error)
            error->clear();
        m_failureBrief = tr("the sign-in was cancelled");
        return {};
    }
    return token;
}

void OAuthLogin::cancelSignIn()
{
    if (!m_browserWait)
        return;
    // Set before the run is stopped, so that obtainToken() finds it once its wait returns.
    m_cancelled = true;
    m_signIn.cancel();
    if (m_runId != 0)
        m_wait.StopRun(m_runId);
}

bool OAuthLogin::signOut(const std::optional<OAuthClient>& client, QString* told)
{
    // Both tokens are copied before forget(), which wipes them from memory and the store; the
    // revocation below still needs one.
    const QString refreshToken = m_session.refreshToken();
    const QString accessToken = m_session.hasUsableToken() ? m_session.accessToken() : QString();
    QString error;
    const bool forgotten = m_session.forget(&error);
    QStringList lines;
    lines << (forgotten ? tr("Postlark has forgotten the sign-in with the provider.")
                        : tr("Postlark could not forget the saved sign-in (%1).").arg(error));
    const QString token = refreshToken.isEmpty() ? accessToken : refreshToken;
    if (token.isEmpty()) {
        *told = lines.join(QLatin1Char(' '));
        return forgotten;
    }
    if (!client || client->revocationUrl.isEmpty()) {
        lines << tr("The provider offers no way to end it from here: you can end it on the provider's "
                    "account page.");
        *told = lines.join(QLatin1Char(' '));
        return forgotten;
    }
    // The provider ends the whole grant with its refresh token (RFC 7009).
    bool answered = false, revoked = false;
    QString failure;
    int runId = 0;
    // An answer may come while revoke() is still running: runId is then 0, there is no run to
    // stop, and answered makes the code skip the wait.
    const QMetaObject::Connection done =
        connect(&m_revocation, &OAuthRevocation::finished, this, [&](bool ok, const QString& text) {
            answered = true;
            revoked = ok;
            failure = text;
            if (runId != 0)
                m_wait.StopRun(runId);
        });
    m_revocation.revoke(*client, token, !refreshToken.isEmpty());
    if (!answered)
        m_wait.RunOwned([&runId](int id) { runId = id; }, TWait::Limit::Untimed);
    // The lambda holds references to this call's locals, so it must not outlive them.
    disconnect(done);
    if (!answered)
        failure = tr("The provider did not take the sign-in back in time. You can end it on the provider's "
                     "account page.");
    lines << (revoked ? tr("The provider has ended it too.") : failure);
    *told = lines.join(QLatin1Char(' '));
    return forgotten && revoked;
}

// The step may answer at once, as a fresh token does, so the signals are connected before it runs
// and the wait is entered only if no answer came. signInNeeded must not be null; it is written
// only on a failure.
QString OAuthLogin::waitForSession(const std::function<void()>& step, QString* error, bool* signInNeeded)
{
    bool answered = false;
    QString token, failure;
    m_failureBrief.clear();
    m_runId = 0;
    const auto answer = [&] {
        answered = true;
        if (m_runId != 0)
            m_wait.StopRun(m_runId);
    };
    const QMetaObject::Connection ready =
        connect(&m_session, &OAuthSession::ready, this, [&](const QString& t) {
            token = t;
            answer();
        });
    const QMetaObject::Connection failed = connect(
        &m_session, &OAuthSession::failed, this, [&](const QString& text, bool needed, const QString& brief) {
            failure = text;
            m_failureBrief = brief;
            *signInNeeded = needed;
            answer();
        });
    step();
    // The sign-in and the token endpoint end each run with their own
    // time-outs; the program's end ends the wait too.
    if (!answered)
        m_wait.RunOwned([this](int id) { m_runId = id; }, TWait::Limit::Untimed);
    m_runId = 0;
    disconnect(ready);
    disconnect(failed);
    // Reached when the run was stopped without an answer. The handlers are disconnected by now, so
    // nothing cancel() sets off can overwrite the texts set here.
    if (!answered) {
        m_signIn.cancel();
        failure = tr("The sign-in was given up.");
        m_failureBrief = tr("the sign-in was given up");
    }
    // Success writes an empty text, which also clears the message of a failed first attempt.
    if (error)
        *error = failure;
    return token;
}
