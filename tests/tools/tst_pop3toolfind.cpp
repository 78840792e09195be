// postlark-pop3 --find: the server lookup from the command line, in a
// network of the test's own with its DNS server and a POP3 server whose
// certificate the test's authority signed.

#include "privatenetwork.h"
#include "scriptedpop3server.h"
#include "testauthority.h"
#include "testdnsserver.h"
#include "toolrun.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QtTest/QTest>

// Runs postlark-pop3 with --find and checks its exit code and the lines it prints. initTestCase
// builds the shared network once: a certificate signed by the test's authority, a TLS server with
// one mailbox, and DNS records that lead from find.test to that server. The test functions leave
// this setup as it is and differ only in the arguments they pass. With the authority's file the
// server is found, without it the same server is refused, and the usage rows end with exit code 2
// and no finding.
class TestPop3ToolFind : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void printsTheStepsAndTheFinding();
    void nothingFound();
    void usage_data();
    void usage();

private:
    // Declared first, so it is destroyed last, after the authority created in it and the server
    // that was given its files.
    QTemporaryDir m_dir;
    TestAuthority m_authority;
    TestDnsServer m_dns;
    ScriptedPop3Server m_server;
};

void TestPop3ToolFind::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(m_authority.create(m_dir.path()), qPrintable(m_authority.errorString()));
    // The certificate carries the SRV target's name, pop.find.test, not the mail domain find.test,
    // because the lookup connects to the target.
    QVERIFY2(m_authority.issue(QStringLiteral("server"), {QStringLiteral("pop.find.test")}),
             qPrintable(m_authority.errorString()));
    QVERIFY(m_dns.listen());
    m_server.serveMailbox(QStringLiteral("ann"), QStringLiteral("secret"));
    QVERIFY(m_server.listenTls(m_authority.certFile(QStringLiteral("server")),
                               m_authority.keyFile(QStringLiteral("server"))));
    // The record needs the server's port, so it can only be added once listenTls has succeeded.
    // Priority 0 and weight 1 come back in the line the tool prints for this step.
    m_dns.addSrv(QStringLiteral("_pop3s._tcp.find.test"), 0, 1, m_server.port(),
                 QStringLiteral("pop.find.test"));
    m_dns.addA(QStringLiteral("pop.find.test"), QHostAddress(QStringLiteral("127.0.0.1")));
}

void TestPop3ToolFind::printsTheStepsAndTheFinding()
{
    const ToolRun run = runTool({QStringLiteral("--cafile"), m_authority.caFile(), QStringLiteral("--find"),
                                 QStringLiteral("ann@find.test")},
                                {});
    QCOMPARE(run.exitCode, 0);
    const QString port = QString::number(m_server.port());
    // Skipping empty parts drops the piece after the final newline; otherwise lines.last() would
    // be an empty string instead of the finding.
    const QStringList lines = QString::fromUtf8(run.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The steps are looked for anywhere in the output, so other steps may stand between them. A
    // failure prints the whole output.
    QVERIFY2(lines.contains(QStringLiteral("lookup: provider list: find.test is not in it")), run.out);
    QVERIFY2(
        lines.contains(QStringLiteral("lookup: DNS: SRV _pop3s._tcp.find.test: pop.find.test:%1 (priority 0, "
                                      "weight 1)")
                           .arg(port)),
        run.out);
    QVERIFY2(lines.contains(QStringLiteral("lookup: trying pop3s://pop.find.test:%1: works").arg(port)),
             run.out);
    // The finding itself has to be the last line, after all the lookup steps.
    QCOMPARE(lines.last(), QStringLiteral("Found: pop3s://pop.find.test:%1 (by DNS)").arg(port));
    QVERIFY(run.err.isEmpty());
}

void TestPop3ToolFind::nothingFound()
{
    // Without the test's authority the server's certificate checks against
    // nothing: found, refused, and said so.
    const ToolRun run = runTool({QStringLiteral("--find"), QStringLiteral("ann@find.test")}, {});
    // A lookup that ends without a usable server gives 1, apart from the 2 that the usage rows
    // expect.
    QCOMPARE(run.exitCode, 1);
    const QStringList lines = QString::fromUtf8(run.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(
        lines.last(),
        QStringLiteral("No POP3 server found for find.test: DNS, autoconfiguration and pop/mail names tried; "
                       "please type the server address. Refused, as its certificate does not check against "
                       "the system's authorities: pop3s://pop.find.test:%1.")
            .arg(m_server.port()));
}

void TestPop3ToolFind::usage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("no address") << QStringList{QStringLiteral("--find")} << 2;
    QTest::newRow("with a user") << QStringList{QStringLiteral("--find"), QStringLiteral("ann@find.test"),
                                                QStringLiteral("ann")}
                                 << 2;
    QTest::newRow("with --stls") << QStringList{QStringLiteral("--stls"), QStringLiteral("--find"),
                                                QStringLiteral("ann@find.test")}
                                 << 2;
    // The arguments are well formed here, but an authority file that cannot be read also counts as
    // 2, not as a lookup that found nothing.
    QTest::newRow("unreadable authorities")
        << QStringList{QStringLiteral("--cafile"), QStringLiteral("/nonexistent.pem"),
                       QStringLiteral("--find"), QStringLiteral("ann@find.test")}
        << 2;
}

void TestPop3ToolFind::usage()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    const ToolRun run = runTool(arguments, {});
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY(!run.out.contains("Found:"));
}

POSTLARK_TEST_MAIN_IN_PRIVATE_NETWORK(QCoreApplication, TestPop3ToolFind)
#include "tst_pop3toolfind.moc"
