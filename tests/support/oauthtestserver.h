// OAuthTestServer: an OAuth 2.0 authorization server on loopback, for the sign-in tests.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>

class QTcpSocket;

// An OAuth 2.0 authorization server on loopback, for the tests: an authorize
// page that a test browser follows (it grants or denies at once and redirects
// to the client's redirect URI), a token endpoint for the authorization code
// grant with PKCE (S256 only, RFC 7636) and the refresh token grant, a
// revocation endpoint (RFC 7009), and an introspection endpoint (RFC 7662)
// through which a mail server checks the access tokens. Codes are good for
// one exchange; tokens are random. A test may make it answer as providers
// do: with a canned error, a client secret to check in one way only, no
// refresh token unless asked for offline access, rotating refresh tokens.
//
// It runs in the test's event loop: whatever waits for it must keep the loop
// turning (QSignalSpy::wait, QTRY_*, the program's own waits).
class OAuthTestServer : public QObject
{
    Q_OBJECT
public:
    enum class Consent
    {
        Grant,
        Deny,
    };
    enum class TokenFault
    {
        None,
        Stall,   // reads the request and never answers
        Garbage, // answers 200 with a body that is no JSON
    };
    // How a client must send its secret, once one is set.
    enum class ClientAuth
    {
        Basic, // HTTP Basic only (RFC 6749 section 2.3.1)
        Form,  // client_secret in the form body only
    };
    // When the token endpoint hands out a refresh token.
    enum class RefreshTokens
    {
        Always,
        // As an OpenID Connect server: only with offline_access in the
        // scope and prompt=consent on the authorization request.
        OfflineAccessOnly,
        Never,
    };

    explicit OAuthTestServer(QObject* parent = nullptr);
    ~OAuthTestServer() override;

    bool listen();
    QUrl authorizationUrl() const { return endpoint(QStringLiteral("/authorize")); }
    QUrl tokenUrl() const { return endpoint(QStringLiteral("/token")); }
    QUrl introspectionUrl() const { return endpoint(QStringLiteral("/introspect")); }
    QUrl revocationUrl() const { return endpoint(QStringLiteral("/revoke")); }

    // The client the server knows; requests of any other are refused.
    void setClientId(const QString& clientId) { m_answers.clientId = clientId; }
    // The account that the authorize page signs in.
    void setUser(const QString& user) { m_answers.user = user; }
    void setConsent(Consent consent) { m_answers.consent = consent; }
    void setTokenFault(TokenFault fault) { m_answers.tokenFault = fault; }
    // Every token request gets this answer (status 0: the real one again).
    void setTokenReply(int status, const QByteArray& body)
    {
        m_answers.cannedStatus = status;
        m_answers.cannedBody = body;
    }
    // A confidential client: requests without this secret, sent the way
    // given, are refused with invalid_client. Empty: a public client.
    void setClientSecret(const QString& secret, ClientAuth how = ClientAuth::Basic)
    {
        m_answers.clientSecret = secret;
        m_answers.clientAuth = how;
    }
    void setRefreshTokens(RefreshTokens when) { m_answers.refreshTokens = when; }
    // Each refresh hands out a new refresh token and spends the old one; a
    // spent one brought back ends every sign-in of its user (reuse detection).
    void setRotateRefreshTokens(bool rotate) { m_answers.rotate = rotate; }
    // The expires_in the token endpoint tells (the tokens themselves live
    // until expireAccessTokens()).
    void setAccessTokenLifetime(int seconds) { m_answers.lifetime = seconds; }
    // Every setting above back as a new server has it; the tokens, codes and
    // counts stay.
    void answerAsByDefault() { m_answers = {}; }

    // An access token for user, as a sign-in would give.
    QString issueAccessToken(const QString& user);
    // The account an access token is good for; empty when it is not (any more).
    QString userOf(const QString& accessToken) const { return m_accessTokens.value(accessToken); }
    // Every access token issued so far is refused from now on.
    void expireAccessTokens();
    // Every refresh token issued so far is refused from now on.
    void revokeRefreshTokens();

    int authorizeRequests() const { return m_authorizeRequests; }
    int tokenRequests() const { return m_tokenRequests; }
    // Grants by kind, as the token endpoint answered them with tokens.
    int codeExchanges() const { return m_codeExchanges; }
    int refreshes() const { return m_refreshes; }
    int introspections() const { return m_introspections; }
    int revocations() const { return m_revocations; }
    // The query of the last authorization request.
    QUrlQuery lastAuthorizeQuery() const { return m_lastAuthorizeQuery; }
    // Whether a refresh token is still good.
    bool refreshTokenValid(const QString& token) const { return m_refreshTokens.contains(token); }
    // The refresh token that the last code exchange handed out.
    QString lastRefreshToken() const { return m_lastRefreshToken; }
    // The last redirect the authorize page sent, with code or error and state.
    QUrl lastRedirect() const { return m_lastRedirect; }

private:
    struct Request
    {
        QByteArray method, target, body, authorization;
    };
    struct PendingCode
    {
        QString challenge, redirectUri, user;
        bool offline = true; // the request asked for a refresh token as the policy wants
    };

    QUrl endpoint(const QString& path) const;
    void readFrom(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const Request& request);
    void answerAuthorize(QTcpSocket* socket, const QUrl& url);
    void answerToken(QTcpSocket* socket, const Request& request);
    void answerIntrospect(QTcpSocket* socket, const QByteArray& body);
    void answerRevoke(QTcpSocket* socket, const Request& request);
    // The client of a request: true when it is ours, and its secret came the agreed way.
    bool clientAuthenticated(const Request& request, const QUrlQuery& form) const;
    QByteArray newTokens(const QString& user, bool withRefreshToken);
    static void reply(QTcpSocket* socket, const QByteArray& status, const QByteArray& headers,
                      const QByteArray& body);
    static void replyJson(QTcpSocket* socket, const QByteArray& status, const QByteArray& json);

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_received;
    QList<QPointer<QTcpSocket>> m_stalled;
    // What a test may set, as a new server has it.
    struct Answers
    {
        QString clientId = QStringLiteral("postlark-test-client");
        QString user = QStringLiteral("tester");
        Consent consent = Consent::Grant;
        TokenFault tokenFault = TokenFault::None;
        int lifetime = 3600;
        int cannedStatus = 0;
        QByteArray cannedBody;
        QString clientSecret;
        ClientAuth clientAuth = ClientAuth::Basic;
        RefreshTokens refreshTokens = RefreshTokens::Always;
        bool rotate = false;
    };
    Answers m_answers;
    QHash<QString, QString> m_spentRefreshTokens; // token -> user, after a rotation
    QUrlQuery m_lastAuthorizeQuery;
    QHash<QString, PendingCode> m_codes;
    QHash<QString, QString> m_accessTokens;  // token -> user, while valid
    QHash<QString, QString> m_refreshTokens; // token -> user, while valid
    int m_authorizeRequests = 0, m_tokenRequests = 0, m_codeExchanges = 0, m_refreshes = 0,
        m_introspections = 0, m_revocations = 0;
    QUrl m_lastRedirect;
    QString m_lastRefreshToken;
};
