// The mail check: the count, the tooltip and blinking, the question before
// several pop-ups, "&Check Now", failed checks, and one exchange at a time.
#include "appfixture.h"
#include "watch/mailboxwatch.h"

#include "app/popmenu.h"
#include "app/start.h"
#include "app/startup.h"
#include "platform/application.h"
#include "platform/guiapplication.h"
#include "pop3/pop3client.h"
#include "settings/form1.h"
#include "summary/summary.h"
#include "tray/trayicon.h"
#include "watch/mailboxexchange.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <QtTest/QtTest>
#include <stdexcept>

// Runs the program through AppFixture, with a POP3 server that can be scripted and with dialogs, a
// beeper and a tray area that record, and checks what a mail check changes and what the user sees
// or hears. A test logs in, alters the mailbox or the server, then starts a check with Timer1Timer
// (the periodic tick), CheckNow1Click or GetAndDisplayMessages. Results are read from the tray
// hint, the recorded boxes, the beeps, the summary and NextToPop, the number of the first mail not
// yet announced. Several tests start from announceThree, which leaves three known mails and
// emptied records.
class TestCheckCycle : public QObject
{
    Q_OBJECT

private slots:
    void tooltipFollowsTheCount_data();
    void tooltipFollowsTheCount();
    void unchangedCountAnnouncesNothing();
    void moreMailsAskFirst_data();
    void moreMailsAskFirst();
    void answerNoListsSilently();
    void shrunkMailboxAnnouncesAgain();
    void failedCheckKeepsWhatWasKnown();
    void refusedLoginDuringCheckIsTold();
    void periodicFailureGoesToTheTooltip_data();
    void periodicFailureGoesToTheTooltip();
    void sameBoxNeverTwiceAtATime();
    void checkNowWithPopUpsOff();
    void checkNowNothingNew_data();
    void checkNowNothingNew();
    void checkNowWhileDisabled();
    void exceptionGoesToTheTooltip();
    void oneExchangeAtATime();
    void heldChecksAndForgottenMails();

private:
    // Logs in with three mails, all announced (popped up, answering Yes).
    static void announceThree(AppFixture& f);
};

// Three announced mails leave NextToPop at 4, one past the last, and three rows in the summary.
// The login itself asks and pops up, so its boxes, questions and beeps are cleared at the end; a
// caller can then compare them with what its own check adds.
void TestCheckCycle::announceThree(AppFixture& f)
{
    f.create();
    QVERIFY(f.loginToMailbox(AppFixture::mails(3)));
    QCOMPARE(f.start().watch().NextToPop(), 4);
    QCOMPARE(f.summary().RowCount(), 3);
    f.dialogs.messages.clear();
    f.dialogs.questions.clear();
    f.beeper.beeps = 0;
}

// The wording has three forms, and one row stands for each: no number at all for 0, the singular
// for 1 and the plural for 3.
void TestCheckCycle::tooltipFollowsTheCount_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("hint");
    QTest::newRow("none") << 0 << "No mails waiting";
    QTest::newRow("one") << 1 << "There is [ 1 ] mail waiting for you";
    QTest::newRow("three") << 3 << "There are [ 3 ] mails waiting for you";
}

void TestCheckCycle::tooltipFollowsTheCount()
{
    QFETCH(int, count);
    QFETCH(QString, hint);
    AppFixture f;
    f.create();
    // With pop-ups off the login shows no box, so the messages must stay empty even for three
    // mails, while the sound still comes.
    f.form1().PopUpChkBox->setChecked(false);
    QVERIFY(f.loginToMailbox(AppFixture::mails(count)));
    TStart& start = f.start();
    QCOMPARE(start.Tray->Hint(), hint);
    // Hint() is what the icon was given and shownTip what reached the tray area; comparing both
    // catches a hint that is set but not passed on.
    QCOMPARE(f.area.shownTip, hint);
    QCOMPARE(start.watch().MailCount(), count);
    // Timer2 does the blinking, so it runs only when mail is waiting: stopped for 0, active for 1
    // and 3.
    QCOMPARE(start.Timer2->isActive(), count > 0);
    QCOMPARE(start.NewMailFound, count > 0);
    // One beep for each mail, not one for the whole batch: three mails give three beeps.
    QCOMPARE(f.beeper.beeps, count);
    QVERIFY(f.dialogs.messages.isEmpty());
}

void TestCheckCycle::unchangedCountAnnouncesNothing()
{
    AppFixture f;
    announceThree(f);
    TStart& start = f.start();
    // Three mails known and three found. This check meets the same mails, the next one a mailbox
    // with other content but the same count.
    start.Timer1Timer();
    // One mail removed and another arrived counts as unchanged.
    f.server.setMessages(AppFixture::mails(3, 2));
    start.Timer1Timer();
    QVERIFY(f.dialogs.messages.isEmpty());
    QVERIFY(f.dialogs.questions.isEmpty());
    QCOMPARE(f.beeper.beeps, 0);
    QCOMPARE(start.Tray->Hint(), QStringLiteral("There are [ 3 ] mails waiting for you"));
    QCOMPARE(start.watch().NextToPop(), 4);
    // A login that finds mail sets this flag, as tooltipFollowsTheCount checks, so false here
    // shows that a check without new mail clears it.
    QVERIFY(!start.NewMailFound);
    QVERIFY(start.Timer1->isActive());
}

// Starting from three known mails, a total of 5 makes two new ones and brings one question, which
// names the 2 new mails and not the 5 waiting. A total of 4 makes a single new mail, which pops up
// unasked, hence the empty list.
void TestCheckCycle::moreMailsAskFirst_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<QStringList>("questions");
    QTest::newRow("3 to 5") << 5
                            << QStringList{QStringLiteral("There are [ 2 ] mails waiting for POP UP \r\n"
                                                          " Do you want all mails to pop up ?")};
    QTest::newRow("3 to 4") << 4 << QStringList();
}

void TestCheckCycle::moreMailsAskFirst()
{
    QFETCH(int, total);
    QFETCH(QStringList, questions);
    AppFixture f;
    announceThree(f);
    f.server.setMessages(AppFixture::mails(total));
    f.start().Timer1Timer();
    QCOMPARE(f.dialogs.questions, questions);
    // Only mails past the third are new. For a total of 5 that means 2 boxes and 2 beeps,
    // NextToPop going from 4 to 6, and 5 summary rows, because the new mails join the three
    // already listed.
    QCOMPARE(f.dialogs.messages.size(), total - 3);
    QCOMPARE(f.beeper.beeps, total - 3);
    QCOMPARE(f.start().watch().NextToPop(), total + 1);
    QCOMPARE(f.summary().RowCount(), total);
    QVERIFY(f.start().NewMailFound);
}

void TestCheckCycle::answerNoListsSilently()
{
    AppFixture f;
    announceThree(f);
    TForm1& options = f.form1();
    // Queues No for the one question that two new mails bring.
    f.dialogs.confirmAnswers = {false};
    f.server.setMessages(AppFixture::mails(5));
    f.start().Timer1Timer();
    QCOMPARE(f.dialogs.questions.size(), 1);
    QVERIFY(f.dialogs.messages.isEmpty());
    QCOMPARE(f.beeper.beeps, 0);
    QCOMPARE(f.summary().RowCount(), 5);
    // 6 and not 4: mails passed over with No count as announced, otherwise the next check would
    // ask about the same two again.
    QCOMPARE(f.start().watch().NextToPop(), 6);
    QCOMPARE(f.start().Tray->Hint(), QStringLiteral("There are [ 5 ] mails waiting for you"));
    // The No holds for this batch alone. Pop-ups, sound and asking must stay switched on for mail
    // that comes later.
    QVERIFY(options.PopUpChkBox->isChecked());
    QVERIFY(options.Sound->isChecked());
    QVERIFY(options.ask->isChecked());
}

void TestCheckCycle::shrunkMailboxAnnouncesAgain()
{
    AppFixture f;
    f.create();
    QVERIFY(f.loginToMailbox(AppFixture::mails(5)));
    f.dialogs.messages.clear();
    f.dialogs.questions.clear();
    // Five mails known, four found: a lower count makes the watch start over from the first mail.
    // All 4 are asked about and popped up again, and NextToPop drops from 6 to 5.
    f.server.setMessages(AppFixture::mails(4));
    f.start().Timer1Timer();
    QCOMPARE(f.dialogs.questions,
             QStringList{QStringLiteral(
                 "There are [ 4 ] mails waiting for POP UP \r\n Do you want all mails to pop up ?")});
    QCOMPARE(f.dialogs.messages.size(), 4);
    QCOMPARE(f.summary().RowCount(), 4);
    QCOMPARE(f.start().watch().NextToPop(), 5);
}

void TestCheckCycle::failedCheckKeepsWhatWasKnown()
{
    AppFixture f;
    announceThree(f);
    TStart& start = f.start();
    const QString serverAddress = start.watch().client().Host();
    // The cache key stays the same as long as the icon's content does, so comparing keys later
    // tells whether the failed check changed the icon.
    const qint64 iconBefore = start.Tray->Icon().cacheKey();

    // The server goes away.
    const QString closed = AppFixture::closedAddress();
    // Only the client is pointed elsewhere. The login window keeps its address, which is why the
    // report further down names the text of Addressc and not the closed address.
    start.watch().client().setHost(closed);
    start.Timer1Timer();
    // A periodic check tells only in the tooltip.
    QVERIFY(f.dialogs.messages.isEmpty());
    // A failure must not pass for an empty mailbox. If the count fell to 0 here, the three old
    // mails would be announced afresh as soon as the server answered.
    QCOMPARE(start.watch().MailCount(), 3);
    QCOMPARE(start.watch().NextToPop(), 4);
    QCOMPARE(f.summary().RowCount(), 3);
    QVERIFY(start.Timer2->isActive());
    QCOMPARE(start.Tray->Icon().cacheKey(), iconBefore);
    QVERIFY(!start.NewMailFound);
    const QString hint = start.Tray->Hint();
    QCOMPARE(hint, QStringLiteral("Mail check failed : the server could not be reached"));
    // The tick re-arms the timer after a failure too; otherwise the first outage would end the
    // periodic checks.
    QVERIFY(start.Timer1->isActive());

    // "&Check Now" meanwhile tells that the check failed. Told once: the
    // status query is not tried on a connection not made.
    f.dialogs.messages.clear();
    start.CheckNow1Click();
    QCOMPARE(f.dialogs.messages.size(), 2); // the report, then the Check Now box
    QCOMPARE(f.dialogs.messages.at(0),
             QStringLiteral("Error connecting to the host : ") + start.Addressc->currentText());
    QCOMPARE(f.dialogs.messages.at(1), QStringLiteral("Mail check failed : the server could not be reached"));

    // It comes back: nothing old is announced again.
    f.dialogs.messages.clear();
    start.watch().client().setHost(serverAddress);
    start.Timer1Timer();
    QVERIFY(f.dialogs.messages.isEmpty());
    QVERIFY(f.dialogs.questions.isEmpty());
    QCOMPARE(start.Tray->Hint(), QStringLiteral("There are [ 3 ] mails waiting for you"));
    QCOMPARE(start.watch().NextToPop(), 4);
}

void TestCheckCycle::refusedLoginDuringCheckIsTold()
{
    AppFixture f;
    announceThree(f);
    TStart& start = f.start();
    // Refused in words the reports do not know (Dovecot's): only the tooltip
    // tells, and "&Check Now" then says why.
    const QString refused =
        QStringLiteral("S: +OK ready\nC: CAPA\nS: -ERR unknown command\nC: USER ann\nS: +OK\nC: PASS *\n"
                       "S: -ERR [AUTH] Authentication failed.\nC: QUIT\nS: +OK\n");
    // A script serves one connection, so the same refusal is added again before Check Now. S:
    // lines are sent by the server, C: lines are expected from the client, and the star stands for
    // any password.
    f.server.addScript(refused);
    start.Timer1Timer();
    QVERIFY(f.dialogs.messages.isEmpty());
    QCOMPARE(start.Tray->Hint(), QStringLiteral("Mail check failed : the server refused the login"));
    QCOMPARE(start.watch().NextToPop(), 4);
    QVERIFY(start.watch().lastCheckFailed());
    // The server's own words follow in the box.
    f.server.addScript(refused);
    start.CheckNow1Click();
    // One box, where the unreachable host in failedCheckKeepsWhatWasKnown brought two: no report
    // precedes it, and the server's line stands below the reason.
    QCOMPARE(f.dialogs.messages,
             QStringList{QStringLiteral("Mail check failed : the server refused the login\r\n"
                                        "-ERR [AUTH] Authentication failed.")});
}

// The rows break the check at different stages: no connection, no answer, the reply to USER, the
// reply to PASS, and a line closed after the greeting. Both refusals must lead to the same hint,
// whatever the server's words.
void TestCheckCycle::periodicFailureGoesToTheTooltip_data()
{
    QTest::addColumn<QString>("script"); // empty: nothing listens
    QTest::addColumn<QString>("hint");   // how the tooltip begins
    QTest::newRow("refused connection") << QString() << "Mail check failed : the server could not be reached";
    QTest::newRow("hung server") << "STALL"
                                 << "Mail check failed : the server did not answer in time";
    QTest::newRow("unknown user") << "S: +OK ready\nC: CAPA\nS: -ERR unknown command\nC: USER ann\nS: -ERR "
                                     "Sorry, user unknown, or access denied\n"
                                     "C: QUIT\nS: +OK\n"
                                  << "Mail check failed : the server refused the login";
    QTest::newRow("refused password")
        << "S: +OK ready\nC: CAPA\nS: -ERR unknown command\nC: USER ann\nS: +OK\nC: PASS *\n"
           "S: -ERR Password failed for ann\nC: QUIT\nS: +OK\n"
        << "Mail check failed : the server refused the login";
    // This row fixes only the common beginning and leaves the reason open, which works because the
    // test compares with startsWith.
    QTest::newRow("closed after the greeting") << "S: +OK ready\nCLOSE"
                                               << "Mail check failed : ";
}

void TestCheckCycle::periodicFailureGoesToTheTooltip()
{
    QFETCH(QString, script);
    QFETCH(QString, hint);
    AppFixture f;
    announceThree(f);
    TStart& start = f.start();
    const QString serverAddress = start.watch().client().Host();
    // An unreachable server cannot be scripted, so the empty script points the client at an
    // address where nothing listens.
    if (script.isEmpty())
        start.watch().client().setHost(AppFixture::closedAddress());
    else
        f.server.addScript(script);
    start.Timer1Timer();
    QVERIFY2(start.Tray->Hint().startsWith(hint), qPrintable(start.Tray->Hint()));
    QVERIFY(f.dialogs.messages.isEmpty());
    QVERIFY(start.Timer1->isActive());
    QCOMPARE(start.watch().NextToPop(), 4);

    // The server is back with a new mail: the next tick announces it, with
    // nobody pressing anything.
    start.watch().client().setHost(serverAddress);
    f.server.setMessages(AppFixture::mails(4));
    // This part needs a real tick, not a direct call. 20 ms make Timer1 fire soon, and
    // QTRY_COMPARE keeps the event loop running until the result is there.
    start.Timer1->setInterval(20);
    start.Timer1->start();
    QTRY_COMPARE(start.watch().NextToPop(), 5);
    QCOMPARE(f.dialogs.messages.size(), 1);
    QVERIFY(f.dialogs.messages.at(0).contains(QStringLiteral("A new mail has arrived")));
    QCOMPARE(start.Tray->Hint(), QStringLiteral("There are [ 4 ] mails waiting for you"));
    QVERIFY(!start.watch().lastCheckFailed());
}

void TestCheckCycle::sameBoxNeverTwiceAtATime()
{
    AppFixture f;
    announceThree(f);
    TStart& start = f.start();
    start.watch().client().setHost(AppFixture::closedAddress());
    const QString report = QStringLiteral("Error connecting to the host : ") + start.Addressc->currentText();
    // While "&Check Now" tells the failure, the same text comes again from
    // elsewhere in the program (here the default error handling).
    int nested = 0;
    f.dialogs.onShow = [&](const QString& text) {
        // Runs while the first box is still open, so the second error meets it on screen. The
        // counter lets only the first showing raise the error; without it a repeated box would
        // raise it over and over.
        if (text == report && nested++ == 0)
            f.app().HandleException(std::runtime_error(report.toStdString()));
    };
    start.CheckNow1Click();
    // 0 would mean that the clash was never staged, 2 that the same box came up a second time.
    QCOMPARE(nested, 1);
    QCOMPARE(f.dialogs.messages.count(report), 1);
}

void TestCheckCycle::checkNowWithPopUpsOff()
{
    AppFixture f;
    f.create();
    TForm1& options = f.form1();
    options.PopUpChkBox->setChecked(false);
    // Asking is off when pop-ups are. This is checked before Check Now so that the same check
    // after it proves that the command left the option alone.
    QVERIFY(!options.ask->isChecked());
    QVERIFY(f.loginToMailbox());
    f.server.setMessages(AppFixture::mails(2));
    f.start().CheckNow1Click();
    QVERIFY(f.dialogs.questions.isEmpty());
    // Check Now shows a box for both new mails although pop-ups are off, and without the question
    // that two mails bring when asking is on.
    QCOMPARE(f.dialogs.messages.size(), 2);
    QVERIFY(f.dialogs.messages.at(0).contains(QStringLiteral("A new mail has arrived...")));
    QVERIFY(!options.PopUpChkBox->isChecked());
    QVERIFY(!options.ask->isChecked());
    QVERIFY(f.start().Timer1->isActive());
}

// The login has already counted these mails, so Check Now finds none new. The line about old mails
// is left out for 0 and is in the singular for 1.
void TestCheckCycle::checkNowNothingNew_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    QTest::newRow("no mail") << 0 << "No new mails for : ann...";
    QTest::newRow("one old") << 1 << "No new mails for : ann...\r\nThere is [ 1 ] Old mail waiting for you";
    QTest::newRow("three old") << 3
                               << "No new mails for : ann...\r\nThere are [ 3 ] Old mails waiting for you";
}

void TestCheckCycle::checkNowNothingNew()
{
    QFETCH(int, count);
    QFETCH(QString, text);
    AppFixture f;
    f.create();
    f.form1().PopUpChkBox->setChecked(false);
    QVERIFY(f.loginToMailbox(AppFixture::mails(count)));
    // Starts as false so that the test also fails when no box comes at all. The tray icon is gone
    // while the box is open and must be back afterwards.
    bool iconOutDuringBox = false;
    f.dialogs.onShow = [&](const QString&) { iconOutDuringBox = !f.area.shown; };
    f.start().CheckNow1Click();
    QCOMPARE(f.dialogs.messages, QStringList{text});
    QVERIFY(iconOutDuringBox);
    QVERIFY(f.area.shown);
}

void TestCheckCycle::checkNowWhileDisabled()
{
    AppFixture f;
    f.create();
    QVERIFY(f.loginToMailbox());
    TStart& start = f.start();
    // Switches the periodic checks off, which stops Timer1. Check Now must still work in this
    // state, and must not start the timer again.
    start.EnabledClick();
    QVERIFY(!start.CheckEnabled());
    QVERIFY(!start.Timer1->isActive());
    const int before = f.server.connectionCount();
    f.server.setMessages(AppFixture::mails(1));
    start.CheckNow1Click();
    QCOMPARE(f.server.connectionCount(), before + 2); // the check and the mail's pop-up
    QCOMPARE(f.dialogs.messages.size(), 1);
    QVERIFY(!start.Timer1->isActive());
    QVERIFY(start.Timer2->isActive()); // mail found: blinking again
}

void TestCheckCycle::exceptionGoesToTheTooltip()
{
    AppFixture f;
    announceThree(f);
    TStart& start = f.start();
    // An error escapes the periodic check (here from the new mail's box, as
    // a send on a line the server dropped would): the tooltip tells it in
    // the user's words, and no box holds up the checks.
    f.dialogs.onShow = [&](const QString& text) {
        if (text.contains(QStringLiteral("A new mail has arrived")))
            throw std::runtime_error("Error -1 in function SendStr\r\nThe socket is not connected");
    };
    f.server.setMessages(AppFixture::mails(4));
    start.Timer1->setInterval(20);
    start.Timer1->start();
    QTRY_COMPARE(start.Tray->Hint(), QStringLiteral("Mail check failed : the connection broke off"));
    QVERIFY(start.Timer1->isActive());
    // The exchange must be released although an exception cut it short. If it still counted as
    // running, the following ticks would be skipped.
    QVERIFY(!start.exchange().isRunning());
    QVERIFY(start.watch().lastCheckFailed());
    // More ticks may have failed the same way by now, so the number of boxes is open. What matters
    // is their kind: boxes for the new mail, none for the error.
    for (const QString& text : std::as_const(f.dialogs.messages))
        QVERIFY2(text.contains(QStringLiteral("A new mail has arrived")), qPrintable(text));

    // The periodic checks go on, and the mail that was not announced is.
    f.dialogs.onShow = nullptr;
    // The throw came before mail 4 counted as announced, so NextToPop stayed at 4 and a later tick
    // tries the same mail again.
    QTRY_COMPARE(start.watch().NextToPop(), 5);
    QVERIFY(f.dialogs.messages.last().contains(QStringLiteral("Subject 4")));
    QTRY_COMPARE(start.Tray->Hint(), QStringLiteral("There are [ 4 ] mails waiting for you"));

    // Switched off meanwhile, it stays off.
    start.Timer1->stop();
    start.EnabledClick();
    f.server.setMessages(AppFixture::mails(5));
    f.dialogs.onShow = [&](const QString&) { throw std::runtime_error("again"); };
    start.Timer1Timer();
    // The exception now says only "again", yet the hint is the same as before: the wording does
    // not depend on the exception's text.
    QCOMPARE(start.Tray->Hint(), QStringLiteral("Mail check failed : the connection broke off"));
    // Re-arming after an error must respect the switch, or a failed check would turn the periodic
    // checks back on.
    QVERIFY(!start.Timer1->isActive());
}

void TestCheckCycle::oneExchangeAtATime()
{
    AppFixture f;
    f.create();
    QVERIFY(f.loginToMailbox());
    TStart& start = f.start();
    // The pause before the STAT reply holds this exchange open long enough for the single shot
    // below, as 40 falls well within 150.
    f.server.addScript(QStringLiteral(
        "S: +OK ready\nC: CAPA\nS: -ERR unknown command\nC: USER ann\nS: +OK\nC: PASS *\nS: +OK\nC: STAT\n"
        "DELAY 150\nS: +OK 0 0\nC: QUIT\nS: +OK bye\n"));
    const int before = f.server.connectionCount();

    bool ranInside = false;
    bool timerRearmed = false;
    // The check waits for the server in an event loop, so this lambda runs inside the Timer1Timer
    // call below. It only records flags, because a failed QVERIFY here would leave the lambda and
    // not the test.
    QTimer::singleShot(40, &start, [&] {
        ranInside = start.exchange().isRunning();
        start.CheckNow1Click();
        start.MailSummary1Click();
        start.GetAndDisplayMessages(); // the last line: the check itself refuses
        start.Timer1->start();
        start.Timer1Timer(); // a tick inside: skipped, re-armed
        timerRearmed = start.Timer1->isActive();
    });
    start.Timer1Timer();
    QVERIFY(ranInside);
    QVERIFY(timerRearmed);
    // Five calls try to reach the server, the outer tick and four from inside it, and only the
    // outer one gets a connection.
    QCOMPARE(f.server.connectionCount(), before + 1);
    // The session ran through to QUIT, so the refused calls did not disturb the exchange they met.
    QVERIFY(f.server.scriptsDone());
    QVERIFY(f.server.errors().isEmpty());
    QVERIFY(f.dialogs.messages.isEmpty());
    QVERIFY(!start.exchange().isRunning());
    QVERIFY(start.Timer1->isActive());
}

void TestCheckCycle::heldChecksAndForgottenMails()
{
    AppFixture f;
    announceThree(f);
    TStart& start = f.start();
    const int before = f.server.connectionCount();

    // While the summary's delete holds the checks, ticks and commands start
    // no exchange of their own.
    {
        // The turn lasts as long as this object, so the block ends it before the check further
        // down needs an exchange. It tests as true when the turn was granted.
        const MailboxExchange::Turn hold = start.exchange().begin(MailboxExchange::Purpose::Delete);
        QVERIFY(hold);
        start.Timer1Timer();
        start.CheckNow1Click();
        start.MailSummary1Click();
        QCOMPARE(f.server.connectionCount(), before);
        QVERIFY(f.dialogs.messages.isEmpty());
        QVERIFY(start.Timer1->isActive()); // the tick was re-armed
    }

    // Forgotten announcements: the next check lists every mail again.
    start.ForgetAnnounced();
    QCOMPARE(f.summary().RowCount(), 0);
    // With sound and pop-ups off the three mails can be listed again silently, and the rows and
    // NextToPop alone show that the check began at the first mail.
    f.form1().Sound->setChecked(false);
    f.form1().PopUpChkBox->setChecked(false);
    start.GetAndDisplayMessages();
    QCOMPARE(f.summary().RowCount(), 3);
    QCOMPARE(start.watch().NextToPop(), 4);
    QVERIFY(f.dialogs.messages.isEmpty());
    QCOMPARE(f.beeper.beeps, 0);
}

// Written out because QTEST_MAIN would create a plain QApplication. The application object comes
// before the tests, whose windows need it, and the result of qExec becomes the exit code, nonzero
// when a test failed.
int main(int argc, char** argv)
{
    // The program's own dispatch, so an error that escapes a timer tick goes
    // to the default error handling as in the program.
    GuiApplication app(argc, argv);
    TestCheckCycle test;
    // QTEST_MAIN would do this itself; it records the source path that QFINDTESTDATA uses to look
    // for files.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_checkcycle.moc"
