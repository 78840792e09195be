// OAuthRequest: what every request of a sign-in to the provider's endpoints shares.
#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>
#include <utility>

struct OAuthClient;

using OAuthForm = QList<std::pair<QString, QString>>;

namespace OAuthRequest {

// The code, the tokens and a client secret never cross the network in the
// clear: https, or plain http to this machine only (a loopback address, or
// the name "localhost", which always names this machine).
bool isSafeEndpoint(const QUrl& url);

// key=value&... with every character but the unreserved ones encoded, as
// both an authorization URL and a form body take them.
QByteArray formEncoded(const OAuthForm& items);

// A POST of form to one of the client's endpoints (token or revocation),
// with the client's authentication: HTTP Basic (RFC 6749 section 2.3.1)
// when the client says so, else client_id and client_secret in the form.
// The body is returned in *body.
QNetworkRequest post(const OAuthClient& client, const QUrl& url, OAuthForm form, int timeoutMs,
                     QByteArray* body);

// The provider's words, short and on one line.
QString shortened(const QString& text, qsizetype max = 120);

} // namespace OAuthRequest
