// The token login against a real Dovecot whose oauth2 passdb checks every
// access token at the introspection endpoint of our own authorization server:
// TPop3Client and postlark-pop3 --bearer-token-file.

#include "dovecotfixture.h"
#include "oauthtestserver.h"
#include "pop3/pop3client.h"
#include "pop3testclient.h"
#include "toolrun.h"

#include <QTemporaryDir>
#include <QtTest/QTest>
#include <memory>

// Logs in with OAuth access tokens instead of passwords, through TPop3Client and through the tool,
// against one Dovecot that checks them with the test's own authorization server. That server has
// to listen first, because its introspection address goes into Dovecot's set-up before Dovecot
// starts. One mail is delivered at the start and not deleted by any test, so a login that works
// sees exactly one message. Each row takes a token of its own, and expiring tokens in one row
// leaves the next unharmed.
class TestPop3OAuthDovecot : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void tokenLogin_data();
    void tokenLogin();
    void refusedToken_data();
    void refusedToken();
    void toolWithTokenFile_data();
    void toolWithTokenFile();

private:
    QString plainHost() const { return QStringLiteral("127.0.0.1:%1").arg(m_dovecot.port()); }
    QString tlsHost() const { return QStringLiteral("pop3s://127.0.0.1:%1").arg(m_dovecot.tlsPort()); }

    // Declared before m_dovecot and so destroyed after it: Dovecot doesn't outlive the server it
    // asks about tokens.
    OAuthTestServer m_authorization;
    DovecotFixture m_dovecot;
    std::unique_ptr<Pop3TestClient> m_pop;
};

void TestPop3OAuthDovecot::initTestCase()
{
    QVERIFY(m_authorization.listen());
    m_dovecot.addUser(QStringLiteral("tester"), QStringLiteral("unused password"));
    // A real second account, so that its token is refused for belonging to someone else and not
    // for naming an unknown user.
    m_dovecot.addUser(QStringLiteral("other"), QStringLiteral("other password"));
    m_dovecot.setOAuth2Introspection(m_authorization.introspectionUrl().toString());
    POSTLARK_START_DOVECOT(m_dovecot);
    QVERIFY(!m_dovecot.addMail(QStringLiteral("tester"), "Subject: by token\n\nHello.\n").isEmpty());
}

void TestPop3OAuthDovecot::init()
{
    m_pop = dovecotTestClient();
    m_pop->client.setCaFile(m_dovecot.caFile());
    // Every client of this class logs in as tester; the rows differ only in the token, the address
    // and the outcome.
    m_pop->client.setUserName(QStringLiteral("tester"));
}

void TestPop3OAuthDovecot::cleanup()
{
    m_pop.reset();
}

void TestPop3OAuthDovecot::tokenLogin_data()
{
    QTest::addColumn<bool>("tls");
    QTest::newRow("plain") << false;
    QTest::newRow("implicit tls") << true;
}

void TestPop3OAuthDovecot::tokenLogin()
{
    QFETCH(bool, tls);
    const QString token = m_authorization.issueAccessToken(QStringLiteral("tester"));
    // The counter runs on over all rows, so only its growth shows that Dovecot asked about this
    // token.
    const int introspections = m_authorization.introspections();
    m_pop->client.setHost(tls ? tlsHost() : plainHost());
    m_pop->client.setBearerToken(token);

    QVERIFY2(m_pop->client.Stat(), qPrintable(m_pop->traceText() + m_dovecot.logText()));
    QCOMPARE(m_pop->client.MsgCount(), 1);
    QVERIFY(m_pop->client.Quit());
    // The capability list is still there after Quit.
    QVERIFY(m_pop->client.HasCapability(QStringLiteral("SASL")));
    QVERIFY(m_pop->trace.contains(QStringLiteral("> AUTH XOAUTH2 ****")));
    QVERIFY(m_pop->trace.contains(QStringLiteral("< +OK Logged in.")));
    QVERIFY(m_authorization.introspections() > introspections);
    // The token must stay out of every trace line, and no PASS may appear, since a login by token
    // must not fall back to a password.
    for (const QString& text : std::as_const(m_pop->trace))
        QVERIFY2(!text.contains(token) && !text.contains(QLatin1String("PASS")), qPrintable(text));
}

void TestPop3OAuthDovecot::refusedToken_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("expired") << "expired";
    QTest::newRow("never issued") << "unknown";
    QTest::newRow("another account's") << "other";
}

void TestPop3OAuthDovecot::refusedToken()
{
    QFETCH(QString, kind);
    QString token;
    if (kind == QLatin1String("expired")) {
        token = m_authorization.issueAccessToken(QStringLiteral("tester"));
        // Issued first and expired afterwards, so the server once knew this token, unlike the one
        // of the "never issued" row.
        m_authorization.expireAccessTokens();
    } else if (kind == QLatin1String("other")) {
        // A valid token, but for an account other than the tester the client names.
        token = m_authorization.issueAccessToken(QStringLiteral("other"));
    } else {
        token = QStringLiteral("access-never-issued");
    }
    m_pop->client.setHost(plainHost());
    m_pop->client.setBearerToken(token);
    QVERIFY(!m_pop->client.Stat());
    QCOMPARE(m_pop->client.LastResponse(), QStringLiteral("-ERR [AUTH] Authentication failed."));
    // AUTH replaces USER and PASS, so after a refusal the client is back at the start of the
    // login, not at pop3WaitingPass. The connection stays open and Quit still works.
    QCOMPARE(m_pop->client.ProtocolState(), pop3WaitingUser);
    QCOMPARE(m_pop->client.MsgCount(), 0);
    QVERIFY(m_pop->client.Quit());
}

void TestPop3OAuthDovecot::toolWithTokenFile_data()
{
    QTest::addColumn<bool>("valid");
    QTest::newRow("valid token") << true;
    QTest::newRow("expired token") << false;
}

void TestPop3OAuthDovecot::toolWithTokenFile()
{
    QFETCH(bool, valid);
    const QString token = m_authorization.issueAccessToken(QStringLiteral("tester"));
    if (!valid)
        m_authorization.expireAccessTokens();
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("token")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file ends with a newline, so the valid row also covers a token that is followed by one.
    file.write(token.toLatin1() + '\n');
    // Closing writes out what QFile still buffers; the tool would otherwise find an incomplete
    // file.
    file.close();

    // Nothing on standard input: the tool must not wait for a password.
    const ToolRun run = runTool({"--timeout", "10", "--cafile", m_dovecot.caFile(), "--bearer-token-file",
                                 file.fileName(), plainHost(), "tester"},
                                {});
    QCOMPARE(run.exitCode, valid ? 0 : 1);
    // Expected in both rows, because the token is sent before the server can refuse it.
    QVERIFY2(run.out.contains("> AUTH XOAUTH2 ****\n"), run.out.constData());
    // A refused login still prints its stat line, with count 0. The blank after the number rules
    // out longer counts.
    QVERIFY(run.out.contains(valid ? "\nstat: true count=1 " : "\nstat: false count=0 "));
    QVERIFY(!run.out.contains(token.toLatin1()));
    QVERIFY(!run.out.contains("PASS"));
}

QTEST_MAIN(TestPop3OAuthDovecot)
#include "tst_pop3oauthdovecot.moc"
