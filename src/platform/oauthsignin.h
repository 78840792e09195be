// OAuthSignIn: one OAuth 2.0 sign-in in the browser, and the refresh of its token.
#pragma once

#include "platform/loopbackredirect.h"
#include "platform/oauthrequest.h"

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

// The client registration and the endpoints of one OAuth 2.0 sign-in.
struct OAuthClient
{
    QUrl authorizationUrl;
    QUrl tokenUrl;
    QString scope;
    QString clientId;
    QString clientSecret; // empty for the providers whose desktop flow needs none
    QString loginHint;    // the mail address, so the provider's page asks for the right account
    // Further parameters of the authorization request, such as those a
    // provider needs before it hands out a refresh token.
    OAuthForm authorizationParameters;
    // The client secret as HTTP Basic authentication rather than in the form.
    bool basicAuthentication = false;
    // Where the provider takes a token back (RFC 7009); empty when it offers none.
    QUrl revocationUrl;
};

struct OAuthTokens
{
    QString accessToken;
    QString refreshToken; // empty when the provider handed out none (or no new one)
    QDateTime expiresAt;  // UTC; invalid when the provider did not tell
};

// One OAuth 2.0 sign-in for a desktop program: the authorization code flow
// with PKCE (RFC 7636, S256) in the user's browser, the code received on a
// loopback redirect http://127.0.0.1:PORT/ (RFC 8252), and its exchange for
// tokens; or the refresh of an access token. Each run ends with exactly one
// succeeded() or failed(), with a text for the user.
//
// The flow is our own, since Qt 6.4's has no PKCE, reports a state mismatch,
// an unreachable token endpoint and an answer without tokens only as
// warnings, and answers the browser with an empty reply when it ends.
class OAuthSignIn : public QObject
{
    Q_OBJECT
public:
    enum class Failure : std::uint8_t
    {
        BrowserNotOpened,
        NotCompleted,  // the browser never came back (closed, or left)
        Denied,        // the user or the provider refused the consent
        StateMismatch, // only answers to another sign-in came back
        EndpointDown,  // the token endpoint stalled or could not be reached
        Unavailable,   // the token endpoint failed or is busy for now (5xx, server_error, ...)
        BadReply,      // the token endpoint's answer held no tokens
        Refused,       // invalid_grant: the code or the refresh token is no good (any more)
        Misconfigured, // the provider refused the client or the request (invalid_client, ...)
        Insecure,      // an endpoint that is neither https nor on this machine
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
    // text for a box; brief, in a few words, for the tooltip and the check's box.
    void failed(OAuthSignIn::Failure failure, const QString& text, const QString& brief);

private:
    LoopbackRedirect::Page callbackReceived(const QUrlQuery& query);
    void postToTokenEndpoint(const OAuthForm& form);
    void tokenReplyFinished(QNetworkReply* reply);
    void fail(Failure failure, const QString& text, const QString& brief);
    // The token endpoint's error answer (RFC 6749 section 5.2) as a failure.
    void failWithError(int status, const QString& error);
    // Fails the run unless both endpoints are https, or http on loopback.
    bool endpointsSafe();
    void finish();

    BrowserOpener m_openBrowser;
    int m_browserTimeoutMs = DefaultBrowserTimeoutMs;
    int m_tokenTimeoutMs = DefaultTokenTimeoutMs;
    OAuthClient m_client;
    QString m_state, m_verifier, m_refreshToken;
    OAuthForm m_form; // the request under way at the token endpoint
    bool m_running = false;
    bool m_refreshing = false;
    bool m_strayAnswer = false; // an answer with another state came, and was not taken
    QTimer m_browserTimer;
    std::unique_ptr<LoopbackRedirect> m_listener;
    std::unique_ptr<QNetworkAccessManager> m_network;
    QPointer<QNetworkReply> m_reply;
};
