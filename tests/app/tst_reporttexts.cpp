// The texts that tell how a check went, within the room their windows give
// them, and the reason a failed status query gives.
#include "app/checkreport.h"
#include "pop3testclient.h"
#include "scriptedpop3server.h"
#include "watch/failurereason.h"

#include <QtTest/QtTest>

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

    const QString oldThree = QStringLiteral("\r\nThere are [ 3 ] Old mails waiting for you");
    const QString id34 = QString(34, QLatin1Char('u'));
    const QString id60 = QString(60, QLatin1Char('v'));
    QTest::newRow("fits") << id34 << 3 << QStringLiteral("No new mails for : ") + id34 + "..." + oldThree;
    // 19 + 3 + 43 leave 35 characters for the user ID.
    QTest::newRow("long ID, old mails")
        << id60 << 3 << QStringLiteral("No new mails for : ") + id60.left(35) + "..." + oldThree;
    QTest::newRow("long ID, no mail") << id60 << 0 << QStringLiteral("No new mails for : ") + id60 + "...";
    QTest::newRow("very long ID, no mail")
        << QString(200, QLatin1Char('w')) << 0
        << QStringLiteral("No new mails for : ") + QString(78, QLatin1Char('w')) + "...";
    // A character outside the basic plane at the cut is kept whole or left out.
    const QString astral = QString(34, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x98\x80") + "tail";
    QTest::newRow("cut at a pair") << astral << 3
                                   << QStringLiteral("No new mails for : ") + astral.left(34) + "..." +
                                          oldThree;
}

void TestReportTexts::nothingNew()
{
    QFETCH(QString, userId);
    QFETCH(int, msgCount);
    QFETCH(QString, text);
    const QString built = CheckReport::NothingNew(userId, msgCount, QStringLiteral("There are [ "),
                                                  QStringLiteral(" ] mails waiting for you"));
    QCOMPARE(built, text);
    QVERIFY(built.size() <= CheckReport::MaxBoxText);
}

void TestReportTexts::failedTexts()
{
    const QString reason = QStringLiteral("-ERR [AUTH] Authentication failed.");
    QCOMPARE(CheckReport::FailedHint(reason), QStringLiteral("Mail check failed : ") + reason);
    const QString longReason =
        QStringLiteral("-ERR Can't connect to host '") + QString(90, QLatin1Char('h')) + "'";
    const QString hint = CheckReport::FailedHint(longReason);
    QCOMPARE(hint.size(), 63);
    QVERIFY(hint.startsWith(QStringLiteral("Mail check failed : -ERR Can't connect")));
    QVERIFY(hint.endsWith(QStringLiteral("...")));
    QCOMPARE(CheckReport::FailedBox(longReason).size(), 100);
}

void TestReportTexts::failureReason_data()
{
    QTest::addColumn<QString>("lastResponse");
    QTest::addColumn<QString>("errorMessage");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("endedByClient");
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("text");

    QTest::newRow("server refused") << "-ERR [AUTH] Authentication failed."
                                    << "-ERR older" << false << false
                                    << int(FailureReason::Source::ServerRefused)
                                    << "-ERR [AUTH] Authentication failed.";
    QTest::newRow("client error") << ""
                                  << "-ERR No host specified" << true << true
                                  << int(FailureReason::Source::ClientError) << "-ERR No host specified";
    QTest::newRow("silence") << ""
                             << "" << false << false << int(FailureReason::Source::NoAnswer)
                             << "the server did not answer in time";
    QTest::newRow("line closed") << ""
                                 << "" << true << false << int(FailureReason::Source::Closed)
                                 << "the server closed the connection";
    QTest::newRow("odd answer") << "+OK 5"
                                << "" << false << false << int(FailureReason::Source::OddAnswer)
                                << "the server's answer was not understood";
    // The client gave up after the server's refusal of another command: its
    // own reason is why.
    QTest::newRow("client ended it after a refusal")
        << "-ERR unknown command"
        << "-ERR The server offers no token login (SASL XOAUTH2 or OAUTHBEARER)" << false << true
        << int(FailureReason::Source::ClientError)
        << "-ERR The server offers no token login (SASL XOAUTH2 or OAUTHBEARER)";
    // Raw bytes of the server's line are read for a person, and nothing in
    // them reaches the window as a control character.
    QTest::newRow("8-bit reply") << QString::fromLatin1("-ERR Zugriff verweigert f\xfcr ann\x07") << ""
                                 << false << false << int(FailureReason::Source::ServerRefused) << "";
}

void TestReportTexts::failureReason()
{
    QFETCH(QString, lastResponse);
    QFETCH(QString, errorMessage);
    QFETCH(bool, closed);
    QFETCH(bool, endedByClient);
    QFETCH(int, source);
    QFETCH(QString, text);
    const FailureReason reason = FailureReason::of(lastResponse, errorMessage, closed, endedByClient);
    QCOMPARE(int(reason.source()), source);
    if (!text.isEmpty()) {
        QCOMPARE(reason.text(), text);
        return;
    }
    QVERIFY2(reason.text().startsWith(QStringLiteral("-ERR Zugriff verweigert für ann")),
             qPrintable(reason.text()));
    for (const QChar c : reason.text())
        QVERIFY(c.category() != QChar::Other_Control);
}

// A server without CAPA answers it "-ERR"; a token login then cannot start,
// and the client says so: its reason is told, not the server's "-ERR".
void TestReportTexts::clientReasonAfterARefusedCapa()
{
    ScriptedPop3Server server;
    QVERIFY(server.listen());
    server.addScript(QStringLiteral("S: +OK ready\nC: CAPA\nS: -ERR unknown command\nC: QUIT\nS: +OK bye\n"));
    const auto pop = scriptedServerTestClient();
    pop->client.setHost(server.address());
    pop->client.setUserName(QStringLiteral("ann@example.org"));
    pop->client.setBearerToken(QStringLiteral("token"));
    QVERIFY(!pop->client.Stat());
    const FailureReason reason = FailureReason::of(pop->client);
    QCOMPARE(int(reason.source()), int(FailureReason::Source::ClientError));
    QCOMPARE(reason.text(),
             QStringLiteral("-ERR The server offers no token login (SASL XOAUTH2 or OAUTHBEARER)"));
    pop->client.Quit();
}

QTEST_MAIN(TestReportTexts)
#include "tst_reporttexts.moc"
