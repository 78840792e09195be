/*
 * Runs an OAuth 2.0 authorization code sign-in with PKCE through the browser, or renews tokens
 * with a refresh token. signIn opens a loopback listener and the browser, callbackReceived checks
 * the answer, and both kinds of run meet in postToTokenEndpoint and tokenReplyFinished. One run
 * exists at a time: starting another silently cancels the first. A run that is not cancelled ends
 * through finish, which resets the shared state before succeeded or failed is emitted.
 */
#include "platform/oauthsignin.h"

#include "platform/textcut.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QOAuthHttpServerReplyHandler>
#include <QRandomGenerator>
#include <algorithm>

namespace {

constexpr QByteArray::Base64Options urlSafe = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// Base64 makes 4 characters of 3 bytes and the padding is left off, so 16 bytes give 22
// characters, all of them usable in a URL as they are.
QString randomText(int bytes)
{
    QByteArray data(bytes, Qt::Uninitialized);
    for (char& byte : data)
        byte = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(data.toBase64(urlSafe));
}

// The provider's own words are kept short and on one line.
QString shortened(const QString& text)
{
    QString line = text.simplified();
    // 119 characters and the ellipsis keep the result within 120.
    if (line.size() > 120)
        line = leftWhole(line, 119) + QChar(0x2026);
    return line;
}

// The code, the tokens and a client secret never cross the network in the
// clear: https, or plain http to this machine only (as the tests use).
bool isSafeEndpoint(const QUrl& url)
{
    if (url.scheme() == QLatin1String("https"))
        return !url.host().isEmpty();
    const QHostAddress address(url.host());
    return url.scheme() == QLatin1String("http") && !address.isNull() && address.isLoopback();
}

// key=value&... with every character but the unreserved ones encoded, as
// both the authorization URL and a form body take it.
QByteArray formEncoded(const QList<std::pair<QString, QString>>& items)
{
    QByteArray text;
    for (const auto& [key, value] : items) {
        if (!text.isEmpty())
            text += '&';
        // Encoding each part before joining keeps a '&' or '=' inside a value from splitting it; a
        // blank becomes %20 and a plus sign %2B.
        text += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return text;
}

} // namespace

OAuthSignIn::OAuthSignIn(QObject* parent) : QObject(parent)
{
    m_openBrowser = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    m_browserTimer.setSingleShot(true);
    connect(&m_browserTimer, &QTimer::timeout, this,
            [this] { fail(Failure::NotCompleted, tr("The sign-in was not completed in the browser.")); });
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
    // There is an address only while a listener exists, so this is empty before a sign-in, after
    // it and during a refresh.
    return m_listener ? QUrl(m_listener->callback()) : QUrl();
}

void OAuthSignIn::signIn(const OAuthClient& client)
{
    cancel();
    m_client = client;
    m_running = true;
    m_refreshing = false;
    // endpointsSafe has already reported the failure, so failed can be emitted before signIn
    // returns.
    if (!endpointsSafe())
        return;
    // RFC 8252: the loopback address, never every interface.
    m_listener = std::make_unique<QOAuthHttpServerReplyHandler>(QHostAddress(QHostAddress::LocalHost), 0);
    if (!m_listener->isListening()) {
        fail(Failure::BrowserNotOpened,
             tr("The sign-in could not wait for the browser's answer on 127.0.0.1."));
        return;
    }
    m_listener->setCallbackText(tr("Postlark has the answer of your sign-in. You may close this page."));
    connect(m_listener.get(), &QAbstractOAuthReplyHandler::callbackReceived, this,
            &OAuthSignIn::callbackReceived);

    m_state = randomText(16);
    m_verifier = randomText(32); // 43 characters, the least RFC 7636 allows
    // The browser carries only this hash; the verifier itself follows in the token request, which
    // proves that both come from the same sign-in.
    const QByteArray challenge =
        QCryptographicHash::hash(m_verifier.toLatin1(), QCryptographicHash::Sha256).toBase64(urlSafe);
    QList<std::pair<QString, QString>> parameters{
        {QStringLiteral("response_type"), QStringLiteral("code")},
        {QStringLiteral("client_id"), client.clientId},
        {QStringLiteral("redirect_uri"), m_listener->callback()},
        {QStringLiteral("scope"), client.scope},
        {QStringLiteral("state"), m_state},
        {QStringLiteral("code_challenge"), QString::fromLatin1(challenge)},
        {QStringLiteral("code_challenge_method"), QStringLiteral("S256")}};
    if (!client.loginHint.isEmpty())
        parameters.append({QStringLiteral("login_hint"), client.loginHint});
    QUrl url = client.authorizationUrl;
    // A query already in the provider's address is kept in front: a=b becomes
    // a=b&response_type=code and so on. It is taken encoded, to match the encoded text it is
    // joined to.
    const QByteArray own = url.query(QUrl::FullyEncoded).toLatin1();
    url.setQuery(
        QString::fromLatin1(own.isEmpty() ? formEncoded(parameters) : own + '&' + formEncoded(parameters)),
        QUrl::TolerantMode);

    // Started before the browser is opened, so that a failure there, or an answer that comes at
    // once, finds a running timer to stop.
    m_browserTimer.start(m_browserTimeoutMs);
    if (!m_openBrowser(url))
        fail(Failure::BrowserNotOpened, tr("The browser could not be opened for the sign-in."));
}

void OAuthSignIn::callbackReceived(const QVariantMap& values)
{
    // Late or repeated answers are dropped: after the end of a run, during a refresh, or once the
    // code is being exchanged.
    if (!m_running || m_refreshing || m_reply)
        return;
    const QString code = values.value(QStringLiteral("code")).toString();
    const QString error = values.value(QStringLiteral("error")).toString();
    const QString state = values.value(QStringLiteral("state")).toString();
    // A browser also asks the listener for things like its icon: only an
    // answer of the provider counts.
    if (code.isEmpty() && error.isEmpty())
        return;
    m_browserTimer.stop();
    // Compared before the error or code is used, so nothing from a foreign answer is shown or
    // sent. A missing state reads as empty and fails too, since m_state holds 22 characters here.
    if (state != m_state) {
        fail(Failure::StateMismatch,
             tr("The browser came back with the answer to another sign-in, so it was not accepted."));
        return;
    }
    if (!error.isEmpty()) {
        fail(Failure::Denied, tr("The provider did not grant access (%1).").arg(shortened(error)));
        return;
    }
    // The token request must repeat the redirect_uri of the authorization request exactly, so it
    // is read while the listener still has its port.
    const QString redirect = m_listener->callback();
    // No further answer is taken; the exchange may outlive the listener.
    m_listener->close();
    QList<std::pair<QString, QString>> form{
        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
        {QStringLiteral("code"), code},
        {QStringLiteral("redirect_uri"), redirect},
        {QStringLiteral("code_verifier"), m_verifier}};
    postToTokenEndpoint(form);
}

// Needs no browser, listener or browser timer, yet both addresses of the client must pass the
// check, though only the token address is used.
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

void OAuthSignIn::postToTokenEndpoint(const QList<std::pair<QString, QString>>& form)
{
    QList<std::pair<QString, QString>> body = form;
    body.append({QStringLiteral("client_id"), m_client.clientId});
    // A client without a secret leaves the parameter out instead of sending it empty.
    if (!m_client.clientSecret.isEmpty())
        body.append({QStringLiteral("client_secret"), m_client.clientSecret});
    if (!m_network)
        m_network = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(m_client.tokenUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setRawHeader("Accept", "application/json");
    request.setTransferTimeout(m_tokenTimeoutMs);
    // A followed redirect could carry the code or secret to an address that endpointsSafe never
    // saw. A redirect answer is instead read like any other and, having no tokens, ends as
    // BadReply.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    m_reply = m_network->post(request, formEncoded(body));
    // The reply is captured so that the handler can tell the current request from one already
    // given up.
    connect(m_reply, &QNetworkReply::finished, this,
            [this, reply = m_reply.data()] { tokenReplyFinished(reply); });
}

void OAuthSignIn::tokenReplyFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    // finish clears m_reply before it aborts, so the finished signal of an aborted request ends
    // here and reports nothing.
    if (reply != m_reply)
        return;
    // Cleared first, so that finish does not abort a reply that is already done.
    m_reply = nullptr;
    const QByteArray data = reply->isOpen() ? reply->readAll() : QByteArray();
    // A body that is not a JSON object gives an empty object, and every value below then takes its
    // default.
    const QJsonObject answer = QJsonDocument::fromJson(data).object();
    const QString error = answer.value(QStringLiteral("error")).toString();
    // Looked at before the network error, because a refusal usually comes with HTTP status 400,
    // which Qt reports as an error as well. An "invalid_grant" answer is thus Refused, not
    // EndpointDown.
    if (!error.isEmpty()) {
        if (m_refreshing)
            fail(Failure::Refused,
                 tr("The provider no longer accepts the saved sign-in (%1). Please sign in again.")
                     .arg(shortened(error)));
        else
            fail(Failure::Refused, tr("The provider refused the sign-in (%1).").arg(shortened(error)));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        // The transfer timeout aborts the request, which shows up as a cancelled operation; our
        // own aborts never get this far.
        const QString reason = reply->error() == QNetworkReply::OperationCanceledError
                                   ? tr("no answer in time")
                                   : shortened(reply->errorString());
        fail(Failure::EndpointDown,
             tr("The provider's token service could not be reached (%1).").arg(reason));
        return;
    }
    OAuthTokens tokens;
    tokens.accessToken = answer.value(QStringLiteral("access_token")).toString();
    tokens.refreshToken = answer.value(QStringLiteral("refresh_token")).toString();
    // A missing or non-numeric lifetime gives -1 and leaves expiresAt unset; 0 means it expires
    // now.
    const int expiresIn = answer.value(QStringLiteral("expires_in")).toInt(-1);
    if (expiresIn >= 0)
        tokens.expiresAt = QDateTime::currentDateTimeUtc().addSecs(expiresIn);
    const bool printable = std::all_of(tokens.accessToken.cbegin(), tokens.accessToken.cend(),
                                       [](QChar c) { return c.unicode() > 32 && c.unicode() < 127; });
    // all_of is true for an empty text, hence the separate test. A sign-in must bring a refresh
    // token; a refresh may omit it, and succeeded then carries an empty one.
    if (tokens.accessToken.isEmpty() || !printable || (!m_refreshing && tokens.refreshToken.isEmpty())) {
        fail(Failure::BadReply, tr("The provider's token service sent an answer without the tokens."));
        return;
    }
    // The run is over before the signal goes out, so a slot may start the next one without finish
    // wiping it afterwards.
    finish();
    emit succeeded(tokens);
}

bool OAuthSignIn::endpointsSafe()
{
    for (const QUrl& url : {m_client.authorizationUrl, m_client.tokenUrl}) {
        if (!isSafeEndpoint(url)) {
            // The query and any user name or password are kept out of the message.
            fail(Failure::Insecure, tr("The sign-in address %1 is not secure (https), so it is not used.")
                                        .arg(url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)));
            return false;
        }
    }
    return true;
}

void OAuthSignIn::fail(Failure failure, const QString& text)
{
    // Once a run has ended or been cancelled, a later failure is not reported.
    if (!m_running)
        return;
    finish();
    emit failed(failure, text);
}

// Safe to repeat: with nothing running it only clears what is already clear.
void OAuthSignIn::finish()
{
    m_running = false;
    m_browserTimer.stop();
    if (m_reply) {
        QNetworkReply* reply = m_reply;
        // abort() can emit finished at once, so m_reply must be null before the call.
        m_reply = nullptr;
        reply->abort();
        reply->deleteLater();
    }
    if (m_listener) {
        // This may run inside the listener's own callbackReceived signal, so the listener is
        // disconnected now and deleted later from the event loop.
        m_listener->disconnect(this);
        m_listener.release()->deleteLater();
    }
    m_state.clear();
    m_verifier.clear();
    m_refreshToken.clear();
}

// Emits neither succeeded nor failed, so a caller that cancels must not wait for a signal.
void OAuthSignIn::cancel()
{
    finish();
}
