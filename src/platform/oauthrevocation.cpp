/*
 * Posts one token to the client's revocation address and turns the reply into a finished() signal.
 * m_reply marks the request under way: replyFinished() compares each reply with it, so a reply
 * dropped for a newer request is deleted but not reported.
 */
#include "platform/oauthrevocation.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

OAuthRevocation::OAuthRevocation(QObject* parent) : QObject(parent) {}

OAuthRevocation::~OAuthRevocation()
{
    if (m_reply)
        m_reply->abort();
}

void OAuthRevocation::revoke(const OAuthClient& client, const QString& token, bool isRefreshToken)
{
    if (m_reply) {
        // abort() emits the reply's finished() at once. With m_reply cleared first,
        // replyFinished() takes the old reply for a dropped one and reports nothing.
        QNetworkReply* old = m_reply;
        m_reply = nullptr;
        old->abort();
    }
    // An empty address is refused here too, as it has no scheme. finished() then comes before
    // revoke() returns, so callers must be ready for it by then.
    if (!OAuthRequest::isSafeEndpoint(client.revocationUrl)) {
        emit finished(
            false, tr("The sign-out address %1 is not secure (https), so it is not used.")
                       .arg(client.revocationUrl.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)));
        return;
    }
    if (!m_network)
        m_network = std::make_unique<QNetworkAccessManager>();
    QByteArray body;
    const QNetworkRequest request = OAuthRequest::post(
        client, client.revocationUrl,
        {{QStringLiteral("token"), token},
         {QStringLiteral("token_type_hint"),
          isRefreshToken ? QStringLiteral("refresh_token") : QStringLiteral("access_token")}},
        m_timeoutMs, &body);
    m_reply = m_network->post(request, body);
    connect(m_reply, &QNetworkReply::finished, this,
            [this, reply = m_reply.data()] { replyFinished(reply); });
}

void OAuthRevocation::replyFinished(QNetworkReply* reply)
{
    // Deleted later because this runs inside the reply's own signal.
    reply->deleteLater();
    if (reply != m_reply)
        return;
    m_reply = nullptr;
    // Without an HTTP answer the attribute is missing and status is 0.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // RFC 7009 section 2.2: 200 also for a token the provider had already let go.
    if (status == 200) {
        emit finished(true, QString());
        return;
    }
    // A body that is not JSON gives an empty error. The reason then falls back to the status, such
    // as HTTP 503, and to Qt's error text only when status is 0.
    const QString error =
        QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("error")).toString();
    QString reason;
    if (!error.isEmpty())
        reason = OAuthRequest::shortened(error, 40);
    else if (status != 0)
        reason = QStringLiteral("HTTP %1").arg(status);
    else
        reason = OAuthRequest::shortened(reply->errorString(), 80);
    emit finished(false, tr("The provider did not take the sign-in back (%1). You can end it on the "
                            "provider's account page.")
                             .arg(reason));
}
