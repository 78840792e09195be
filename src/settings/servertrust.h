// ServerTrust: per server, the certificate the user trusts, whether it was reached with TLS, and the
// clear-text answer.
#pragma once

#include <QByteArray>
#include <QString>

class SettingsStore;

// What the program knows and the user decided about the security of each
// server, kept in the settings store beside the address history: the
// SHA-256 digest of the one certificate trusted for it whatever its chain or
// name, whether it has been reached with TLS (from then on it must be), and
// whether the user agreed to log in to it in the clear.
// A server is named by its address in any form that reaches it: "host",
// "host:110" and "pop3+stls://host" are one server (ServerAddress::keyOf).
class ServerTrust
{
public:
    explicit ServerTrust(SettingsStore& store);

    // Empty when no certificate was chosen for the server.
    QByteArray PinnedSha256(const QString& address) const;
    // False with *error set when the store could not be written.
    bool TrustCertificate(const QString& address, const QByteArray& sha256, QString* error = nullptr);
    // The pin goes: a certificate the system's authorities accept replaces it.
    bool ForgetCertificate(const QString& address, QString* error = nullptr);

    // Once a login went through TLS (STLS or implicit), a connection to the
    // server that stays in the clear is refused before the login.
    bool TlsRequired(const QString& address) const;
    bool MarkTlsReached(const QString& address, QString* error = nullptr);

    // The user answered that logging in to this server in the clear is fine.
    bool ClearTextAllowed(const QString& address) const;
    bool AllowClearText(const QString& address, QString* error = nullptr);

    // Forgets every server's certificate, TLS record and clear-text answer:
    // the way back for a mailbox that knowingly moved. The number of values
    // removed; -1 with *error set when the store could not be written.
    int ForgetAll(QString* error = nullptr);
    // Whether anything is kept that ForgetAll would remove.
    bool AnythingKept() const;

    // The store's value names, for the README and the tests.
    static QString CertificateValueName(const QString& address);
    static QString TlsValueName(const QString& address);
    static QString ClearTextValueName(const QString& address);

private:
    SettingsStore& m_store;
};
