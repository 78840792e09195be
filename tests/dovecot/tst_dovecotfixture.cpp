// Proves the real-server fixture that the POP3, window and end-to-end tests
// stand on: its greeting, a plain login with STAT, mail that tests put in and
// that DELE takes out, refused logins without a growing penalty, and TLS
// against the fixture's own CA.
#include "dovecotfixture.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest/QTest>

namespace {

constexpr int lineTimeoutMs = 10000;

// A bare-hands POP3 conversation: one line out, one line back.
class Conversation
{
public:
    explicit Conversation(QTcpSocket& socket) : m_socket(socket) {}

    QByteArray readLine()
    {
        while (!m_socket.canReadLine()) {
            if (!m_socket.waitForReadyRead(lineTimeoutMs))
                return QByteArrayLiteral("<no reply: ") + m_socket.errorString().toUtf8() + '>';
        }
        return m_socket.readLine();
    }

    // The data lines of a multi-line reply, up to the terminating ".".
    QList<QByteArray> readDataLines()
    {
        QList<QByteArray> lines;
        for (QByteArray line = readLine(); line != ".\r\n"; line = readLine()) {
            if (line.startsWith("<no reply"))
                return lines << line;
            lines << line;
        }
        return lines;
    }

    QByteArray ask(const QByteArray& command)
    {
        m_socket.write(command + "\r\n");
        m_socket.flush();
        return readLine();
    }

private:
    QTcpSocket& m_socket;
};

QByteArray sampleMail(const QByteArray& subject)
{
    return "From: Ann Example <ann@example.org>\n"
           "Subject: " +
           subject +
           "\n"
           "\n"
           "Hello.\n";
}

} // namespace

class TestDovecotFixture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void greetsAndCountsMail();
    void numbersMailsInTheOrderAdded();
    void numbersManyMailsAddedAtOnceInTheirOrder();
    void deleteReachesTheMaildir();
    void refusesWrongLoginsWithoutGrowingPenalty();
    void servesImplicitTlsWithItsOwnCa();
    void secondInstanceGetsItsOwnPorts();
    void waitsForAServerSlowToStart();

private:
    DovecotFixture m_dovecot;
};

void TestDovecotFixture::initTestCase()
{
    m_dovecot.addUser(QStringLiteral("ann"), QStringLiteral("first secret"));
    m_dovecot.addUser(QStringLiteral("bob"), QStringLiteral("second"));
    m_dovecot.addUser(QStringLiteral("cy"), QStringLiteral("third"));
    m_dovecot.addUser(QStringLiteral("dee"), QStringLiteral("fourth"));
    POSTLARK_START_DOVECOT(m_dovecot);
    QCOMPARE(m_dovecot.user(), QStringLiteral("ann"));
    QVERIFY(m_dovecot.port() != m_dovecot.tlsPort());
}

void TestDovecotFixture::greetsAndCountsMail()
{
    QVERIFY(!m_dovecot.addMail(QStringLiteral("ann"), sampleMail("one")).isEmpty());
    QVERIFY(!m_dovecot.addMail(QStringLiteral("ann"), sampleMail("two")).isEmpty());
    QCOMPARE(m_dovecot.mailCount(QStringLiteral("ann")), 2);
    QCOMPARE(m_dovecot.mailCount(QStringLiteral("bob")), 0);

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_dovecot.port());
    QVERIFY2(socket.waitForConnected(lineTimeoutMs), qPrintable(socket.errorString()));
    Conversation pop(socket);
    QCOMPARE(pop.readLine(), QByteArray("+OK Dovecot (Debian) ready.\r\n"));
    QCOMPARE(pop.ask("USER ann"), QByteArray("+OK\r\n"));
    QCOMPARE(pop.ask("PASS first secret"), QByteArray("+OK Logged in.\r\n"));
    // Dovecot counts each LF as CR LF: 4 lines of the sample grow by 4 octets.
    const int size = int(sampleMail("one").size()) + 4;
    QCOMPARE(pop.ask("STAT"), QByteArray("+OK 2 " + QByteArray::number(2 * size) + "\r\n"));
    QCOMPARE(pop.ask("QUIT"), QByteArray("+OK Logging out.\r\n"));
}

void TestDovecotFixture::numbersMailsInTheOrderAdded()
{
    // The server by itself numbers new mails by their file names, which for
    // mails added within one millisecond do not sort in the order they came.
    constexpr int mails = 12;
    for (int n = 1; n <= mails; ++n)
        QVERIFY2(
            !m_dovecot.addMail(QStringLiteral("cy"), sampleMail("mail " + QByteArray::number(n))).isEmpty(),
            qPrintable(m_dovecot.errorString()));

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_dovecot.port());
    QVERIFY(socket.waitForConnected(lineTimeoutMs));
    Conversation pop(socket);
    QVERIFY(pop.readLine().startsWith("+OK"));
    QCOMPARE(pop.ask("USER cy"), QByteArray("+OK\r\n"));
    QCOMPARE(pop.ask("PASS third"), QByteArray("+OK Logged in.\r\n"));
    for (int n = 1; n <= mails; ++n) {
        QCOMPARE(pop.ask("TOP " + QByteArray::number(n) + " 0"), QByteArray("+OK\r\n"));
        QVERIFY(pop.readDataLines().contains("Subject: mail " + QByteArray::number(n) + "\r\n"));
    }
    QCOMPARE(pop.ask("QUIT"), QByteArray("+OK Logging out.\r\n"));
}

void TestDovecotFixture::numbersManyMailsAddedAtOnceInTheirOrder()
{
    // Hundreds of mails written within a millisecond, numbered by one look
    // of the server, between mails added one at a time.
    const QString user = QStringLiteral("dee");
    QVERIFY2(!m_dovecot.addMail(user, sampleMail("mail 1")).isEmpty(), qPrintable(m_dovecot.errorString()));
    constexpr int many = 300;
    QList<QByteArray> batch;
    for (int n = 2; n <= many + 1; ++n)
        batch << sampleMail("mail " + QByteArray::number(n));
    QVERIFY2(m_dovecot.addMails(user, batch), qPrintable(m_dovecot.errorString()));
    QVERIFY2(!m_dovecot.addMail(user, sampleMail("mail " + QByteArray::number(many + 2))).isEmpty(),
             qPrintable(m_dovecot.errorString()));
    QCOMPARE(m_dovecot.mailCount(user), many + 2);
    QVERIFY(!m_dovecot.addMails(QStringLiteral("nobody-here"), batch));
    QVERIFY(m_dovecot.errorString().contains(QLatin1String("nobody-here")));

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_dovecot.port());
    QVERIFY(socket.waitForConnected(lineTimeoutMs));
    Conversation pop(socket);
    QVERIFY(pop.readLine().startsWith("+OK"));
    QCOMPARE(pop.ask("USER dee"), QByteArray("+OK\r\n"));
    QCOMPARE(pop.ask("PASS fourth"), QByteArray("+OK Logged in.\r\n"));
    for (int n = 1; n <= many + 2; ++n) {
        QCOMPARE(pop.ask("TOP " + QByteArray::number(n) + " 0"), QByteArray("+OK\r\n"));
        const QList<QByteArray> header = pop.readDataLines();
        QVERIFY2(header.contains("Subject: mail " + QByteArray::number(n) + "\r\n"),
                 qPrintable(QStringLiteral("mail %1: ").arg(n) + QString::fromUtf8(header.join())));
    }
    QCOMPARE(pop.ask("QUIT"), QByteArray("+OK Logging out.\r\n"));
}

void TestDovecotFixture::deleteReachesTheMaildir()
{
    QVERIFY(!m_dovecot.addMail(QStringLiteral("bob"), sampleMail("to delete")).isEmpty());
    QCOMPARE(m_dovecot.mailCount(QStringLiteral("bob")), 1);

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_dovecot.port());
    QVERIFY(socket.waitForConnected(lineTimeoutMs));
    Conversation pop(socket);
    QVERIFY(pop.readLine().startsWith("+OK"));
    QCOMPARE(pop.ask("USER bob"), QByteArray("+OK\r\n"));
    QCOMPARE(pop.ask("PASS second"), QByteArray("+OK Logged in.\r\n"));
    QCOMPARE(pop.ask("DELE 1"), QByteArray("+OK Marked to be deleted.\r\n"));
    QCOMPARE(pop.ask("DELE 999"), QByteArray("-ERR There's no message 999.\r\n"));
    QCOMPARE(pop.ask("QUIT"), QByteArray("+OK Logging out, messages deleted.\r\n"));
    QTRY_COMPARE(m_dovecot.mailCount(QStringLiteral("bob")), 0);
}

void TestDovecotFixture::refusesWrongLoginsWithoutGrowingPenalty()
{
    // Three refusals in a row: with the per-IP penalty on, the third would
    // wait 8 s and more; the fixture switches it off, so each one answers
    // after the plain failure delay, well within the line time-out.
    for (int attempt = 0; attempt < 3; ++attempt) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_dovecot.port());
        QVERIFY(socket.waitForConnected(lineTimeoutMs));
        Conversation pop(socket);
        QVERIFY(pop.readLine().startsWith("+OK"));
        QCOMPARE(pop.ask("USER ann"), QByteArray("+OK\r\n"));
        QCOMPARE(pop.ask("PASS wrong"), QByteArray("-ERR [AUTH] Authentication failed.\r\n"));
    }
}

void TestDovecotFixture::servesImplicitTlsWithItsOwnCa()
{
    const QList<QSslCertificate> ca = QSslCertificate::fromPath(m_dovecot.caFile());
    QCOMPARE(ca.size(), 1);

    // The certificate names both "localhost" and 127.0.0.1.
    for (const QString& host : {QStringLiteral("localhost"), QStringLiteral("127.0.0.1")}) {
        QSslSocket socket;
        QSslConfiguration configuration = socket.sslConfiguration();
        configuration.addCaCertificates(ca);
        socket.setSslConfiguration(configuration);
        socket.connectToHostEncrypted(host, m_dovecot.tlsPort());
        QVERIFY2(socket.waitForEncrypted(lineTimeoutMs),
                 qPrintable(host + QStringLiteral(": ") + socket.errorString()));
        Conversation pop(socket);
        QCOMPARE(pop.readLine(), QByteArray("+OK Dovecot (Debian) ready.\r\n"));
        QCOMPARE(pop.ask("USER ann"), QByteArray("+OK\r\n"));
        QCOMPARE(pop.ask("PASS first secret"), QByteArray("+OK Logged in.\r\n"));
        QVERIFY(pop.ask("STAT").startsWith("+OK "));
        QVERIFY(pop.ask("QUIT").startsWith("+OK Logging out"));
    }

    // Without the fixture's CA the certificate is refused.
    QSslSocket untrusting;
    untrusting.connectToHostEncrypted(QStringLiteral("localhost"), m_dovecot.tlsPort());
    QVERIFY(!untrusting.waitForEncrypted(lineTimeoutMs));
    QVERIFY(!untrusting.sslHandshakeErrors().isEmpty());
}

void TestDovecotFixture::secondInstanceGetsItsOwnPorts()
{
    DovecotFixture other;
    QVERIFY2(other.start(), qPrintable(other.errorString()));
    QVERIFY(other.port() != m_dovecot.port());
    QVERIFY(other.port() != m_dovecot.tlsPort());
    QVERIFY(other.directory() != m_dovecot.directory());
    QVERIFY(other.password() != m_dovecot.password());
    QVERIFY(other.addMail(QStringLiteral("ann"), sampleMail("x")).isEmpty());

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, other.port());
    QVERIFY(socket.waitForConnected(lineTimeoutMs));
    Conversation pop(socket);
    QVERIFY(pop.readLine().startsWith("+OK"));
    QCOMPARE(pop.ask("USER " + other.user().toUtf8()), QByteArray("+OK\r\n"));
    QCOMPARE(pop.ask("PASS " + other.password().toUtf8()), QByteArray("+OK Logged in.\r\n"));
    QCOMPARE(pop.ask("STAT"), QByteArray("+OK 0 0\r\n"));
    socket.disconnectFromHost();

    other.stop();
    QVERIFY(!other.isRunning());
    QTcpSocket refused;
    refused.connectToHost(QHostAddress::LocalHost, other.port());
    QVERIFY(!refused.waitForConnected(lineTimeoutMs) || !refused.waitForReadyRead(2000));
}

// On a busy machine the server's process can exist for a while before it runs
// the server (the start-up wrapper has not yet handed over). The fixture must
// wait for it, not take it for a server that went away and kill it.
void TestDovecotFixture::waitsForAServerSlowToStart()
{
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString wrapper = scratch.filePath(QStringLiteral("slow-dovecot"));
    QFile file(wrapper);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Runs itself again without arguments, so that for half a second its
    // command line names no configuration, then becomes the real server.
    file.write("#!/usr/bin/env bash\n"
               "if [[ -z ${SLOW_DOVECOT_ARGS+set} ]]; then\n"
               "    export SLOW_DOVECOT_ARGS=\"$(printf '%q ' \"$@\")\"\n"
               "    exec \"$0\"\n"
               "fi\n"
               "sleep 0.5\n"
               "eval \"exec /usr/sbin/dovecot $SLOW_DOVECOT_ARGS\"\n");
    file.close();
    QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));

    qputenv("DOVECOT", QFile::encodeName(wrapper));
    DovecotFixture slow;
    const bool started = slow.start();
    qunsetenv("DOVECOT");
    QVERIFY2(started, qPrintable(slow.errorString()));

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, slow.port());
    QVERIFY(socket.waitForConnected(lineTimeoutMs));
    QVERIFY(Conversation(socket).readLine().startsWith("+OK"));
    socket.disconnectFromHost();
    slow.stop();
    QVERIFY(!slow.isRunning());
}

QTEST_GUILESS_MAIN(TestDovecotFixture)
#include "tst_dovecotfixture.moc"
