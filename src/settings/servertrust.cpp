/*
 * Keeps each server's security decisions as separate text values in the settings store, named by a
 * prefix and the server's key. Questions read the store afresh and take a missing or unexpected
 * text as no decision, so no copy here can go stale. AnythingKept and ForgetAll find the values by
 * prefix alone, without knowing the servers.
 */
#include "settings/servertrust.h"

#include "pop3/serveraddress.h"
#include "settings/settingsstore.h"

#include <QStringList>

namespace {

constexpr int Sha256Bytes = 32;

// A prefix added here must also join the list in isTrustValue, or ForgetAll would leave its values
// behind.
const QString CertificatePrefix = QStringLiteral("CertificateSHA256 ");
const QString TlsPrefix = QStringLiteral("TlsReached ");
const QString ClearTextPrefix = QStringLiteral("ClearTextAllowed ");
// Written by earlier versions after a login in the clear: a notice, not the
// user's consent, so it is never read as one; ForgetAll removes it.
const QString OldClearTextPrefix = QStringLiteral("ClearTextTold ");

QByteArray digestOf(const QString& text)
{
    // fromHex skips characters that are not hex digits, so 64 digits with colons between them
    // still give 32 bytes; turning the digest back into text and comparing catches that. Upper and
    // lower case are both accepted.
    const QByteArray digest = QByteArray::fromHex(text.toLatin1());
    // A value edited by hand into something else is no pin at all: the
    // usual checks apply, and a certificate they refuse is offered again.
    if (digest.size() != Sha256Bytes || QString::fromLatin1(digest.toHex()) != text.toLower())
        return {};
    return digest;
}

} // namespace

ServerTrust::ServerTrust(SettingsStore& store) : m_store(store) {}

QString ServerTrust::CertificateValueName(const QString& address)
{
    return CertificatePrefix + ServerAddress::keyOf(address);
}

QString ServerTrust::TlsValueName(const QString& address)
{
    return TlsPrefix + ServerAddress::keyOf(address);
}

QString ServerTrust::ClearTextValueName(const QString& address)
{
    return ClearTextPrefix + ServerAddress::keyOf(address);
}

QByteArray ServerTrust::PinnedSha256(const QString& address) const
{
    // A text under the current name settles the matter even when it is no digest: the older name
    // is then not tried.
    const QString text = m_store.readString(CertificateValueName(address)).value_or(QString());
    if (!text.isEmpty())
        return digestOf(text);
    // Earlier versions named the server by the text typed.
    return digestOf(m_store.readString(CertificatePrefix + address.trimmed().toLower()).value_or(QString()));
}

bool ServerTrust::TrustCertificate(const QString& address, const QByteArray& sha256, QString* error)
{
    // The digest must have 32 bytes, or digestOf refuses it when it is read back.
    return m_store.writeString(CertificateValueName(address), QString::fromLatin1(sha256.toHex()), error);
}

bool ServerTrust::ForgetCertificate(const QString& address, QString* error)
{
    if (!m_store.removeValue(CertificateValueName(address), error))
        return false;
    // The older name has to go too, since PinnedSha256 falls back to it and would bring the pin
    // back.
    const QString old = CertificatePrefix + address.trimmed().toLower();
    return m_store.removeValue(old, error);
}

bool ServerTrust::TlsRequired(const QString& address) const
{
    return m_store.readString(TlsValueName(address)).value_or(QString()) == QLatin1String("1");
}

bool ServerTrust::MarkTlsReached(const QString& address, QString* error)
{
    // Already recorded: the store is not written again at each login.
    if (TlsRequired(address))
        return true;
    return m_store.writeString(TlsValueName(address), QStringLiteral("1"), error);
}

bool ServerTrust::ClearTextAllowed(const QString& address) const
{
    return m_store.readString(ClearTextValueName(address)).value_or(QString()) == QLatin1String("1");
}

bool ServerTrust::AllowClearText(const QString& address, QString* error)
{
    return m_store.writeString(ClearTextValueName(address), QStringLiteral("1"), error);
}

namespace {
bool isTrustValue(const QString& name)
{
    // Case is ignored because the store's names compare without regard to it.
    for (const QString& prefix : {CertificatePrefix, TlsPrefix, ClearTextPrefix, OldClearTextPrefix})
        if (name.startsWith(prefix, Qt::CaseInsensitive))
            return true;
    return false;
}
} // namespace

bool ServerTrust::AnythingKept() const
{
    // The same test as in ForgetAll; the two must stay alike for this answer to match what would
    // be removed.
    for (const SettingsStore::Value& value : m_store.values())
        if (value.kept == SettingsStore::Value::Kept::No && isTrustValue(value.name))
            return true;
    return false;
}

int ServerTrust::ForgetAll(QString* error)
{
    // The names are collected first, so that nothing is removed while the store's values are being
    // walked.
    QStringList names;
    for (const SettingsStore::Value& value : m_store.values())
        if (value.kept == SettingsStore::Value::Kept::No && isTrustValue(value.name))
            names << value.name;
    // Values removed before a failure stay removed; a later call starts from those still there.
    for (const QString& name : names)
        if (!m_store.removeValue(name, error))
            return -1;
    return int(names.size());
}
