/*
 * A small HTTP server on the loopback address that plays an OAuth 2.0 authorization server with
 * authorize, token, revoke and introspect endpoints. The bytes of a connection gather in
 * m_received until a request is complete; answer() then picks the handler by method and path, and
 * a reply closes the connection. Codes handed out by answerAuthorize() are redeemed in
 * answerToken(), which fills the maps of access and refresh tokens that revocation and
 * introspection look into. The settings in m_answers decide how the handlers behave, and counters
 * and last-seen values record what was asked. listen() must succeed before endpoint() gives a
 * usable address.
 */
#include "oauthtestserver.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QUrlQuery>

namespace {

// Far beyond any request of the tests; a larger one is refused.
constexpr qsizetype MaxRequestBytes = 256 * 1024;

// The length must stay a multiple of 4, because the bytes are filled as 32-bit numbers. 24 bytes
// become 32 Base64 characters, in the URL-safe alphabet, so a token needs no escaping in a query.
QString randomToken(const char* prefix)
{
    QByteArray bytes(24, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return QLatin1String(prefix) + QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding |
                                                                      QByteArray::OmitTrailingEquals));
}

QUrlQuery formOf(const QByteArray& body)
{
    // Form bodies encode blanks as '+'.
    QByteArray text = body;
    // Done before any percent-decoding, so that a real plus sign survives: "a+b%2Bc" is read as "a
    // b+c".
    text.replace('+', ' ');
    return QUrlQuery(QString::fromUtf8(text));
}

// A missing key gives an empty string, so callers treat absent and empty values alike.
QString formValue(const QUrlQuery& form, const char* key)
{
    return form.queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
}

} // namespace

OAuthTestServer::OAuthTestServer(QObject* parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                // The buffer is keyed by the socket's address. Left behind, its bytes could turn
                // up in a later socket that gets the same address.
                m_received.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

OAuthTestServer::~OAuthTestServer() = default;

bool OAuthTestServer::listen()
{
    // Port 0 lets the system choose a free port, which endpoint() then reads back from the server.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl OAuthTestServer::endpoint(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
}

// Runs for each batch of bytes and parses the buffer from its start again, returning without an
// answer while the headers or the body are incomplete.
void OAuthTestServer::readFrom(QTcpSocket* socket)
{
    QByteArray& data = m_received[socket];
    data += socket->readAll();
    if (data.size() > MaxRequestBytes) {
        reply(socket, "413 Payload Too Large", {}, {});
        return;
    }
    const qsizetype headerEnd = data.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    // Splitting at the line feed leaves a carriage return on each line; the trimmed() calls below
    // remove it.
    const QList<QByteArray> lines = data.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() < 2) {
        reply(socket, "400 Bad Request", {}, {});
        return;
    }
    qsizetype contentLength = 0;
    QByteArray authorization;
    for (const QByteArray& line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        // Header names are case-insensitive, hence the lower case. A line without a colon gets an
        // empty name and is ignored.
        const QByteArray name = colon > 0 ? line.left(colon).trimmed().toLower() : QByteArray();
        if (name == "content-length")
            contentLength = line.mid(colon + 1).trimmed().toLongLong();
        else if (name == "authorization")
            authorization = line.mid(colon + 1).trimmed();
    }
    // The 4 is the blank line's "\r\n\r\n". With headerEnd 100 and a content length of 20, the
    // request is complete at 124 bytes.
    if (data.size() < headerEnd + 4 + contentLength)
        return;
    Request request{requestLine[0], requestLine[1], data.mid(headerEnd + 4, contentLength), authorization};
    // Request holds its own copy of the body by now. Clearing comes before answering because the
    // reply closes the socket, and its disconnected handler removes the entry that data refers to.
    data.clear();
    answer(socket, request);
}

void OAuthTestServer::answer(QTcpSocket* socket, const Request& request)
{
    const QUrl url = QUrl(QString::fromLatin1(request.target));
    // The path leaves out the query, so "/authorize?state=x" still matches "/authorize".
    const QString path = url.path();
    if (request.method == "GET" && path == QLatin1String("/authorize"))
        answerAuthorize(socket, url);
    else if (request.method == "POST" && path == QLatin1String("/token"))
        answerToken(socket, request);
    else if (request.method == "POST" && path == QLatin1String("/revoke"))
        answerRevoke(socket, request);
    else if (request.method == "POST" && path == QLatin1String("/introspect"))
        answerIntrospect(socket, request.body);
    else
        reply(socket, "404 Not Found", {}, {});
}

// Answers at once without a consent page; m_answers.consent stands in for the user's choice. A
// wrong client or redirect URI gets a plain 400, since the redirect cannot be relied on then.
// Later errors travel back in the redirect, and the first failing check decides which.
void OAuthTestServer::answerAuthorize(QTcpSocket* socket, const QUrl& url)
{
    ++m_authorizeRequests;
    const QUrlQuery query(url);
    // Kept before the checks, so a refused request can be inspected too.
    m_lastAuthorizeQuery = query;
    const QString redirectUri = formValue(query, "redirect_uri");
    const QUrl redirect(redirectUri);
    // RFC 8252: a desktop client's redirect goes to the loopback address.
    if (formValue(query, "client_id") != m_answers.clientId || redirect.scheme() != QLatin1String("http") ||
        redirect.host() != QLatin1String("127.0.0.1")) {
        reply(socket, "400 Bad Request", "Content-Type: text/plain\r\n", "unknown client or redirect URI");
        return;
    }
    QUrlQuery back;
    const QString challenge = formValue(query, "code_challenge");
    if (formValue(query, "response_type") != QLatin1String("code")) {
        back.addQueryItem(QStringLiteral("error"), QStringLiteral("unsupported_response_type"));
    } else if (challenge.isEmpty() || formValue(query, "code_challenge_method") != QLatin1String("S256")) {
        back.addQueryItem(QStringLiteral("error"), QStringLiteral("invalid_request"));
    } else if (m_answers.consent == Consent::Deny) {
        back.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
    } else {
        const QString code = randomToken("code-");
        const QStringList scope = formValue(query, "scope").split(QLatin1Char(' '));
        // Both parts are needed and are matched as whole words: scope "mail offline_access" with
        // prompt "consent" counts as offline, the same scope without the prompt does not.
        const bool offline =
            scope.contains(QLatin1String("offline_access")) &&
            formValue(query, "prompt").split(QLatin1Char(' ')).contains(QLatin1String("consent"));
        // The redirect URI is stored as received, because answerToken() compares it as text.
        m_codes.insert(code, {challenge, redirectUri, m_answers.user, offline});
        back.addQueryItem(QStringLiteral("code"), code);
    }
    // Sent with errors as well as with a code, so the client can match the answer to its request.
    back.addQueryItem(QStringLiteral("state"), formValue(query, "state"));
    QUrl target = redirect;
    target.setQuery(back);
    m_lastRedirect = target;
    reply(socket, "302 Found", "Location: " + target.toEncoded() + "\r\n", {});
}

// Accepts the credentials from the Basic header or from the form. Without a configured secret, a
// matching client ID is enough; otherwise the secret must be right and must arrive in the way
// m_answers.clientAuth asks for.
bool OAuthTestServer::clientAuthenticated(const Request& request, const QUrlQuery& form) const
{
    const bool basic = request.authorization.startsWith("Basic ");
    QString clientId = formValue(form, "client_id");
    QString secret = formValue(form, "client_secret");
    if (basic) {
        const QByteArray pair = QByteArray::fromBase64(request.authorization.mid(6));
        // The first colon separates the halves, as a colon inside one is encoded: "app%3A1:key"
        // gives the ID "app:1" and the secret "key".
        const qsizetype colon = pair.indexOf(':');
        if (colon < 0)
            return false;
        // Each half is form-encoded (RFC 6749 section 2.3.1).
        clientId = QUrl::fromPercentEncoding(pair.left(colon));
        secret = QUrl::fromPercentEncoding(pair.mid(colon + 1));
        if (form.hasQueryItem(QStringLiteral("client_secret")))
            return false; // two ways at once
    }
    if (clientId != m_answers.clientId)
        return false;
    if (m_answers.clientSecret.isEmpty())
        return true;
    return secret == m_answers.clientSecret && basic == (m_answers.clientAuth == ClientAuth::Basic);
}

// The request is counted first, then the configured faults and canned answers apply, before the
// client or the grant is looked at. They therefore hit valid and invalid requests alike.
void OAuthTestServer::answerToken(QTcpSocket* socket, const Request& request)
{
    ++m_tokenRequests;
    if (m_answers.tokenFault == TokenFault::Stall) {
        // The socket stays open without a reply, so the client has to end the wait itself.
        m_stalled << socket;
        return;
    }
    if (m_answers.tokenFault == TokenFault::Garbage) {
        reply(socket, "200 OK", "Content-Type: application/json\r\n", "<html>busy</html>");
        return;
    }
    // Status 0 means that no canned answer is set. A body starting with '{' is sent as JSON,
    // another one as HTML.
    if (m_answers.cannedStatus != 0) {
        const bool json = m_answers.cannedBody.startsWith('{');
        reply(socket, QByteArray::number(m_answers.cannedStatus) + " Canned",
              json ? "Content-Type: application/json\r\n" : "Content-Type: text/html\r\n",
              m_answers.cannedBody);
        return;
    }
    const QUrlQuery form = formOf(request.body);
    auto refuse = [socket](const char* error) {
        replyJson(socket, "400 Bad Request", QByteArray("{\"error\":\"") + error + "\"}");
    };
    if (!clientAuthenticated(request, form)) {
        reply(socket, "401 Unauthorized",
              "Content-Type: application/json\r\nWWW-Authenticate: Basic realm=\"token\"\r\n",
              "{\"error\":\"invalid_client\"}");
        return;
    }
    const QString grant = formValue(form, "grant_type");
    if (grant == QLatin1String("authorization_code")) {
        // take(): a code is spent by its first exchange, good or bad.
        const PendingCode pending = m_codes.take(formValue(form, "code"));
        // For an unknown or spent code, take() returns an empty entry. The empty challenge reveals
        // it, as answerAuthorize() stores no code without a challenge.
        if (pending.challenge.isEmpty() || pending.redirectUri != formValue(form, "redirect_uri"))
            return refuse("invalid_grant");
        // PKCE with S256: the unpadded URL-safe Base64 of the verifier's SHA-256 must equal the
        // challenge sent to the authorize endpoint. RFC 7636 sets 43 characters as the verifier's
        // minimum.
        const QByteArray verifier = formValue(form, "code_verifier").toLatin1();
        const QByteArray expected =
            QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        if (verifier.size() < 43 || QString::fromLatin1(expected) != pending.challenge)
            return refuse("invalid_grant");
        ++m_codeExchanges;
        const bool withRefresh =
            m_answers.refreshTokens == RefreshTokens::Always ||
            (m_answers.refreshTokens == RefreshTokens::OfflineAccessOnly && pending.offline);
        replyJson(socket, "200 OK", newTokens(pending.user, withRefresh));
        return;
    }
    if (grant == QLatin1String("refresh_token")) {
        const QString presented = formValue(form, "refresh_token");
        // An empty user means the token is not valid now. If it was spent by rotation, all refresh
        // tokens of that user are dropped, including the successor; access tokens already issued
        // stay.
        const QString user = m_refreshTokens.value(presented);
        if (user.isEmpty()) {
            // A spent token again: whoever has it, the grant is compromised.
            const QString spentBy = m_spentRefreshTokens.value(presented);
            if (!spentBy.isEmpty())
                for (auto it = m_refreshTokens.begin(); it != m_refreshTokens.end();)
                    it = it.value() == spentBy ? m_refreshTokens.erase(it) : std::next(it);
            return refuse("invalid_grant");
        }
        ++m_refreshes;
        QJsonObject answer{{QStringLiteral("access_token"), issueAccessToken(user)},
                           {QStringLiteral("token_type"), QStringLiteral("Bearer")},
                           {QStringLiteral("expires_in"), m_answers.lifetime}};
        // With rotation the presented token moves to the spent ones and a successor is returned.
        // Without it the answer carries no refresh token, and the client goes on using the old
        // one.
        if (m_answers.rotate) {
            m_refreshTokens.remove(presented);
            m_spentRefreshTokens.insert(presented, user);
            const QString next = randomToken("refresh-");
            m_refreshTokens.insert(next, user);
            m_lastRefreshToken = next;
            answer.insert(QStringLiteral("refresh_token"), next);
        }
        replyJson(socket, "200 OK", QJsonDocument(answer).toJson(QJsonDocument::Compact));
        return;
    }
    refuse("unsupported_grant_type");
}

// The lifetime is merely reported to the client. No expiry time is stored here, so a token stays
// active until it is revoked or expireAccessTokens() is called.
QByteArray OAuthTestServer::newTokens(const QString& user, bool withRefreshToken)
{
    QJsonObject answer{{QStringLiteral("access_token"), issueAccessToken(user)},
                       {QStringLiteral("token_type"), QStringLiteral("Bearer")},
                       {QStringLiteral("expires_in"), m_answers.lifetime}};
    if (withRefreshToken) {
        const QString refresh = randomToken("refresh-");
        m_refreshTokens.insert(refresh, user);
        m_lastRefreshToken = refresh;
        answer.insert(QStringLiteral("refresh_token"), refresh);
    }
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

void OAuthTestServer::answerRevoke(QTcpSocket* socket, const Request& request)
{
    ++m_revocations;
    const QUrlQuery form = formOf(request.body);
    if (!clientAuthenticated(request, form)) {
        reply(socket, "401 Unauthorized", "Content-Type: application/json\r\n",
              "{\"error\":\"invalid_client\"}");
        return;
    }
    // RFC 7009: a refresh token ends with every access token of its grant.
    const QString token = formValue(form, "token");
    // take() finds nothing when the token is an access token or unknown. An access token is then
    // removed alone further down, and an unknown one still gets 200, as RFC 7009 asks.
    const QString user = m_refreshTokens.take(token);
    if (!user.isEmpty())
        for (auto it = m_accessTokens.begin(); it != m_accessTokens.end();)
            it = it.value() == user ? m_accessTokens.erase(it) : std::next(it);
    m_accessTokens.remove(token);
    reply(socket, "200 OK", {}, {});
}

// Looks at access tokens alone, so a refresh token is reported as inactive. An inactive token is a
// normal 200 answer with "active" false, and the caller needs no client credentials.
void OAuthTestServer::answerIntrospect(QTcpSocket* socket, const QByteArray& body)
{
    ++m_introspections;
    const QString user = m_accessTokens.value(formValue(formOf(body), "token"));
    QJsonObject result{{QStringLiteral("active"), !user.isEmpty()}};
    if (!user.isEmpty())
        result.insert(QStringLiteral("username"), user);
    replyJson(socket, "200 OK", QJsonDocument(result).toJson(QJsonDocument::Compact));
}

// Earlier access tokens of the same user stay valid beside the new one.
QString OAuthTestServer::issueAccessToken(const QString& user)
{
    const QString token = randomToken("access-");
    m_accessTokens.insert(token, user);
    return token;
}

// Refresh tokens are kept, so a client can still obtain a new access token afterwards.
void OAuthTestServer::expireAccessTokens()
{
    m_accessTokens.clear();
}

// Access tokens stay active. A later refresh gets invalid_grant, as for an unknown token.
void OAuthTestServer::revokeRefreshTokens()
{
    m_refreshTokens.clear();
}

// The headers are inserted as they are, so a non-empty block must end each line with "\r\n".
// disconnectFromHost() waits until the written bytes are sent, so the reply is not cut off.
void OAuthTestServer::reply(QTcpSocket* socket, const QByteArray& status, const QByteArray& headers,
                            const QByteArray& body)
{
    socket->write("HTTP/1.1 " + status + "\r\n" + headers +
                  "Content-Length: " + QByteArray::number(body.size()) +
                  "\r\nConnection: close\r\nCache-Control: no-store\r\n\r\n" + body);
    socket->disconnectFromHost();
}

void OAuthTestServer::replyJson(QTcpSocket* socket, const QByteArray& status, const QByteArray& json)
{
    reply(socket, status, "Content-Type: application/json\r\n", json);
}
