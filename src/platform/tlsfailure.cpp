/*
 * Sorts a failed handshake by the socket's error first and then by phrases in the TLS library's
 * message; a separate function judges whether a certificate's public key is too short. The phrase
 * groups are tried in order and the first match decides, so their order matters for a text that
 * fits two kinds. Neither function keeps any state.
 */
#include "platform/tlsfailure.h"

#include <QSslKey>

namespace TlsFailures {

TlsFailure classify(QAbstractSocket::SocketError error, const QString& libraryText)
{
    if (error == QAbstractSocket::RemoteHostClosedError)
        return TlsFailure::Closed;
    // The phrases below must be written in lower case, since the text is lowered before the
    // search.
    const QString text = libraryText.toLower();
    // OpenSSL's reasons for a peer that speaks only TLS 1.0 or 1.1.
    for (const char* words :
         {"unsupported protocol", "protocol version", "no protocols available", "version too low"})
        if (text.contains(QLatin1String(words)))
            return TlsFailure::OldProtocol;
    // Bytes that are no TLS record: a plain server, or bytes put on the line.
    for (const char* words : {"wrong version number", "packet length too long", "record layer failure",
                              "unknown protocol", "http request", "record too long", "bad record"})
        if (text.contains(QLatin1String(words)))
            return TlsFailure::NotTls;
    if (text.contains(QLatin1String("unexpected eof")) || text.contains(QLatin1String("connection closed")))
        return TlsFailure::Closed;
    if (text.contains(QLatin1String("key too small")) || text.contains(QLatin1String("key too weak")) ||
        text.contains(QLatin1String("ee key")))
        return TlsFailure::WeakKey;
    return TlsFailure::Other;
}

bool isWeakKey(const QSslCertificate& certificate)
{
    if (certificate.isNull())
        return false;
    const QSslKey key = certificate.publicKey();
    switch (key.algorithm()) {
    case QSsl::Rsa:
    case QSsl::Dsa:
    case QSsl::Dh:
        // Lengths are in bits and the limit itself passes: 2047 is weak, 2048 is not.
        return key.length() < 2048;
    case QSsl::Ec:
        return key.length() < 224;
    case QSsl::Opaque:
        break;
    }
    return false;
}

} // namespace TlsFailures
