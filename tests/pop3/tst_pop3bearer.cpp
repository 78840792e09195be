// The token login of TPop3Client against the scripted server: the mechanism
// taken from CAPA, the exact AUTH lines, a refused token, and a trace that
// never shows the token.

#include "pop3/bearerlogin.h"
#include "pop3/pop3client.h"
#include "pop3testclient.h"
#include "scriptedpop3server.h"

#include <QtTest/QTest>
#include <memory>

namespace {

// The scripts below hold this token in encoded form inside their AUTH lines, so a new value here
// needs new lines there.
const char token[] = "tok-123";

} // namespace

class TestPop3Bearer : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void chooseMechanism_data();
    void chooseMechanism();
    void tokenTravelsEncryptedOrLocal_data();
    void tokenTravelsEncryptedOrLocal();
    void traceMasksTheResponse_data();
    void traceMasksTheResponse();
    void login_data();
    void login();
    void noTokenLoginOffered_data();
    void noTokenLoginOffered();
    void tokenWithLineBreakIsNeverSent();

private:
    std::unique_ptr<Pop3TestClient> m_pop;
    std::unique_ptr<ScriptedPop3Server> m_server;
};

// Runs before every row, so each row gets a new client and a server without connections or
// scripts. The server has to listen before its address can be given to the client.
void TestPop3Bearer::init()
{
    m_pop = scriptedServerTestClient();
    m_pop->client.setUserName(QStringLiteral("ann"));
    m_pop->client.setBearerToken(QLatin1String(token));
    m_server = std::make_unique<ScriptedPop3Server>();
    QVERIFY(m_server->listen());
    m_pop->client.setHost(m_server->address());
}

void TestPop3Bearer::cleanup()
{
    // The client goes before the server, so it doesn't outlive the peer it is connected to.
    m_pop.reset();
    m_server.reset();
}

void TestPop3Bearer::chooseMechanism_data()
{
    QTest::addColumn<QStringList>("capabilities");
    QTest::addColumn<QString>("mechanism");

    // XOAUTH2 wins when both are offered, whatever their order in the SASL line; the next row has
    // them the other way round.
    QTest::newRow("both") << QStringList{"TOP", "SASL PLAIN XOAUTH2 OAUTHBEARER", "USER"} << "XOAUTH2";
    QTest::newRow("both, bearer first") << QStringList{"SASL OAUTHBEARER XOAUTH2"} << "XOAUTH2";
    QTest::newRow("bearer only") << QStringList{"SASL PLAIN OAUTHBEARER"} << "OAUTHBEARER";
    QTest::newRow("lower case") << QStringList{"sasl plain xoauth2"} << "XOAUTH2";
    QTest::newRow("password only") << QStringList{"SASL PLAIN LOGIN", "USER"} << "";
    // A mechanism counts as offered when it stands in the SASL line. XOAUTH2 as a capability of
    // its own is no offer.
    QTest::newRow("no SASL line") << QStringList{"TOP", "USER", "XOAUTH2"} << "";
    // Names are compared as whole words. A search for a part of the text would find both
    // mechanisms here.
    QTest::newRow("name inside a word") << QStringList{"SASL XOAUTH2X NOTOAUTHBEARER"} << "";
    QTest::newRow("no capabilities") << QStringList{} << "";
}

void TestPop3Bearer::chooseMechanism()
{
    QFETCH(QStringList, capabilities);
    // QTEST compares with the named column of the current row, so "mechanism" needs no QFETCH. An
    // empty name stands for no usable mechanism.
    QTEST(BearerLogin::name(BearerLogin::choose(capabilities)), "mechanism");
}

void TestPop3Bearer::tokenTravelsEncryptedOrLocal_data()
{
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<QString>("peer");
    QTest::addColumn<bool>("sent");
    QTest::newRow("encrypted, far") << true << "192.0.2.10" << true;
    QTest::newRow("plain, far") << false << "192.0.2.10" << false;
    QTest::newRow("plain, far IPv6") << false << "2001:db8::1" << false;
    QTest::newRow("plain, this machine") << false << "127.0.0.1" << true;
    QTest::newRow("plain, this machine's other address") << false << "127.0.0.2" << true;
    QTest::newRow("plain, this machine IPv6") << false << "::1" << true;
    // A plain connection whose peer isn't known counts as a far one, so the token stays here.
    QTest::newRow("plain, no peer") << false << "" << false;
}

void TestPop3Bearer::tokenTravelsEncryptedOrLocal()
{
    QFETCH(bool, encrypted);
    QFETCH(QString, peer);
    QFETCH(bool, sent);
    QCOMPARE(BearerLogin::mayTravel(encrypted, QHostAddress(peer)), sent);
}

void TestPop3Bearer::traceMasksTheResponse_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("trace");

    // Whatever follows the mechanism name is replaced by four asterisks whatever its length, while
    // the command and the name keep the case they were given in.
    QTest::newRow("xoauth2") << "AUTH XOAUTH2 dXNlcj1hbm4BYXV0aD1CZWFyZXIgdG9rLTEyMwEB"
                             << "> AUTH XOAUTH2 ****";
    QTest::newRow("lower case") << "auth oauthbearer bixhPWFubiwB"
                                << "> auth oauthbearer ****";
    // With no response in the line there is nothing to mask. Asterisks here would make the trace
    // claim that something was sent.
    QTest::newRow("no initial response") << "AUTH XOAUTH2"
                                         << "> AUTH XOAUTH2";
    QTest::newRow("list of mechanisms") << "AUTH"
                                        << "> AUTH";
}

void TestPop3Bearer::traceMasksTheResponse()
{
    QFETCH(QString, line);
    QTEST(TPop3Client::TraceOfCommand(line), "trace");
}

void TestPop3Bearer::login_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QString>("lastTrace");

    // "S:" lines are sent by the server and "C:" lines are what it expects to receive. Since both
    // mechanisms are offered here, the rows built on this script expect AUTH XOAUTH2.
    const QString capaBoth = QStringLiteral("S: +OK ready\nC: CAPA\nS: +OK\nS: TOP\nS: SASL PLAIN XOAUTH2 "
                                            "OAUTHBEARER\nS: USER\nS: .\n");
    const QString capaBearer = QStringLiteral("S: +OK ready\nC: CAPA\nS: +OK\nS: SASL OAUTHBEARER\nS: .\n");
    const QString stat = QStringLiteral("C: STAT\nS: +OK 2 300\n");

    QTest::newRow("xoauth2 with initial response")
        << "ann" << token
        << capaBoth + "C: AUTH XOAUTH2 dXNlcj1hbm4BYXV0aD1CZWFyZXIgdG9rLTEyMwEB\nS: +OK Logged in.\n" + stat
        << true << "< +OK 2 300";
    QTest::newRow("oauthbearer when only it is offered")
        << "ann" << token
        << capaBearer + "C: AUTH OAUTHBEARER bixhPWFubiwBYXV0aD1CZWFyZXIgdG9rLTEyMwEB\nS: +OK Logged in.\n" +
               stat
        << true << "< +OK 2 300";
    // In the OAUTHBEARER response a comma ends the user name and "=" starts an escape, so "a=b,c"
    // has to travel as "a=3Db=2Cc".
    QTest::newRow("oauthbearer escapes the user name")
        << "a=b,c" << token
        << capaBearer + "C: AUTH OAUTHBEARER bixhPWE9M0RiPTJDYywBYXV0aD1CZWFyZXIgdG9rLTEyMwEB\nS: +OK\n" +
               stat
        << true << "< +OK 2 300";
    // A token as long as the large providers' does not fit the 255 octets
    // of an AUTH command: the response follows the empty challenge.
    QTest::newRow("long token after the challenge")
        << "ann" << QString(300, QLatin1Char('L'))
        << capaBoth +
               "C: AUTH XOAUTH2\nS: + \nC: dXNlcj1hbm4BYXV0aD1CZWFyZXIgTExMTExM*\nS: +OK Logged in.\n" + stat
        << true << "< +OK 2 300";
    // After a refused token the server first sends a challenge with the details and waits. Its
    // final -ERR comes once the client has answered, so a client that stopped at the challenge
    // would hang or leave the reply unread.
    QTest::newRow("xoauth2 refused: the challenge is answered with an empty line")
        << "ann" << token
        << capaBoth + "C: AUTH XOAUTH2 *\nS: + eyJzdGF0dXMiOiI0MDEifQ==\nC: \nS: -ERR [AUTH] Authentication "
                      "failed.\n"
        << false << "< -ERR [AUTH] Authentication failed.";
    QTest::newRow("oauthbearer refused: the challenge is answered with 0x01")
        << "ann" << token
        << capaBearer +
               "C: AUTH OAUTHBEARER *\nS: + eyJzdGF0dXMiOiI0MDEifQ==\nC: AQ==\nS: -ERR [AUTH] failed\n"
        << false << "< -ERR [AUTH] failed";
    // Here -ERR comes at once, without a challenge, so the client must not send the extra answer
    // of the rows above.
    QTest::newRow("mechanism refused outright")
        << "ann" << token << capaBoth + "C: AUTH XOAUTH2 *\nS: -ERR Unsupported authentication mechanism.\n"
        << false << "< -ERR Unsupported authentication mechanism.";
    // +OK in place of the challenge is no login, since the token has not been sent yet. The last
    // trace line has no "< " because the client words this error itself.
    QTest::newRow("no challenge for a long token")
        << "ann" << QString(300, QLatin1Char('L')) << capaBoth + "C: AUTH XOAUTH2\nS: +OK what\n"
        << false << "-ERR AUTH: the server sent no challenge";
}

void TestPop3Bearer::login()
{
    QFETCH(QString, user);
    QFETCH(QString, token);
    QFETCH(QString, script);
    QFETCH(bool, loggedIn);
    // The script has to be in place before Stat(), which connects and logs in by itself when the
    // client is disconnected.
    m_server->addScript(script);
    m_pop->client.setUserName(user);
    m_pop->client.setBearerToken(token);
    QCOMPARE(m_pop->client.Stat(), loggedIn);
    QCOMPARE(m_pop->client.ProtocolState(), loggedIn ? pop3Transaction : pop3WaitingUser);
    QTEST(m_pop->trace.last(), "lastTrace");
    // The server handles its last lines in the event loop, perhaps after Stat() has returned, so
    // the end of the script is waited for before the errors are read.
    QTRY_VERIFY(m_server->scriptsDone());
    QVERIFY2(m_server->errors().isEmpty(), qPrintable(m_server->errors().join(QLatin1Char('\n'))));
    // A search for the token itself would miss its encoded form, so the start of the encoded
    // response is looked for too. The check for PASS makes sure that the client did not turn to a
    // password login.
    const QString encoded = BearerLogin::initialResponse(BearerLogin::Mechanism::XOAuth2, user, token);
    for (const QString& text : std::as_const(m_pop->trace)) {
        QVERIFY2(!text.contains(token), qPrintable(text));
        QVERIFY2(!text.contains(encoded.left(40)), qPrintable(text));
        QVERIFY2(!text.contains(QLatin1String("PASS")), qPrintable(text));
    }
}

void TestPop3Bearer::noTokenLoginOffered_data()
{
    QTest::addColumn<QString>("script");

    QTest::newRow("password mechanisms only")
        << "S: +OK ready\nC: CAPA\nS: +OK\nS: SASL PLAIN\nS: USER\nS: .\n";
    QTest::newRow("no SASL line") << "S: +OK ready\nC: CAPA\nS: +OK\nS: USER\nS: .\n";
    QTest::newRow("no CAPA") << "S: +OK ready\nC: CAPA\nS: -ERR unknown command\n";
}

void TestPop3Bearer::noTokenLoginOffered()
{
    QFETCH(QString, script);
    m_server->addScript(script);
    // The login ends after CAPA. There is no falling back to USER and PASS, because what the
    // client holds is a token and not a password.
    QVERIFY(!m_pop->client.Stat());
    QCOMPARE(m_pop->client.ErrorMessage(),
             QStringLiteral("-ERR The server offers no token login (SASL XOAUTH2 or OAUTHBEARER)"));
    QCOMPARE(m_pop->trace.last(), m_pop->client.ErrorMessage());
    QTRY_VERIFY(m_server->scriptsDone());
    // Neither AUTH nor USER/PASS went out after CAPA.
    QVERIFY2(m_server->errors().isEmpty(), qPrintable(m_server->errors().join(QLatin1Char('\n'))));
}

void TestPop3Bearer::tokenWithLineBreakIsNeverSent()
{
    m_server->addScript(QStringLiteral("S: +OK ready\nC: CAPA\nS: +OK\nS: SASL XOAUTH2\nS: .\n"));
    // A line break in a token could end the command line early and bring in a command of its own,
    // here DELE 1. The client refuses the token after CAPA, and the script accordingly expects no
    // AUTH line.
    m_pop->client.setBearerToken(QStringLiteral("tok\r\nDELE 1"));
    QVERIFY(!m_pop->client.Stat());
    QCOMPARE(m_pop->client.ErrorMessage(), QStringLiteral("-ERR Invalid character in token"));
    QTRY_VERIFY(m_server->scriptsDone());
    QVERIFY2(m_server->errors().isEmpty(), qPrintable(m_server->errors().join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestPop3Bearer)
#include "tst_pop3bearer.moc"
