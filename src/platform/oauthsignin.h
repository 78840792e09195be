// OAuthSignIn: one OAuth 2.0 sign-in in the browser, and the refresh of its token.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QOAuthHttpServerReplyHandler;

// The client registration and the endpoints of one OAuth 2.0 sign-in.
struct OAuthClient
{
    QUrl authorizationUrl;
    QUrl tokenUrl;
    QString scope;
    QString clientId;
    QString clientSecret; // empty for the providers whose desktop flow needs none
    QString loginHint;    // the mail address, so the provider's page asks for the right account
};

struct OAuthTokens
{
    QString accessToken;
    QString refreshToken; // empty when a refresh did not hand out a new one
    QDateTime expiresAt;  // UTC; invalid when the provider did not tell
};

// One OAuth 2.0 sign-in for a desktop program: the authorization code flow
// with PKCE (RFC 7636, S256) in the user's browser, the code received on a
// loopback redirect http://127.0.0.1:PORT/ (RFC 8252), and its exchange for
// tokens; or the refresh of an access token. Each run ends with exactly one
// succeeded() or failed(), with a text for the user.
//
// The loopback listener is Qt Network Authorization's; the exchange is our
// own, since Qt 6.4's flow has no PKCE and reports a state mismatch, an
// unreachable token endpoint and an answer without tokens only as warnings.
class OAuthSignIn : public QObject
{
    Q_OBJECT
public:
    enum class Failure : std::uint8_t
    {
        BrowserNotOpened,
        NotCompleted, // the browser never came back (closed, or left)
        Denied,       // the user or the provider refused the consent
        StateMismatch,
        EndpointDown, // the token endpoint failed, stalled or could not be reached
        BadReply,     // the token endpoint's answer held no tokens
        Refused,      // the token endpoint refused the code or the refresh token
        Insecure,     // an endpoint that is neither https nor on this machine
    };
    Q_ENUM(Failure)

    using BrowserOpener = std::function<bool(const QUrl&)>;

    static constexpr int DefaultBrowserTimeoutMs = 5 * 60 * 1000;
    static constexpr int DefaultTokenTimeoutMs = 30 * 1000;

    explicit OAuthSignIn(QObject* parent = nullptr);
    ~OAuthSignIn() override;

    // How the authorization page is shown; QDesktopServices::openUrl unless set.
    void setBrowserOpener(BrowserOpener opener) { m_openBrowser = std::move(opener); }
    // How long the browser may take to come back, and the token endpoint to answer.
    void setTimeouts(int browserMs, int tokenMs);

    void signIn(const OAuthClient& client);
    void refresh(const OAuthClient& client, const QString& refreshToken);
    // Ends a run without a signal.
    void cancel();
    bool isRunning() const { return m_running; }

    // The redirect URI of the sign-in under way (empty otherwise).
    QUrl redirectUri() const;

signals:
    void succeeded(const OAuthTokens& tokens);
    void failed(OAuthSignIn::Failure failure, const QString& text);

private:
    void callbackReceived(const QVariantMap& values);
    void postToTokenEndpoint(const QList<std::pair<QString, QString>>& form);
    void tokenReplyFinished(QNetworkReply* reply);
    void fail(Failure failure, const QString& text);
    // Fails the run unless both endpoints are https, or http on loopback.
    bool endpointsSafe();
    void finish();

    BrowserOpener m_openBrowser;
    int m_browserTimeoutMs = DefaultBrowserTimeoutMs;
    int m_tokenTimeoutMs = DefaultTokenTimeoutMs;
    OAuthClient m_client;
    QString m_state, m_verifier, m_refreshToken;
    bool m_running = false;
    bool m_refreshing = false;
    QTimer m_browserTimer;
    std::unique_ptr<QOAuthHttpServerReplyHandler> m_listener;
    std::unique_ptr<QNetworkAccessManager> m_network;
    QPointer<QNetworkReply> m_reply;
};
