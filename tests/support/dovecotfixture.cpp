/*
 * Runs a Dovecot server for tests through a shell script and delivers mails by writing files into
 * the users' Maildirs. start() sends the accounts to the script on standard input and reads the
 * ports and the CA file path from its output, so accounts have to be added before it. Mails are
 * written first and then numbered by the running server through the script's sync command. Most
 * failures come back as false or an empty string with the reason in m_error. m_running decides
 * whether stop(), also called by the destructor, has anything to do.
 */
#include "dovecotfixture.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>

namespace {

const char* const dovecotProgram = "/usr/sbin/dovecot";
constexpr int scriptTimeoutMs = 60000;

QString fixtureScript()
{
    // The path is joined to the file name by the compiler, so POSTLARK_TEST_SCRIPTS must be
    // defined as a string literal.
    return QStringLiteral(POSTLARK_TEST_SCRIPTS "/dovecot-fixture.sh");
}

QString randomPassword()
{
    // Zero-padded to 16 hex digits: 255 gives pw-00000000000000ff. Such a password has no colon or
    // line break, so it fits the name:password lines sent to the script.
    return QStringLiteral("pw-%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}

// Runs the fixture script; on failure returns false with the reason in error.
bool runScript(const QStringList& arguments, const QByteArray& input, QByteArray* output, QString* error)
{
    QProcess process;
    process.start(QStringLiteral("bash"), QStringList{fixtureScript()} + arguments);
    if (!process.waitForStarted()) {
        *error = QStringLiteral("cannot run %1: %2").arg(fixtureScript(), process.errorString());
        return false;
    }
    process.write(input);
    // Gives the script end of file once the input is written. A script that reads its input to the
    // end would otherwise wait until the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(scriptTimeoutMs)) {
        process.kill();
        // kill() does not wait for the process to end, so this does, before the QProcess is
        // destroyed.
        process.waitForFinished();
        *error = QStringLiteral("%1 %2 did not finish within %3 s")
                     .arg(fixtureScript(), arguments.value(0))
                     .arg(scriptTimeoutMs / 1000);
        return false;
    }
    // Filled before the exit code is checked, so the caller gets the output of a failed script
    // too. Callers that don't need it pass null.
    if (output)
        *output = process.readAllStandardOutput();
    // A crash and a non-zero exit code both count as failure, and standard error supplies the
    // reason.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = QStringLiteral("%1 %2 failed: %3")
                     .arg(fixtureScript(), arguments.value(0),
                          QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
        return false;
    }
    return true;
}

} // namespace

// Sets mode 0711: other users may pass through the directory but not list it.
DovecotFixture::DovecotFixture()
{
    // The server's unprivileged processes must reach the directory below it.
    QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                            QFileDevice::ExeOther);
}

DovecotFixture::~DovecotFixture()
{
    stop();
}

bool DovecotFixture::isAvailable()
{
    return QFileInfo(QString::fromLatin1(dovecotProgram)).isExecutable();
}

void DovecotFixture::addUser(const QString& name, const QString& password)
{
    // Only stored here. start() hands the list to the script, and the first account added is the
    // one user() and password() return.
    m_accounts.append({name, password});
}

QString DovecotFixture::user() const
{
    return m_accounts.isEmpty() ? QString() : m_accounts.first().name;
}

QString DovecotFixture::password() const
{
    return m_accounts.isEmpty() ? QString() : m_accounts.first().password;
}

bool DovecotFixture::start()
{
    if (m_running)
        return true;
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("cannot create a temporary directory: %1").arg(m_dir.errorString());
        return false;
    }
    // With no account added, one is made up and kept, so user() and password() are empty before
    // start() and filled after it.
    if (m_accounts.isEmpty())
        addUser(QStringLiteral("tester"), randomPassword());

    QByteArray users;
    for (const Account& account : std::as_const(m_accounts))
        users += account.name.toUtf8() + ':' + account.password.toUtf8() + '\n';

    QByteArray output;
    // The process ID passed as the owner is that of the test program itself.
    QStringList arguments{QStringLiteral("start"),
                          directory(),
                          QStringLiteral("--owner"),
                          QString::number(QCoreApplication::applicationPid()),
                          QStringLiteral("--users-stdin"),
                          QStringLiteral("--address"),
                          m_address};
    if (m_setup == Setup::SecureLoginsOnly)
        arguments << QStringLiteral("--secure-logins-only");
    else if (m_setup == Setup::NoTls)
        arguments << QStringLiteral("--no-ssl");
    if (m_loginProcessesKept)
        arguments << QStringLiteral("--keep-login-processes");
    if (!m_oauth2Introspection.isEmpty())
        arguments << QStringLiteral("--oauth2") << m_oauth2Introspection;
    if (!runScript(arguments, users, &output, &m_error))
        return false;

    for (const QByteArray& line : output.split('\n')) {
        // Splits at the first equals sign, so a value may contain more: CA_FILE=/tmp/a=b gives the
        // path /tmp/a=b. Lines without one and unknown keys are ignored.
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray key = line.left(equals);
        const QString value = QString::fromLocal8Bit(line.mid(equals + 1));
        if (key == "PORT")
            m_port = value.toUShort();
        else if (key == "TLS_PORT")
            m_tlsPort = value.toUShort();
        else if (key == "CA_FILE")
            m_caFile = value;
    }
    // Set before the values are checked, because stop() does nothing while it is false and the
    // server would be left running when the check fails.
    m_running = true;
    // The plain port and the CA file are required in every setup, the TLS port in all but NoTls,
    // where one must not be reported. toUShort() gives 0 for text that is no port, such as 70000,
    // so a bad plain port is caught here as well.
    if (m_port == 0 || (m_tlsPort == 0) != (m_setup == Setup::NoTls) || m_caFile.isEmpty()) {
        m_error =
            QStringLiteral("the fixture script reported no ports: %1").arg(QString::fromLocal8Bit(output));
        stop();
        return false;
    }
    return true;
}

void DovecotFixture::stop()
{
    if (!m_running)
        return;
    // Cleared before the script runs, so a failed stop is reported once as a warning and not tried
    // again by the destructor.
    m_running = false;
    QString error;
    if (!runScript({QStringLiteral("stop"), directory()}, {}, nullptr, &error))
        qWarning("DovecotFixture: %s", qPrintable(error));
}

QString DovecotFixture::maildir(const QString& user) const
{
    return directory() + QStringLiteral("/home/") + user + QStringLiteral("/Maildir");
}

QString DovecotFixture::writeMail(const QString& base, const QDateTime& stamp,
                                  const QByteArray& rawMessageText)
{
    // At 42 ms past the second, with serial 7, the name has M42000 and ends its Q part in 000007.
    // The zero padding lets names with the same stamp sort in the order of writing.
    const QString name = QStringLiteral("%1.M%2P%3Q%4.postlark-test")
                             .arg(stamp.toSecsSinceEpoch())
                             .arg(stamp.time().msec() * 1000)
                             .arg(QCoreApplication::applicationPid())
                             .arg(++m_mailSerial, 6, 10, QLatin1Char('0'));
    // Written under tmp/ and renamed, so the server never reads half a mail.
    const QString temporary = base + QStringLiteral("/tmp/") + name;
    const QString target = base + QStringLiteral("/new/") + name;
    QFile file(temporary);
    // A short write counts as a failure, just as a file that cannot be opened does.
    if (!file.open(QIODevice::WriteOnly) || file.write(rawMessageText) != rawMessageText.size()) {
        m_error = QStringLiteral("cannot write %1: %2").arg(temporary, file.errorString());
        return {};
    }
    // Writes out what is still buffered, so the file is complete before the rename makes it
    // visible in new/.
    file.close();
    // Under root the server reads mail as another user, whatever the umask.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);
    if (!QFile::rename(temporary, target)) {
        m_error = QStringLiteral("cannot move %1 into new/").arg(temporary);
        return {};
    }
    return target;
}

bool DovecotFixture::numberNewMails(const QString& user)
{
    // Without a running server there is nothing to ask, and that counts as success.
    return !m_running || runScript({QStringLiteral("sync"), directory(), user}, {}, nullptr, &m_error);
}

QString DovecotFixture::addMail(const QString& user, const QByteArray& rawMessageText)
{
    const QString base = maildir(user);
    if (!QFileInfo(base + QStringLiteral("/new")).isDir()) {
        m_error = QStringLiteral("no Maildir for user '%1'").arg(user);
        return {};
    }
    const QString target = writeMail(base, QDateTime::currentDateTimeUtc(), rawMessageText);
    // Numbered now, so that mails keep the order in which the test added them.
    if (target.isEmpty() || !numberNewMails(user))
        return {};
    return target;
}

bool DovecotFixture::addMails(const QString& user, const QList<QByteArray>& rawMessageTexts)
{
    const QString base = maildir(user);
    if (!QFileInfo(base + QStringLiteral("/new")).isDir()) {
        m_error = QStringLiteral("no Maildir for user '%1'").arg(user);
        return false;
    }
    // One time stamp for all: the serial in the names alone keeps their order.
    const QDateTime stamp = QDateTime::currentDateTimeUtc();
    // Stops at the first mail that cannot be written. Those before it stay in new/ and are not
    // numbered here.
    for (const QByteArray& text : rawMessageTexts) {
        if (writeMail(base, stamp, text).isEmpty())
            return false;
    }
    // One script run numbers the whole batch, where addMail() needs one for each mail.
    return numberNewMails(user);
}

int DovecotFixture::mailCount(const QString& user) const
{
    int count = 0;
    // The server moves mails from new/ to cur/ once it has taken note of them, so both are
    // counted. Files still in tmp/ are not, and a missing directory counts as 0.
    for (const char* sub : {"/new", "/cur"})
        count += int(QDir(maildir(user) + QLatin1String(sub)).entryList(QDir::Files).size());
    return count;
}

QString DovecotFixture::logText() const
{
    QFile log(directory() + QStringLiteral("/dovecot.log"));
    // A log that does not exist or cannot be opened gives an empty text, the same as an empty log.
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(log.readAll());
}
