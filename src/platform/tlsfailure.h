// TlsFailure: why a TLS connection could not be set up, as kinds a user can be told.
#pragma once

#include <QAbstractSocket>
#include <QSslCertificate>
#include <QString>

// Why a TLS handshake failed, sorted into what the user can do about it.
enum class TlsFailure
{
    None,
    CertificateRefused, // the certificate failed the checks (see CertificateErrors)
    CertificateChanged, // another certificate than the one trusted for the server
    WeakKey,            // a key too short to be safe (RSA or DSA below 2048 bits, EC below 224)
    NotTls,             // the server's answer was no TLS (planted or garbled bytes)
    OldProtocol,        // the server offers only TLS versions older than 1.2
    Closed,             // the server ended the connection during the handshake
    TimedOut,           // the handshake did not finish in time
    Other
};

namespace TlsFailures {
// The kind of a failed handshake that no certificate check explains, from the
// socket's error and the TLS library's text for it.
TlsFailure classify(QAbstractSocket::SocketError error, const QString& libraryText);
// A key that no pin may make trusted.
bool isWeakKey(const QSslCertificate& certificate);
} // namespace TlsFailures
