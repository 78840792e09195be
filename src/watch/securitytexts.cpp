/*
 * Turns certificates, TLS errors and security stops into translated text for the user: questions
 * that ask for trust, messages, and short hints. The texts about a certificate are built in
 * layers: names, dates, key and fingerprint go into one block of details, which the questions and
 * the weak-key message append to their own wording. A stopped connection is worded from two
 * values, the stop and, where that is a failed TLS setup, the kind of failure. The functions keep
 * no state between calls and only return text, so asking the question and acting on the answer are
 * left to the caller.
 */
#include "watch/securitytexts.h"

#include "platform/wsocket.h"

#include <QDateTime>
#include <QHostAddress>
#include <QSslKey>

namespace {
// The day is taken in UTC, so a certificate shows the same dates on every machine. One that
// expires at 23:30 UTC keeps that day, where a local clock two hours ahead would name the next.
// The ISO form, such as 2025-03-01, leaves no doubt about which number is the month.
QString dateText(const QDateTime& when)
{
    return when.toUTC().date().toString(Qt::ISODate);
}

// Gives the algorithm and key length, for example "RSA, 1024 bits". It is shared by the weak-key
// reason and the weak-key message, so both describe a key alike.
QString keyText(const QSslCertificate& certificate)
{
    const QSslKey key = certificate.publicKey();
    const char* name = key.algorithm() == QSsl::Rsa   ? "RSA"
                       : key.algorithm() == QSsl::Dsa ? "DSA"
                       : key.algorithm() == QSsl::Ec  ? "EC"
                                                      : "DH";
    return QStringLiteral("%1, %2 bits").arg(QLatin1String(name)).arg(key.length());
}
} // namespace

// Collects the DNS and IP entries of the subject alternative names, each value once. The common
// name is a fallback, used only when neither kind is present: a certificate that lists nothing but
// e-mail addresses there still shows its common name. The result is empty when that is missing
// too, so callers need their own words for it.
QStringList SecurityTexts::NamesOf(const QSslCertificate& certificate)
{
    QStringList names;
    const auto alternatives = certificate.subjectAlternativeNames();
    for (auto it = alternatives.cbegin(); it != alternatives.cend(); ++it)
        if ((it.key() == QSsl::DnsEntry || it.key() == QSsl::IpAddressEntry) && !names.contains(it.value()))
            names << it.value();
    if (names.isEmpty())
        names = certificate.subjectInfo(QSslCertificate::CommonName);
    return names;
}

QString SecurityTexts::CertificateDetails(const QSslCertificate& certificate)
{
    QString issuer = certificate.issuerDisplayName();
    if (issuer.isEmpty())
        issuer = tr("(no name)");
    const QStringList names = NamesOf(certificate);
    // One arg() call with all five values replaces the markers in a single pass. The names and the
    // issuer come from the server's certificate; with chained calls, a "%3" inside one of them
    // would be taken for a marker and filled with a date.
    return tr("Made out for: %1\nIssued by: %2\nValid from %3 until %4\nSHA-256 fingerprint:\n%5")
        .arg(names.isEmpty() ? tr("(no name)") : names.join(QStringLiteral(", ")), issuer,
             dateText(certificate.effectiveDate()), dateText(certificate.expiryDate()),
             TWSocket::FingerprintText(TWSocket::Sha256Of(certificate)));
}

// Gives the reasons as sentence fragments that start in lower case, because the trust question
// joins them with "; " after a colon. The order is the weak key first, then the order of the
// errors.
QStringList SecurityTexts::Reasons(const QList<QSslError>& errors, const QSslCertificate& certificate,
                                   const QString& host)
{
    QStringList reasons;
    // Several error codes share one sentence, and one broken chain often raises more than one of
    // them. UnableToGetLocalIssuerCertificate together with UnableToVerifyFirstCertificate, for
    // instance, leaves a single "authority" reason.
    const auto add = [&reasons](const QString& reason) {
        if (!reasons.contains(reason))
            reasons << reason;
    };
    // Judged from the certificate itself rather than from the errors, so a weak key is named even
    // when the error list does not mention it.
    if (TlsFailures::isWeakKey(certificate))
        add(tr("its key is too weak to be safe (%1)").arg(keyText(certificate)));
    for (const QSslError& error : errors) {
        switch (error.error()) {
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
            add(tr("it is signed by itself, not by an authority this system trusts"));
            break;
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::CertificateUntrusted:
        case QSslError::InvalidCaCertificate:
        case QSslError::CertificateRejected:
            add(tr("it comes from an authority this system does not know"));
            break;
        case QSslError::CertificateExpired:
            add(tr("it expired on %1").arg(dateText(certificate.expiryDate())));
            break;
        case QSslError::CertificateNotYetValid:
            add(tr("it is valid only from %1").arg(dateText(certificate.effectiveDate())));
            break;
        case QSslError::HostNameMismatch:
            add(tr("it is made out for other names than %1").arg(host));
            break;
        case QSslError::CertificateRevoked:
            add(tr("its issuer has revoked it"));
            break;
        case QSslError::CertificateSignatureFailed:
        case QSslError::UnableToDecryptCertificateSignature:
        case QSslError::UnableToDecodeIssuerPublicKey:
        case QSslError::CertificateBlacklisted:
            add(tr("its signature does not check out"));
            break;
        // Error codes without words of their own still leave a reason, so a non-empty error list
        // never gives an empty result.
        default:
            add(tr("it fails a check of this system's"));
            break;
        }
    }
    return reasons;
}

// The address fills both %1 markers, so the user sees it as the account names it, while host
// serves only the reason about mismatched names.
QString SecurityTexts::TrustQuestion(const QString& address, const QSslCertificate& certificate,
                                     const QList<QSslError>& errors, const QString& host)
{
    return tr("The server's certificate for %1 is not trusted: %2.\n\n%3\n\nCompare the fingerprint with the "
              "one your provider publishes. Trust this certificate for %1? Postlark then accepts this "
              "certificate, and no other, from this server.")
        .arg(address, Reasons(errors, certificate, host).join(QStringLiteral("; ")),
             CertificateDetails(certificate));
}

// The old certificate can be shown by its fingerprint alone, since only its digest is passed in.
// Both fingerprints go through the same formatting, which lets the user compare them character by
// character.
QString SecurityTexts::ChangedQuestion(const QString& address, const QByteArray& pinnedSha256,
                                       const QSslCertificate& certificate)
{
    return tr("The server's certificate for %1 is not the one you chose to trust: someone may be listening "
              "in, or the provider has a new certificate. Postlark did not log in.\n\nTrusted until now, "
              "SHA-256 fingerprint:\n%2\n\nShown now:\n%3\n\nTrust the new certificate instead? Answer Yes "
              "only when your provider confirms its fingerprint.")
        .arg(address, TWSocket::FingerprintText(pinnedSha256), CertificateDetails(certificate));
}

QString SecurityTexts::WeakKeyMessage(const QString& address, const QSslCertificate& certificate)
{
    return tr("The server's certificate for %1 has a key too weak to be safe (%2): it cannot be trusted, and "
              "Postlark did not log in. Ask your provider for a certificate with a stronger key.\n\n%3")
        .arg(address, keyText(certificate), CertificateDetails(certificate));
}

QString SecurityTexts::ClearTextQuestion()
{
    return tr("This server offers no encryption: your password would travel in the clear. Log in anyway?");
}

QString SecurityTexts::ClearTextRefusedMessage(const QString& address)
{
    return tr("The server %1 accepts logins only over an encrypted connection, and it offered Postlark no "
              "encryption; someone on the network may have removed it. Your password is not wrong, and it "
              "was not sent.")
        .arg(address);
}

QString SecurityTexts::ClearTextRefusedHint()
{
    return tr("server refuses logins in the clear");
}

// An empty result means there is nothing to tell here: either nothing was stopped, or the failure
// concerns the certificate. Callers must expect it.
QString SecurityTexts::StopMessage(SecurityStop stop, TlsFailure failure, const QString& address)
{
    switch (stop) {
    case SecurityStop::StlsNotOffered:
        return tr("Postlark expected an encrypted connection to %1, but the server offers no encryption "
                  "(STLS) "
                  "this time. Someone on the network may be trying to read your password, so it was not "
                  "sent.\n\nIf your provider really moved the mailbox to a server without encryption, use "
                  "\"Forget trusted certificates\" on the settings page.")
            .arg(address);
    case SecurityStop::StlsRefused:
        return tr("The server %1 refused to start encryption (STLS), so your password was not sent.")
            .arg(address);
    case SecurityStop::ClearTextDeclined:
        return tr("Postlark did not log in to %1: the connection is not encrypted.").arg(address);
    // The only stop that goes on to the second switch; the others return their text or nothing at
    // once.
    case SecurityStop::TlsFailed:
        break;
    case SecurityStop::None:
        return {};
    }
    // Neither switch has a default. A new TlsFailure without a case here would leave this empty
    // and put a gap in the sentence below.
    QString why;
    switch (failure) {
    case TlsFailure::NotTls:
        why = tr("the server's answer was not TLS (the line may have been tampered with)");
        break;
    case TlsFailure::OldProtocol:
        why = tr("the server offers only TLS 1.0 or 1.1, which are no longer safe");
        break;
    case TlsFailure::Closed:
        why = tr("the server ended the connection during the handshake");
        break;
    case TlsFailure::TimedOut:
        why = tr("the handshake did not finish in time");
        break;
    case TlsFailure::Other:
        why = tr("the handshake failed");
        break;
    case TlsFailure::None:
    case TlsFailure::CertificateRefused:
    case TlsFailure::CertificateChanged:
    case TlsFailure::WeakKey:
        // The certificate is told with its question.
        return {};
    }
    return tr("The encrypted connection to %1 could not be set up: %2. Your password was not sent.")
        .arg(address, why);
}

// Short form of the same stops. Unlike the message, it has words for the certificate failures as
// well, and is empty only when nothing was stopped.
QString SecurityTexts::StopHint(SecurityStop stop, TlsFailure failure)
{
    switch (stop) {
    case SecurityStop::StlsNotOffered:
        return tr("encryption expected, none offered");
    case SecurityStop::StlsRefused:
        return tr("server refused encryption (STLS)");
    case SecurityStop::ClearTextDeclined:
        return tr("no login in the clear");
    case SecurityStop::None:
        return {};
    case SecurityStop::TlsFailed:
        break;
    }
    switch (failure) {
    case TlsFailure::CertificateRefused:
        return tr("server certificate not trusted");
    case TlsFailure::CertificateChanged:
        return tr("server certificate changed");
    case TlsFailure::WeakKey:
        return tr("server certificate key too weak");
    case TlsFailure::NotTls:
        return tr("encryption failed: answer not TLS");
    case TlsFailure::OldProtocol:
        return tr("server offers only old TLS 1.0/1.1");
    case TlsFailure::Closed:
        return tr("encryption failed: server hung up");
    case TlsFailure::TimedOut:
        return tr("encryption failed: no answer in time");
    // A failed setup with no recorded kind gets the general hint, so a TLS stop is never left
    // without one.
    case TlsFailure::Other:
    case TlsFailure::None:
        break;
    }
    return tr("encryption failed");
}
