/*
 * Runs a sign-in through the browser or a refresh, both of which end in a POST to the token
 * endpoint. signIn() starts the loopback listener and opens the browser; callbackReceived() checks
 * the answer and sends its code on, while refresh() posts straight away. tokenReplyFinished() then
 * reads the tokens or the error. m_running, m_refreshing and m_reply tell the stages apart.
 * Success and failure both pass through finish() before their signal, so a slot may start the next
 * run from it.
 */
#include "platform/oauthsignin.h"

#include "platform/loopbackredirect.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <algorithm>

using OAuthRequest::formEncoded;
using OAuthRequest::shortened;

namespace {

// This alphabet has - and _ in place of + and /, and no = at the end, so the text needs no
// escaping in a URL. RFC 7636 asks for the same form in the S256 challenge.
constexpr QByteArray::Base64Options urlSafe = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// Draws from the system's cryptographic generator, as state and verifier must not be guessable.
// Base64 lengthens the text: 16 bytes give 22 characters, 32 bytes give 43.
QString randomText(int bytes)
{
    QByteArray data(bytes, Qt::Uninitialized);
    for (char& byte : data)
        byte = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(data.toBase64(urlSafe));
}

} // namespace

OAuthSignIn::OAuthSignIn(QObject* parent) : QObject(parent)
{
    m_openBrowser = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    m_browserTimer.setSingleShot(true);
    // A stray answer does not end the wait; it only changes which failure is reported once the
    // time is up.
    connect(&m_browserTimer, &QTimer::timeout, this, [this] {
        if (m_strayAnswer)
            fail(Failure::StateMismatch,
                 tr("The browser came back with the answer to another sign-in, so it was not accepted."),
                 tr("an answer for another sign-in came back"));
        else
            fail(Failure::NotCompleted, tr("The sign-in was not completed in the browser."),
                 tr("the sign-in was not completed"));
    });
}

OAuthSignIn::~OAuthSignIn()
{
    cancel();
}

void OAuthSignIn::setTimeouts(int browserMs, int tokenMs)
{
    m_browserTimeoutMs = browserMs;
    m_tokenTimeoutMs = tokenMs;
}

QUrl OAuthSignIn::redirectUri() const
{
    // The listener object outlives its run, so its presence alone does not mean that a sign-in is
    // under way.
    return m_listener && m_running ? m_listener->redirectUri() : QUrl();
}

void OAuthSignIn::signIn(const OAuthClient& client)
{
    cancel();
    m_client = client;
    // Set before endpointsSafe(), because fail() emits nothing while m_running is false.
    m_running = true;
    m_refreshing = false;
    m_strayAnswer = false;
    if (!endpointsSafe())
        return;
    // The last one may be answering the browser right now, from its own call.
    if (m_listener)
        m_listener.release()->deleteLater();
    m_listener = std::make_unique<LoopbackRedirect>(
        [this](const QUrlQuery& query) { return callbackReceived(query); });
    if (!m_listener->listen()) {
        fail(Failure::BrowserNotOpened,
             tr("The sign-in could not wait for the browser's answer on 127.0.0.1."),
             tr("the sign-in could not wait for the browser"));
        return;
    }

    // Both are new for each run, so an answer to an earlier page does not match this state.
    m_state = randomText(16);
    m_verifier = randomText(32); // 43 characters, the least RFC 7636 allows
    // Only the hash passes through the browser. The verifier follows in the token request, where
    // the provider can hash it and compare, so a code caught on its way is of no use without it.
    const QByteArray challenge =
        QCryptographicHash::hash(m_verifier.toLatin1(), QCryptographicHash::Sha256).toBase64(urlSafe);
    OAuthForm parameters{{QStringLiteral("response_type"), QStringLiteral("code")},
                         {QStringLiteral("client_id"), client.clientId},
                         {QStringLiteral("redirect_uri"), redirectUri().toString()},
                         {QStringLiteral("scope"), client.scope},
                         {QStringLiteral("state"), m_state},
                         {QStringLiteral("code_challenge"), QString::fromLatin1(challenge)},
                         {QStringLiteral("code_challenge_method"), QStringLiteral("S256")}};
    if (!client.loginHint.isEmpty())
        parameters.append({QStringLiteral("login_hint"), client.loginHint});
    parameters.append(client.authorizationParameters);
    QUrl url = client.authorizationUrl;
    // A query already in the configured address is kept in front: a=1 becomes
    // a=1&response_type=code and so on.
    const QByteArray own = url.query(QUrl::FullyEncoded).toLatin1();
    // The text is percent-encoded already. TolerantMode keeps its %XX sequences, where DecodedMode
    // would encode each % again.
    url.setQuery(
        QString::fromLatin1(own.isEmpty() ? formEncoded(parameters) : own + '&' + formEncoded(parameters)),
        QUrl::TolerantMode);

    // Started before the browser is opened, so that finish() stops it again when the opener fails.
    m_browserTimer.start(m_browserTimeoutMs);
    if (!m_openBrowser(url))
        fail(Failure::BrowserNotOpened, tr("The browser could not be opened for the sign-in."),
             tr("the browser could not be opened"));
}

// Returns the page for the browser, while the run's outcome goes out by signal. The state is
// checked before error is looked at, so a refusal that carries the wrong state cannot end the run
// either.
LoopbackRedirect::Page OAuthSignIn::callbackReceived(const QUrlQuery& query)
{
    // Decoded fully because formEncoded() encodes the code again for the token request: 4%2Fx
    // becomes 4/x here and 4%2Fx once more there. Left encoded, it would go out as 4%252Fx.
    const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    const QString error = query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
    const QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    const QString back = tr("You may close this page and go back to Postlark.");
    // m_reply is set once a code is being exchanged, so a second answer, as from a reloaded page,
    // does not start another exchange.
    if (!m_running || m_refreshing || m_reply)
        return {200, tr("Postlark is not waiting for a sign-in any more.") + QLatin1Char(' ') + back};
    if (code.isEmpty() && error.isEmpty())
        return {400,
                tr("This page is where Postlark takes the answer of a sign-in, and there is none here.")};
    // Only the answer to this sign-in counts: an old tab or a forged link
    // must neither end it nor be taken, so the wait goes on.
    if (state.isEmpty() || state != m_state) {
        m_strayAnswer = true;
        return {400, tr("This answer is for another sign-in, so Postlark did not take it. If you are "
                        "signing in, please finish it in the page Postlark opened.")};
    }
    if (!error.isEmpty()) {
        const QString reason = shortened(error, 60);
        fail(Failure::Denied, tr("The provider did not grant access (%1).").arg(shortened(error)),
             tr("the provider did not grant access"));
        return {200,
                tr("The provider did not grant Postlark access (%1).").arg(reason) + QLatin1Char(' ') + back};
    }
    // The browser's part is over; from here the transfer timeout of the token request limits the
    // wait.
    m_browserTimer.stop();
    // Taken before the listener stops. The token request must repeat the redirect_uri of the
    // authorization request exactly, port included.
    const QString redirect = redirectUri().toString();
    // No further answer is taken; the exchange may outlive the listener.
    m_listener->stop();
    postToTokenEndpoint({{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                         {QStringLiteral("code"), code},
                         {QStringLiteral("redirect_uri"), redirect},
                         {QStringLiteral("code_verifier"), m_verifier}});
    return {200, tr("Postlark has the answer of your sign-in. You may close this page.")};
}

// Needs neither listener nor browser timer. The authorization address must still pass
// endpointsSafe(), although a refresh does not use it.
void OAuthSignIn::refresh(const OAuthClient& client, const QString& refreshToken)
{
    cancel();
    m_client = client;
    m_running = true;
    m_refreshing = true;
    m_refreshToken = refreshToken;
    if (!endpointsSafe())
        return;
    postToTokenEndpoint({{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                         {QStringLiteral("refresh_token"), refreshToken}});
}

void OAuthSignIn::postToTokenEndpoint(const OAuthForm& form)
{
    if (!m_network)
        m_network = std::make_unique<QNetworkAccessManager>();
    // Kept for a second attempt after invalid_client. That attempt passes m_form itself, and the
    // assignment then changes nothing.
    m_form = form;
    QByteArray body;
    const QNetworkRequest request =
        OAuthRequest::post(m_client, m_client.tokenUrl, form, m_tokenTimeoutMs, &body);
    m_reply = m_network->post(request, body);
    connect(m_reply, &QNetworkReply::finished, this,
            [this, reply = m_reply.data()] { tokenReplyFinished(reply); });
}

void OAuthSignIn::tokenReplyFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    // A reply that finish() or a newer request has replaced ends here, and its result is ignored.
    if (reply != m_reply)
        return;
    // Cleared first, so that finish() does not abort the reply being read and a second attempt can
    // set its own.
    m_reply = nullptr;
    // A reply that is not open counts as an empty body. error is then empty too, and the status
    // and the network error decide.
    const QByteArray data = reply->isOpen() ? reply->readAll() : QByteArray();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QJsonObject answer = QJsonDocument::fromJson(data).object();
    const QString error = answer.value(QStringLiteral("error")).toString();
    if (error == QLatin1String("invalid_client") && m_client.basicAuthentication &&
        !m_client.clientSecret.isEmpty()) {
        // A server that takes the secret only in the form, though RFC 6749
        // asks every one to take HTTP Basic: once more that way.
        m_client.basicAuthentication = false;
        postToTokenEndpoint(m_form);
        return;
    }
    // Must come before the network error check, since Qt reports an HTTP 400 as a reply error as
    // well, and a refused code would pass for an unreachable server.
    if (!error.isEmpty() || status >= 400) {
        failWithError(status, error);
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        // Qt reports a transfer timeout as a cancelled operation. The aborts in finish() do not
        // get this far, as m_reply is cleared before them.
        const bool timedOut = reply->error() == QNetworkReply::OperationCanceledError;
        const QString reason = timedOut ? tr("no answer in time") : shortened(reply->errorString());
        fail(Failure::EndpointDown, tr("The provider's token service could not be reached (%1).").arg(reason),
             timedOut ? tr("the sign-in service did not answer")
                      : tr("the sign-in service cannot be reached"));
        return;
    }
    OAuthTokens tokens;
    tokens.accessToken = answer.value(QStringLiteral("access_token")).toString();
    // A provider may hand out no refresh token at all: the sign-in then
    // serves for this run only, which the session tells the user.
    tokens.refreshToken = answer.value(QStringLiteral("refresh_token")).toString();
    // A missing value, or one sent as a string, gives -1 and leaves expiresAt invalid; 0 means
    // that the token expires now.
    const int expiresIn = answer.value(QStringLiteral("expires_in")).toInt(-1);
    if (expiresIn >= 0)
        tokens.expiresAt = QDateTime::currentDateTimeUtc().addSecs(expiresIn);
    // Accepts codes 33 to 126, which leaves out spaces, line breaks and anything beyond ASCII. An
    // empty text passes, so a missing refresh token is no error, while the access token needs its
    // own isEmpty() check.
    const auto printable = [](const QString& token) {
        return std::all_of(token.cbegin(), token.cend(),
                           [](QChar c) { return c.unicode() > 32 && c.unicode() < 127; });
    };
    if (tokens.accessToken.isEmpty() || !printable(tokens.accessToken) || !printable(tokens.refreshToken)) {
        fail(Failure::BadReply, tr("The provider's token service sent an answer without the tokens."),
             tr("the sign-in service sent no token"));
        return;
    }
    // Before the signal, so that isRunning() is already false in the slots. tokens is a local and
    // survives the clearing.
    finish();
    emit succeeded(tokens);
}

void OAuthSignIn::failWithError(int status, const QString& error)
{
    // RFC 6749 section 5.2: only invalid_grant says that the code or the
    // refresh token is no good; the rest is the provider's trouble or the
    // client's registration, and a saved sign-in outlives both.
    const QString code = shortened(error, 40);
    if (error == QLatin1String("invalid_grant")) {
        if (m_refreshing)
            fail(Failure::Refused,
                 tr("The provider no longer accepts the saved sign-in (%1). Please sign in again.").arg(code),
                 tr("the sign-in has ended: please sign in again"));
        else
            fail(Failure::Refused, tr("The provider refused the sign-in (%1).").arg(code),
                 tr("the provider refused the sign-in"));
        return;
    }
    // A status of 500 or more counts as passing trouble only when the answer names no error; with
    // invalid_scope, say, it ends at the last case below.
    if (error == QLatin1String("temporarily_unavailable") || error == QLatin1String("server_error") ||
        (error.isEmpty() && status >= 500)) {
        const QString reason = error.isEmpty() ? QStringLiteral("HTTP %1").arg(status) : code;
        const bool busy = status == 503 || error == QLatin1String("temporarily_unavailable");
        fail(Failure::Unavailable,
             tr("The provider's token service is not working just now (%1). Postlark tries again at the "
                "next check.")
                 .arg(reason),
             busy ? tr("the sign-in service is busy for now")
                  : tr("the sign-in service failed (%1)").arg(shortened(reason, 14)));
        return;
    }
    // With a secret and HTTP Basic, this is reached only after the attempt with the secret in the
    // form has failed too.
    if (error == QLatin1String("invalid_client")) {
        fail(Failure::Misconfigured,
             tr("The provider does not accept the client id or the client secret (%1). Please check them on "
                "the Sign-in page of the settings window.")
                 .arg(code),
             tr("the client id or secret is not accepted"));
        return;
    }
    if (error == QLatin1String("unauthorized_client")) {
        fail(Failure::Misconfigured,
             tr("The provider does not let this client id sign in this way (%1). Please check your "
                "registration with the provider.")
                 .arg(code),
             tr("the client id may not sign in this way"));
        return;
    }
    // What is left is an error with no case above, or a bare 4xx, shown for example as HTTP 404.
    const QString reason = error.isEmpty() ? QStringLiteral("HTTP %1").arg(status) : code;
    fail(Failure::Misconfigured,
         tr("The provider refused the request (%1). Please check the sign-in settings.").arg(reason),
         tr("the provider refused: %1").arg(shortened(reason, 20)));
}

// On a bad address the run has already ended and failed() has been emitted when this returns
// false, so callers must return without touching the run's state. The revocation address is left
// to OAuthRevocation::revoke().
bool OAuthSignIn::endpointsSafe()
{
    for (const QUrl& url : {m_client.authorizationUrl, m_client.tokenUrl}) {
        if (!OAuthRequest::isSafeEndpoint(url)) {
            fail(Failure::Insecure,
                 tr("The sign-in address %1 is not secure (https), so it is not used.")
                     .arg(url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)),
                 tr("the sign-in address is not secure"));
            return false;
        }
    }
    return true;
}

// The check of m_running keeps a run from reporting twice, for example when something fails after
// it was cancelled.
void OAuthSignIn::fail(Failure failure, const QString& text, const QString& brief)
{
    if (!m_running)
        return;
    finish();
    emit failed(failure, text, brief);
}

// Ends a run without a signal, and may be called when none is under way, as cancel() does at the
// start of each run.
void OAuthSignIn::finish()
{
    m_running = false;
    m_browserTimer.stop();
    if (m_reply) {
        // abort() calls tokenReplyFinished() at once. Were m_reply still set, a cancelled run
        // would be reported as a failure.
        QNetworkReply* reply = m_reply;
        m_reply = nullptr;
        reply->abort();
        reply->deleteLater();
    }
    // The listener stays until the next sign-in, so that the page of an
    // answer under way still reaches the browser.
    if (m_listener)
        m_listener->stop();
    // An empty m_state matches no later answer, as callbackReceived() also turns away an empty
    // state.
    m_state.clear();
    m_verifier.clear();
    m_refreshToken.clear();
    m_form.clear();
}

void OAuthSignIn::cancel()
{
    finish();
}
