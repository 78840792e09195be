// TestAuthority: a certificate authority of the test's own, and certificates it signs.
#pragma once

#include <QString>
#include <QStringList>

// A certificate authority of the test's own, made with the openssl tool in
// a folder the test gives (EC keys, so making them is quick), and server
// certificates it signs for the names a test needs. Code under test trusts
// it only when handed caFile(), the way it would trust the system's
// authorities.
class TestAuthority
{
public:
    bool create(const QString& directory);
    QString caFile() const { return m_directory + QStringLiteral("/ca.pem"); }
    // Writes <base>.pem and <base>-key.pem, for the DNS names given (and
    // 127.0.0.1); false with errorString() set when openssl failed.
    bool issue(const QString& base, const QStringList& dnsNames);
    // Writes a self-signed certificate (no authority vouches for it).
    bool selfSigned(const QString& base, const QStringList& dnsNames);
    QString certFile(const QString& base) const
    {
        return m_directory + QLatin1Char('/') + base + QStringLiteral(".pem");
    }
    QString keyFile(const QString& base) const
    {
        return m_directory + QLatin1Char('/') + base + QStringLiteral("-key.pem");
    }
    QString errorString() const { return m_error; }

private:
    bool run(const QStringList& arguments);
    QString m_directory;
    QString m_error;
};
