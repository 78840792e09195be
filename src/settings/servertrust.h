// ServerTrust: per server address, the certificate the user trusts and the clear-text notice given.
#pragma once

#include <QByteArray>
#include <QString>

class SettingsStore;

// What the user decided about the security of each server address, kept in
// the settings store beside the address history: the SHA-256 digest of the
// one certificate trusted for an address whatever its chain or name, and
// whether the user has been told that logins to it go out unencrypted.
// Addresses are compared as written, without blanks around them and
// without regard to letter case.
class ServerTrust
{
public:
    explicit ServerTrust(SettingsStore& store);

    // Empty when no certificate was chosen for the address.
    QByteArray PinnedSha256(const QString& address) const;
    // False with *error set when the store could not be written.
    bool TrustCertificate(const QString& address, const QByteArray& sha256, QString* error = nullptr);

    bool ClearTextTold(const QString& address) const;
    bool MarkClearTextTold(const QString& address, QString* error = nullptr);

    // The store's value names, for the README and the tests.
    static QString CertificateValueName(const QString& address);
    static QString ClearTextValueName(const QString& address);

private:
    SettingsStore& m_store;
};
