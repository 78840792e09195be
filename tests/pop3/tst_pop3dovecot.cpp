// TPop3Client and postlark-pop3 against a real Dovecot, plain and over
// implicit TLS: login, STAT, LIST n, TOP n 0, DELE and QUIT.

#include "dovecotfixture.h"
#include "pop3/pop3client.h"
#include "pop3testclient.h"
#include "toolrun.h"

#include <QtTest/QTest>
#include <memory>

namespace {

// Runs whole POP3 sessions against one real Dovecot, first through TPop3Client and then through
// the command-line tool. The server is started once and its mailboxes outlive a single test, while
// the client and the collected lines are renewed for each data row. A test delivers mail through
// the fixture, points the client at the plain or the TLS port, and then compares replies, trace
// and the number of mails left. The two session rows use separate accounts, so their exact message
// counts don't disturb each other.
QByteArray sampleMail(const QByteArray& subject)
{
    // The empty line ends the header. POP3 has to send the last body line with a second dot in
    // front, so that it can't be taken for the end of a reply.
    return "From: Ann Example <ann@example.org>\n"
           "Subject: " +
           subject +
           "\n"
           "\n"
           "Hello.\n"
           ".a line that starts with a dot\n";
}

} // namespace

// Qt Test runs init and cleanup around every data row, not just once per function, so no client
// state passes from one row to the next.
class TestPop3Dovecot : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sessionAgainstTheServer_data();
    void sessionAgainstTheServer();
    void refusedPassword();
    void untrustedCertificateFailsTheConnect();
    void toolRunsAgainstTheServer_data();
    void toolRunsAgainstTheServer();

private:
    QString plainHost() const { return QStringLiteral("127.0.0.1:%1").arg(m_dovecot.port()); }
    QString tlsHost() const { return QStringLiteral("pop3s://127.0.0.1:%1").arg(m_dovecot.tlsPort()); }

    DovecotFixture m_dovecot;
    std::unique_ptr<Pop3TestClient> m_pop;
    // Filled by the OnMessageLine callback that init installs, one entry per line the client
    // reports.
    QStringList m_lines;
};

void TestPop3Dovecot::initTestCase()
{
    // sessionAgainstTheServer builds the password from the user name, so both must keep this form:
    // "tls" gives "tls secret". The word "secret" is also what the trace checks search for, so it
    // must not appear in a user name.
    m_dovecot.addUser(QStringLiteral("plain"), QStringLiteral("plain secret"));
    m_dovecot.addUser(QStringLiteral("tls"), QStringLiteral("tls secret"));
    m_dovecot.addUser(QStringLiteral("tool"), QStringLiteral("tool secret"));
    POSTLARK_START_DOVECOT(m_dovecot);
}

void TestPop3Dovecot::init()
{
    // The same test object serves all rows, so header lines left from the row before would falsify
    // the contains checks.
    m_lines.clear();
    m_pop = dovecotTestClient();
    // The callback looks up m_pop when it runs, and LastResponse holds the current message line at
    // that moment.
    m_pop->client.OnMessageLine = [this](QObject*) { m_lines << m_pop->client.LastResponse(); };
}

void TestPop3Dovecot::cleanup()
{
    m_pop.reset();
}

void TestPop3Dovecot::sessionAgainstTheServer_data()
{
    QTest::addColumn<bool>("tls");
    QTest::newRow("plain address, through STLS") << false;
    QTest::newRow("implicit tls") << true;
}

void TestPop3Dovecot::sessionAgainstTheServer()
{
    QFETCH(bool, tls);
    const QString user = tls ? QStringLiteral("tls") : QStringLiteral("plain");
    // Both mails must be in the mailbox before the login, and nothing else is delivered to this
    // account, so STAT can be held to exactly 2.
    QVERIFY(!m_dovecot.addMail(user, sampleMail("first")).isEmpty());
    QVERIFY(!m_dovecot.addMail(user, sampleMail("second")).isEmpty());
    m_pop->client.setHost(tls ? tlsHost() : plainHost());
    m_pop->client.setCaFile(m_dovecot.caFile());
    m_pop->client.setUserName(user);
    m_pop->client.setPassWord(user + QStringLiteral(" secret"));

    QVERIFY2(m_pop->client.Connect(), qPrintable(m_pop->traceText()));
    QVERIFY(m_pop->trace.contains(QStringLiteral("< +OK Dovecot (Debian) ready.")));
    // Already true here in both rows: on a plain address Connect itself goes through STLS, before
    // any login command.
    QVERIFY(m_pop->client.Encrypted());
    QCOMPARE(m_pop->trace.contains(QStringLiteral("> STLS")), !tls);
    QVERIFY(m_pop->client.HasCapability(QStringLiteral("RESP-CODES")));
    QVERIFY(m_pop->client.Stat());
    QCOMPARE(m_pop->client.MsgCount(), 2);
    // Saved now because List overwrites MsgSize with the size of the one message.
    const int total = m_pop->client.MsgSize();

    m_pop->client.setMsgNum(2);
    QVERIFY(m_pop->client.List());
    QCOMPARE(m_pop->client.MsgNum(), 2);
    const int second = m_pop->client.MsgSize();
    QVERIFY(second > 0 && second < total);

    m_pop->client.setMsgLines(0);
    QVERIFY(m_pop->client.Top());
    QVERIFY(m_lines.contains(QStringLiteral("From: Ann Example <ann@example.org>")));
    // Comparing two bools with != demands that exactly one subject was seen. Which of the two
    // mails the server numbers as 2 is left open.
    QVERIFY(m_lines.contains(QStringLiteral("Subject: first")) !=
            m_lines.contains(QStringLiteral("Subject: second")));
    QCOMPARE(m_lines.last(), QString()); // the header's end; no body line
    QVERIFY(!m_lines.contains(QStringLiteral("Hello.")));

    // DELE only marks the message and the server removes it at QUIT, so the mailbox is counted
    // after Quit.
    QVERIFY(m_pop->client.Dele());
    QVERIFY(m_pop->client.Quit());
    QCOMPARE(m_pop->client.LastResponse(), QStringLiteral("+OK Logging out, messages deleted."));
    QCOMPARE(m_dovecot.mailCount(user), 1);

    // A fresh session sees what is left.
    QVERIFY(m_pop->client.Connect());
    QVERIFY(m_pop->client.Stat());
    QCOMPARE(m_pop->client.MsgCount(), 1);
    // The size left must be the total without the deleted message: with 300 in all and 151 for
    // message 2, STAT has to say 149.
    QCOMPARE(m_pop->client.MsgSize(), total - second);
    QVERIFY(m_pop->client.Quit());
    QVERIFY(m_pop->trace.contains(QStringLiteral("> PASS ****")));
    for (const QString& text : std::as_const(m_pop->trace))
        QVERIFY2(!text.contains(QLatin1String("secret")), qPrintable(text));
}

void TestPop3Dovecot::refusedPassword()
{
    m_pop->client.setHost(plainHost());
    m_pop->client.setCaFile(m_dovecot.caFile());
    m_pop->client.setUserName(QStringLiteral("plain"));
    m_pop->client.setPassWord(QStringLiteral("wrong"));
    // Stat without Connect makes the connection and logs in by itself, so the refused password
    // surfaces as its failure.
    QVERIFY(!m_pop->client.Stat());
    QCOMPARE(m_pop->client.LastResponse(), QStringLiteral("-ERR [AUTH] Authentication failed."));
    // USER was accepted and only PASS refused, so the client still waits for a password on an open
    // connection and Quit succeeds. The refusal is a server reply in LastResponse, not an
    // ErrorMessage.
    QCOMPARE(m_pop->client.ProtocolState(), pop3WaitingPass);
    QCOMPARE(m_pop->client.MsgCount(), 0);
    QVERIFY(m_pop->client.ErrorMessage().isEmpty());
    QVERIFY(m_pop->client.Quit());
}

void TestPop3Dovecot::untrustedCertificateFailsTheConnect()
{
    m_pop->client.setHost(tlsHost());
    m_pop->client.setUserName(QStringLiteral("tls"));
    // No CA file is set in this test, so nothing vouches for the server's certificate.
    QVERIFY(!m_pop->client.Connect());
    const QString start = QStringLiteral("-ERR Can't connect to host '") + tlsHost() + QLatin1Char('\'');
    QVERIFY2(m_pop->client.ErrorMessage().startsWith(start), qPrintable(m_pop->client.ErrorMessage()));
    // Some reason has to follow the quoted host.
    QVERIFY(m_pop->client.ErrorMessage().size() > start.size());
    QCOMPARE(m_pop->client.ProtocolState(), pop3Disconnected);
}

void TestPop3Dovecot::toolRunsAgainstTheServer_data()
{
    QTest::addColumn<bool>("tls");
    QTest::newRow("plain address, through STLS") << false;
    QTest::newRow("implicit tls") << true;
}

void TestPop3Dovecot::toolRunsAgainstTheServer()
{
    QFETCH(bool, tls);
    QVERIFY(!m_dovecot.addMail(QStringLiteral("tool"), sampleMail("for the tool")).isEmpty());
    // Counted rather than assumed to be 1, so mail left by a row that failed doesn't upset this
    // one.
    const int before = m_dovecot.mailCount(QStringLiteral("tool"));

    QStringList arguments = {"--timeout", "10", "--cafile", m_dovecot.caFile()};
    arguments << (tls ? tlsHost() : plainHost()) << "tool"
              << "list=1"
              << "top=1"
              << "dele=1";
    // The password reaches the tool as a line on standard input, not as an argument.
    const ToolRun run = runTool(arguments, "tool secret\n");
    const QByteArray& out = run.out;
    QVERIFY2(run.exitCode == 0, out.constData());
    QVERIFY(out.startsWith("Connected with POP3 server\n< +OK Dovecot (Debian) ready.\n> CAPA\n"));
    QCOMPARE(
        out.contains("\n> STLS\n< +OK Begin TLS negotiation now.\nTLS started, server certificate SHA-256 "),
        !tls);
    QVERIFY(out.contains("> PASS ****\n"));
    QVERIFY(out.contains("| Subject: for the tool\n"));
    QVERIFY(out.contains("\ndele: true "));
    // The blank after the number keeps count=1 from matching count=12.
    QVERIFY(out.contains("\nstat: true count=" + QByteArray::number(before) + ' '));
    QVERIFY(out.contains("\n< +OK Logging out, messages deleted.\nquit: true "));
    QVERIFY(!out.contains("secret"));
    QCOMPARE(m_dovecot.mailCount(QStringLiteral("tool")), before - 1);
}

QTEST_MAIN(TestPop3Dovecot)
#include "tst_pop3dovecot.moc"
