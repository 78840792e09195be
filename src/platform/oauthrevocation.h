// OAuthRevocation: hands a sign-in's token back to the provider (RFC 7009).
#pragma once

#include "platform/oauthsignin.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

// Asks the provider to revoke a token at the client's revocation endpoint
// (RFC 7009): a refresh token ends the whole grant with it. Each revoke()
// ends with one finished(), with a text for the user when it did not work.
class OAuthRevocation : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultTimeoutMs = 15 * 1000;

    explicit OAuthRevocation(QObject* parent = nullptr);
    ~OAuthRevocation() override;

    void setTimeout(int ms) { m_timeoutMs = ms; }
    // token is a refresh token, or an access token when none is kept.
    void revoke(const OAuthClient& client, const QString& token, bool isRefreshToken);
    bool isRunning() const { return !m_reply.isNull(); }

signals:
    void finished(bool revoked, const QString& text);

private:
    void replyFinished(QNetworkReply* reply);

    int m_timeoutMs = DefaultTimeoutMs;
    std::unique_ptr<QNetworkAccessManager> m_network;
    QPointer<QNetworkReply> m_reply;
};
