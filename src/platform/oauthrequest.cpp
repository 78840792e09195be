/*
 * Builds the form-encoded POSTs that the sign-in and the revocation send, and decides which
 * addresses may receive them. post() does not check its address, so callers ask isSafeEndpoint()
 * first. It returns the request and the body apart, since QNetworkAccessManager::post() takes them
 * as two arguments.
 */
#include "platform/oauthrequest.h"

#include "platform/oauthsignin.h"
#include "platform/textcut.h"

#include <QHostAddress>

namespace OAuthRequest {

bool isSafeEndpoint(const QUrl& url)
{
    if (url.scheme() == QLatin1String("https"))
        return !url.host().isEmpty();
    if (url.scheme() != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QByteArray formEncoded(const OAuthForm& items)
{
    QByteArray text;
    for (const auto& [key, value] : items) {
        if (!text.isEmpty())
            text += '&';
        text += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return text;
}

QNetworkRequest post(const OAuthClient& client, const QUrl& url, OAuthForm form, int timeoutMs,
                     QByteArray* body)
{
    QNetworkRequest request(url);
    if (client.basicAuthentication && !client.clientSecret.isEmpty()) {
        // Each half form-encoded first, as RFC 6749 section 2.3.1 asks.
        const QByteArray pair =
            QUrl::toPercentEncoding(client.clientId) + ':' + QUrl::toPercentEncoding(client.clientSecret);
        request.setRawHeader("Authorization", "Basic " + pair.toBase64());
    } else {
        // form is this function's own copy, so the caller's list stays without the client's
        // credentials and can be posted again.
        form.append({QStringLiteral("client_id"), client.clientId});
        if (!client.clientSecret.isEmpty())
            form.append({QStringLiteral("client_secret"), client.clientSecret});
    }
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setRawHeader("Accept", "application/json");
    request.setTransferTimeout(timeoutMs);
    // A redirect is not followed, so the code or token in the body does not travel on to an
    // address that isSafeEndpoint() has not seen.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    *body = formEncoded(form);
    return request;
}

QString shortened(const QString& text, qsizetype max)
{
    QString line = text.simplified();
    // One place is kept for the ellipsis: with max 40, a longer text is cut to 39 and the sign
    // added.
    if (line.size() > max)
        line = leftWhole(line, max - 1) + QChar(0x2026);
    return line;
}

} // namespace OAuthRequest
