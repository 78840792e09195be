/*
 * Makes keys and certificates by running the openssl tool, with all files in one folder. create()
 * sets that folder and writes the authority's key and certificate, which issue() then signs with.
 * selfSigned() does not use the authority, but it takes the folder from create() as well. Every
 * openssl call goes through run(), which turns a failure into false and an error text.
 */
#include "testauthority.h"

#include <QFile>
#include <QProcess>

namespace {

QString subjectAltNames(const QStringList& dnsNames)
{
    QStringList entries;
    for (const QString& name : dnsNames)
        entries.append(QStringLiteral("DNS:") + name);
    entries.append(QStringLiteral("IP:127.0.0.1"));
    return QStringLiteral("subjectAltName=") + entries.join(QLatin1Char(','));
}

} // namespace

// Blocks for up to 30 seconds. A tool that cannot be started, runs too long, crashes or exits with
// a code other than 0 counts as failed. Merged channels put what openssl writes to stderr into the
// error text, after the subcommand, such as "req".
bool TestAuthority::run(const QStringList& arguments)
{
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        m_error = QStringLiteral("openssl %1: %2")
                      .arg(arguments.value(0), QString::fromLocal8Bit(openssl.readAll()));
        return false;
    }
    return true;
}

// The key is written without a passphrase (-nodes), so that later signing never stops to ask for
// one.
bool TestAuthority::create(const QString& directory)
{
    m_directory = directory;
    return run({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                QStringLiteral("/CN=Postlark test authority"), QStringLiteral("-keyout"),
                m_directory + QStringLiteral("/ca-key.pem"), QStringLiteral("-out"), caFile(),
                QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
}

// Works in two steps: a new key with a signing request, then the authority's signature on it; the
// second is skipped if the first fails. The base must not be "ca", whose file names are the
// authority's own.
bool TestAuthority::issue(const QString& base, const QStringList& dnsNames)
{
    const QString request = m_directory + QLatin1Char('/') + base + QStringLiteral(".csr");
    const QString extensions = m_directory + QLatin1Char('/') + base + QStringLiteral(".ext");
    QFile ext(extensions);
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    // The names go in through this file because openssl x509 does not by default copy extensions
    // from a request. It is closed before openssl runs, so the buffered text is on disk.
    ext.write((subjectAltNames(dnsNames) + QStringLiteral("\nbasicConstraints=CA:FALSE\n"
                                                          "extendedKeyUsage=serverAuth\n"))
                  .toUtf8());
    ext.close();
    return run({QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                QStringLiteral("-nodes"), QStringLiteral("-subj"), QStringLiteral("/CN=") + dnsNames.value(0),
                QStringLiteral("-keyout"), keyFile(base), QStringLiteral("-out"), request}) &&
           run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), request,
                QStringLiteral("-CA"), caFile(), QStringLiteral("-CAkey"),
                m_directory + QStringLiteral("/ca-key.pem"), QStringLiteral("-CAcreateserial"),
                QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), extensions,
                QStringLiteral("-out"), certFile(base)});
}

bool TestAuthority::selfSigned(const QString& base, const QStringList& dnsNames)
{
    return run(
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
         QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
         QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
         QStringLiteral("/CN=") + dnsNames.value(0), QStringLiteral("-keyout"), keyFile(base),
         QStringLiteral("-out"), certFile(base), QStringLiteral("-addext"), subjectAltNames(dnsNames)});
}
