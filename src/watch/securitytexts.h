// SecurityTexts: what the user is told and asked about a connection's security, in words of the program's
// own.
#pragma once

#include "pop3/pop3client.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QSslCertificate>
#include <QSslError>
#include <QString>
#include <QStringList>

// The texts about a connection's security: the certificate as a user can
// check it (names, issuer, validity, SHA-256 fingerprint), the reasons it
// was refused in plain words, the questions whether to trust it, and why a
// connection was stopped, long for a box and short for the tooltip.
class SecurityTexts
{
    Q_DECLARE_TR_FUNCTIONS(SecurityTexts)

public:
    // The lines a user compares with what the provider publishes.
    static QString CertificateDetails(const QSslCertificate& certificate);
    // The names the certificate is made out for: its alternative names, else
    // its common name.
    static QStringList NamesOf(const QSslCertificate& certificate);
    // Each refusal in plain words, without repeats.
    static QStringList Reasons(const QList<QSslError>& errors, const QSslCertificate& certificate,
                               const QString& host);

    // Whether to trust a certificate the checks refused; No is the safe answer.
    static QString TrustQuestion(const QString& address, const QSslCertificate& certificate,
                                 const QList<QSslError>& errors, const QString& host);
    // Whether to trust the certificate that replaced the pinned one.
    static QString ChangedQuestion(const QString& address, const QByteArray& pinnedSha256,
                                   const QSslCertificate& certificate);
    // A certificate no answer can make trusted.
    static QString WeakKeyMessage(const QString& address, const QSslCertificate& certificate);

    // "This server offers no encryption: ..."; asked before a first login in the clear.
    static QString ClearTextQuestion();
    // A server that refuses logins over an unencrypted connection.
    static QString ClearTextRefusedMessage(const QString& address);
    static QString ClearTextRefusedHint();

    // Why the connection was stopped (a box), or nothing when stop says
    // nothing the user must be told in these words.
    static QString StopMessage(SecurityStop stop, TlsFailure failure, const QString& address);
    // The same in a few words for the tooltip after "Mail check failed : ".
    static QString StopHint(SecurityStop stop, TlsFailure failure);
};
