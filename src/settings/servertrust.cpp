/*
 * Keeps two facts for each server address in the settings store: a certificate digest as hex text,
 * and a "1" once the clear-text notice was given. The address, brought to one spelling, is part of
 * the value name, so reads and writes for it meet at the same entry.
 */
#include "settings/servertrust.h"

#include "settings/settingsstore.h"

namespace {

constexpr int Sha256Bytes = 32;

// " Mail.Example.org " becomes "mail.example.org"; a port stays in the key, so the address with a
// port has its own entries.
QString key(const QString& address)
{
    return address.trimmed().toLower();
}

} // namespace

ServerTrust::ServerTrust(SettingsStore& store) : m_store(store) {}

QString ServerTrust::CertificateValueName(const QString& address)
{
    return QStringLiteral("CertificateSHA256 ") + key(address);
}

QString ServerTrust::ClearTextValueName(const QString& address)
{
    return QStringLiteral("ClearTextTold ") + key(address);
}

QByteArray ServerTrust::PinnedSha256(const QString& address) const
{
    const QString text = m_store.readString(CertificateValueName(address)).value_or(QString());
    // fromHex skips characters that are not hex digits, so the digest is turned back into text and
    // compared to catch them.
    const QByteArray digest = QByteArray::fromHex(text.toLatin1());
    // A value edited by hand into something else is no pin at all: the
    // usual checks apply, and a certificate they refuse is offered again.
    if (digest.size() != Sha256Bytes || QString::fromLatin1(digest.toHex()) != text.toLower())
        return {};
    return digest;
}

bool ServerTrust::TrustCertificate(const QString& address, const QByteArray& sha256, QString* error)
{
    return m_store.writeString(CertificateValueName(address), QString::fromLatin1(sha256.toHex()), error);
}

bool ServerTrust::ClearTextTold(const QString& address) const
{
    return m_store.readString(ClearTextValueName(address)).value_or(QString()) == QLatin1String("1");
}

bool ServerTrust::MarkClearTextTold(const QString& address, QString* error)
{
    return m_store.writeString(ClearTextValueName(address), QStringLiteral("1"), error);
}
