// The texts that tell how a check went, within the room their windows give
// them, and the reason a failed status query gives.
#include "app/checkreport.h"
#include "pop3testclient.h"
#include "scriptedpop3server.h"
#include "watch/failurereason.h"

#include <QtTest/QtTest>

// Checks the wording and the length of the messages a mail check leaves behind, in tray hint and
// box form, and the reason derived from a failed exchange. The table-driven slots each have a
// partner ending in _data, which Qt Test runs first and whose rows it then feeds to the slot one
// by one. Expected texts are mostly put together from the same pieces the code under test joins,
// so a changed prefix or limit shows up as a failed comparison. The last slot goes further and
// takes its reason from a real client talking to a scripted server.
class TestReportTexts : public QObject
{
    Q_OBJECT

private slots:
    void nothingNew_data();
    void nothingNew();
    void failedTexts();
    void failureReason_data();
    void failureReason();
    void clientReasonAfterARefusedCapa();
};

void TestReportTexts::nothingNew_data()
{
    QTest::addColumn<QString>("userId");
    QTest::addColumn<int>("msgCount");
    QTest::addColumn<QString>("text");

    // NothingNew() is handed only "There are [ " and " ] mails waiting for you", so the word "Old"
    // has to be put in by the function itself. With its line break this tail is 43 characters
    // long.
    const QString oldThree = QStringLiteral("\r\nThere are [ 3 ] Old mails waiting for you");
    const QString id34 = QString(34, QLatin1Char('u'));
    const QString id60 = QString(60, QLatin1Char('v'));
    // 19 + 34 + 3 + 43 makes 99 characters, just under the 100 a box may hold, so the ID stays
    // whole.
    QTest::newRow("fits") << id34 << 3 << QStringLiteral("No new mails for : ") + id34 + "..." + oldThree;
    // 19 + 3 + 43 leave 35 characters for the user ID.
    QTest::newRow("long ID, old mails")
        << id60 << 3 << QStringLiteral("No new mails for : ") + id60.left(35) + "..." + oldThree;
    // With a count of 0 the second line is dropped and its 43 characters go back to the user ID:
    // 19 + 60 + 3 is 82, so the ID that was cut to 35 above now fits.
    QTest::newRow("long ID, no mail") << id60 << 0 << QStringLiteral("No new mails for : ") + id60 + "...";
    QTest::newRow("very long ID, no mail")
        << QString(200, QLatin1Char('w')) << 0
        << QStringLiteral("No new mails for : ") + QString(78, QLatin1Char('w')) + "...";
    // A character outside the basic plane at the cut is kept whole or left out.
    const QString astral = QString(34, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x98\x80") + "tail";
    // The pair takes up units 35 and 36, and the room ends after 35. Cutting there would leave
    // half a surrogate pair, so the ID stops at 34 and the text is one short of the limit.
    QTest::newRow("cut at a pair") << astral << 3
                                   << QStringLiteral("No new mails for : ") + astral.left(34) + "..." +
                                          oldThree;
}

void TestReportTexts::nothingNew()
{
    QFETCH(QString, userId);
    QFETCH(int, msgCount);
    QFETCH(QString, text);
    // The count goes between the two pieces. The limit is checked separately below, so a row whose
    // expected text was itself written too long would still fail.
    const QString built = CheckReport::NothingNew(userId, msgCount, QStringLiteral("There are [ "),
                                                  QStringLiteral(" ] mails waiting for you"));
    QCOMPARE(built, text);
    QVERIFY(built.size() <= CheckReport::MaxBoxText);
}

void TestReportTexts::failedTexts()
{
    const QString reason = QStringLiteral("the server refused the login");
    QCOMPARE(CheckReport::FailedHint(reason), QStringLiteral("Mail check failed : ") + reason);
    const QString longReason = QString(90, QLatin1Char('h'));
    const QString hint = CheckReport::FailedHint(longReason);
    // The prefix is 20 characters, so 63 leaves room for 40 of the 90 letters and the three dots.
    QCOMPARE(hint.size(), 63);
    QVERIFY(hint.startsWith(QStringLiteral("Mail check failed : hhh")));
    QVERIFY(hint.endsWith(QStringLiteral("...")));
    // The same reason gets more room in a box: 20 + 90 would be 110, and the cut comes at 100.
    QCOMPARE(CheckReport::FailedBox(longReason).size(), 100);
    // A box gives the server's own words a line of their own, cut where the box ends.
    QCOMPARE(CheckReport::FailedBox(reason, QStringLiteral("-ERR [AUTH] Authentication failed.")),
             QStringLiteral("Mail check failed : the server refused the login\r\n-ERR [AUTH] Authentication "
                            "failed."));
    // Prefix, reason and line break take 26 + 28 + 2 = 56 characters, which leaves 44 for a server
    // line of 205. The cut falls on the server's words, and the reason before them stays complete.
    const QString box = CheckReport::PassFailedBox(reason, QStringLiteral("-ERR ") + QString(200, u'w'));
    QCOMPARE(box.size(), 100);
    QVERIFY(
        box.startsWith(QStringLiteral("Could not read new mail : the server refused the login\r\n-ERR www")));
}

void TestReportTexts::failureReason_data()
{
    QTest::addColumn<QString>("lastResponse");
    QTest::addColumn<QString>("errorMessage");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("endedByClient");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("serverWords");

    // The sources travel as plain ints, so the column, QFETCH and QCOMPARE need to know nothing
    // about the enum.
    const int refused = int(FailureReason::Source::ServerRefused);
    const int client = int(FailureReason::Source::ClientError);
    // The older error message must not win: as the client did not end the exchange itself, the
    // server's last "-ERR" is the reason. Not being logged in yet is what makes it "the login"
    // here and "the request" in the next row.
    QTest::newRow("login refused") << "-ERR [AUTH] Authentication failed."
                                   << "-ERR older" << false << false << false << refused
                                   << "the server refused the login"
                                   << "-ERR [AUTH] Authentication failed.";
    QTest::newRow("command refused") << "-ERR Error -1 in function STAT"
                                     << "" << false << false << true << refused
                                     << "the server refused the request"
                                     << "-ERR Error -1 in function STAT";
    // Neither an answer nor an error nor a closed line: what is left is a timeout. The next row
    // differs only in the closed flag.
    QTest::newRow("silence") << ""
                             << "" << false << false << true << int(FailureReason::Source::NoAnswer)
                             << "the server did not answer in time"
                             << "";
    QTest::newRow("line closed") << ""
                                 << "" << true << false << true << int(FailureReason::Source::Closed)
                                 << "the server closed the connection"
                                 << "";
    // A "+OK" as the last response of a failed query is no refusal, so its words are not passed on
    // as the server's.
    QTest::newRow("odd answer") << "+OK 5"
                                << "" << false << false << true << int(FailureReason::Source::OddAnswer)
                                << "the server sent an unexpected answer"
                                << "";
    // The client's own reasons, each in the user's words.
    const QList<std::pair<const char*, const char*>> clientReasons{
        {"-ERR Receive Timeout", "the server did not answer in time"},
        {"-ERR Disconneced unexpectedly", "the connection broke off"},
        {"-ERR Reply too long", "the server's answer was too long"},
        {"-ERR No host specified", "no server address is given"},
        {"-ERR Invalid character in user name", "the user ID holds a bad character"},
        {"-ERR Invalid character in password", "the password holds a bad character"},
        {"-ERR Invalid character in token", "the token holds a bad character"},
        {"-ERR The server offers no token login (SASL XOAUTH2 or OAUTHBEARER)",
         "the server offers no sign-in by token"},
        {"-ERR The token is sent only over an encrypted connection (STLS or TLS)",
         "the token needs an encrypted line"},
        {"-ERR AUTH: the server sent no challenge", "the server broke off the sign-in"},
        {"-ERR Can't connect to host '127.0.0.1:40000'", "the server could not be reached"},
        {"-ERR SetAddr: Cannot convert host address 'pop.example.org'", "the server's name was not found"},
        {"-ERR Error 10049 in function Connect\r\nCannot assign requested address", "the connection failed"},
        {"-ERR STAT command invalid now", "the connection failed"},
    };
    // Each row also sets the closed flag, so the client's own reason has to take precedence over
    // "the server closed the connection". The last two entries share the general text "the
    // connection failed". The client's message doubles as the row's name.
    for (const auto& [clientText, words] : clientReasons)
        QTest::newRow(clientText) << "" << clientText << true << true << true << client << words << "";
    // The client gave up after the server's refusal of another command: its
    // own reason is why.
    QTest::newRow("client ended it after a refusal")
        << "-ERR unknown command"
        << "-ERR The server offers no token login (SASL XOAUTH2 or OAUTHBEARER)" << false << true << false
        << client << "the server offers no sign-in by token"
        << "";
    // Raw bytes of the server's line are read for a person, and nothing in
    // them reaches the window as a control character.
    QTest::newRow("8-bit reply") << QString::fromLatin1("-ERR Zugriff verweigert f\xfcr ann\x07") << ""
                                 << false << false << false << refused << "the server refused the login"
                                 << "";
}

void TestReportTexts::failureReason()
{
    QFETCH(QString, lastResponse);
    QFETCH(QString, errorMessage);
    QFETCH(bool, closed);
    QFETCH(bool, endedByClient);
    QFETCH(bool, loggedIn);
    QFETCH(int, source);
    QFETCH(QString, text);
    QFETCH(QString, serverWords);
    const FailureReason reason =
        FailureReason::of(lastResponse, errorMessage, closed, endedByClient, loggedIn);
    QCOMPARE(int(reason.source()), source);
    QCOMPARE(reason.text(), text);
    // Whole in the tooltip, after either prefix.
    QCOMPARE(CheckReport::FailedHint(reason.text()), QStringLiteral("Mail check failed : ") + text);
    // This prefix is the longer one, 26 characters. The longest reason in the table, "the server
    // offers no sign-in by token", has 37, which makes exactly 63; a longer wording would risk
    // being cut in the tooltip.
    QCOMPARE(CheckReport::PassFailedHint(reason.text()), QStringLiteral("Could not read new mail : ") + text);
    // An empty expectation together with a refusal marks the 8-bit row, which is examined below.
    // Any new refused row must therefore name its server words, or it ends up in the checks meant
    // for that one.
    if (!serverWords.isEmpty() || source != int(FailureReason::Source::ServerRefused)) {
        QCOMPARE(reason.serverWords(), serverWords);
        return;
    }
    // The byte FC must have become "ü". Only the start is compared, which leaves open what takes
    // the place of the bell character at the end.
    QVERIFY2(reason.serverWords().startsWith(QStringLiteral("-ERR Zugriff verweigert für ann")),
             qPrintable(reason.serverWords()));
    // Carriage return and line feed belong to this category too, so the words must also come as a
    // single line.
    for (const QChar c : reason.serverWords())
        QVERIFY(c.category() != QChar::Other_Control);
}

// A server without CAPA answers it "-ERR"; a token login then cannot start,
// and the client says so: its reason is told, not the server's "-ERR".
void TestReportTexts::clientReasonAfterARefusedCapa()
{
    // Declared before the client, the server outlives it, since locals are destroyed in reverse
    // order.
    ScriptedPop3Server server;
    QVERIFY(server.listen());
    // No USER or AUTH stands between the refused CAPA and QUIT: the client is expected to give up
    // without sending any login.
    server.addScript(QStringLiteral("S: +OK ready\nC: CAPA\nS: -ERR unknown command\nC: QUIT\nS: +OK bye\n"));
    const auto pop = scriptedServerTestClient();
    pop->client.setHost(server.address());
    pop->client.setUserName(QStringLiteral("ann@example.org"));
    pop->client.setBearerToken(QStringLiteral("token"));
    QVERIFY(!pop->client.Stat());
    // Read before Quit(), because that is one more exchange on the same client, and its "+OK bye"
    // is not the answer the reason is about.
    const FailureReason reason = FailureReason::of(pop->client);
    QCOMPARE(int(reason.source()), int(FailureReason::Source::ClientError));
    QCOMPARE(reason.text(), QStringLiteral("the server offers no sign-in by token"));
    pop->client.Quit();
}

// The moc output is included below because the Q_OBJECT class lives in this source file; Qt Test
// finds the slots through it.
QTEST_MAIN(TestReportTexts)
#include "tst_reporttexts.moc"
