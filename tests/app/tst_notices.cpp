// New mail as desktop notices: with "Notify" ticked and a notification
// server on the (private) session bus, a pass's mails are one notice, its
// actions open the summary and the mail program; without a server, or with
// the option off, the boxes stay.
#include "appfixture.h"
#include "fakenotificationserver.h"
#include "privatebus.h"

#include "app/start.h"
#include "platform/desktopnotifier.h"
#include "settings/form1.h"
#include "summary/summary.h"
#include "tray/trayicon.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QtTest/QtTest>
#include <memory>

class TestNotices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void aPassIsOneNoticeInsteadOfBoxes_data();
    void aPassIsOneNoticeInsteadOfBoxes();
    void boxesWhereNoNoticeCanShow_data();
    void boxesWhereNoNoticeCanShow();
    void theNextPassReplacesTheNotice();
    void noQuestionAndTheTrueCountWithNotices();
    void theActionsOpenTheSummaryAndTheMailProgram();
    void aLongSenderOrSubjectIsCut();

private:
    // Logs in with "Notify" (and the question before several pop-ups)
    // ticked to a mailbox of mails.
    bool loginNotified(AppFixture& f, int mails, bool notify = true);

    // Declared first so that it is destroyed last, after the server and notifier that hold
    // connections to it.
    std::unique_ptr<PrivateBus> m_bus;
    std::unique_ptr<FakeNotificationServer> m_server;
    std::unique_ptr<DesktopNotifier> m_notifier;
    // Numbers the connection names, "server1" and "program1" in the first run; cleanup rebuilds
    // the same names from it, so it changes only in init.
    int m_round = 0;
};

void TestNotices::initTestCase()
{
    m_bus = std::make_unique<PrivateBus>();
    // A failure here makes QtTest skip the test functions, so none runs without a bus.
    QVERIFY2(m_bus->isRunning(), qPrintable(m_bus->error()));
}

void TestNotices::init()
{
    ++m_round;
    m_server = std::make_unique<FakeNotificationServer>();
    QVERIFY(m_server->registerOn(m_bus->connect(QStringLiteral("server%1").arg(m_round))));
    // The program gets a connection of its own, so its calls cross the bus as they would between
    // two processes.
    m_notifier = std::make_unique<DesktopNotifier>(m_bus->connect(QStringLiteral("program%1").arg(m_round)),
                                                   QStringLiteral("Postlark"), QStringLiteral("postlark"));
}

void TestNotices::cleanup()
{
    // The service name goes first, then the objects using the connections, and the connections
    // last. Qt keeps connections by name until they are disconnected.
    const QString server = QStringLiteral("server%1").arg(m_round);
    QDBusConnection(server).unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    m_notifier.reset();
    m_server.reset();
    QDBusConnection::disconnectFromBus(server);
    QDBusConnection::disconnectFromBus(QStringLiteral("program%1").arg(m_round));
}

bool TestNotices::loginNotified(AppFixture& f, int mails, bool notify)
{
    f.create();
    f.form1().PopUpChkBox->setChecked(true);
    f.form1().ask->setChecked(true); // as users have it: a notice asks nothing
    f.form1().Notify->setChecked(notify);
    f.start().setNotifier(m_notifier.get());
    return f.loginToMailbox(AppFixture::mails(mails));
}

void TestNotices::aPassIsOneNoticeInsteadOfBoxes_data()
{
    QTest::addColumn<int>("mails");
    QTest::addColumn<bool>("beep");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("body");

    QTest::newRow("one mail") << 1 << true << "New mail from Sender 1"
                              << "Subject 1";
    QTest::newRow("three mails") << 3 << true << "3 new mails"
                                 << "Sender 1: Subject 1\nSender 2: Subject 2\nSender 3: Subject 3";
    // Three mails get a line each and the rest are counted: 5 - 3 gives "and 2 more".
    QTest::newRow("five mails, the first three named")
        << 5 << false << "5 new mails"
        << "Sender 1: Subject 1\nSender 2: Subject 2\nSender 3: Subject 3\nand 2 more";
}

void TestNotices::aPassIsOneNoticeInsteadOfBoxes()
{
    QFETCH(int, mails);
    QFETCH(bool, beep);
    QFETCH(QString, summary);
    QFETCH(QString, body);

    AppFixture f;
    f.create();
    f.form1().Sound->setChecked(beep);
    f.form1().PopUpChkBox->setChecked(true);
    f.form1().ask->setChecked(true); // as users have it: a notice asks nothing
    f.form1().Notify->setChecked(true);
    f.start().setNotifier(m_notifier.get());
    QVERIFY(f.loginToMailbox(AppFixture::mails(mails)));

    QTRY_COMPARE(m_server->calls.size(), 1);
    const FakeNotificationServer::Call call = m_server->calls.first();
    QCOMPARE(call.summary, summary);
    QCOMPARE(call.body, body);
    QCOMPARE(call.actions, QStringList({QStringLiteral("default"), QStringLiteral("Show summary"),
                                        QStringLiteral("summary"), QStringLiteral("Show summary")}));
    // No box, and one beep for the one notice when beeps are on.
    QVERIFY(f.dialogs.messages.isEmpty());
    QCOMPARE(f.beeper.beeps, beep ? 1 : 0);
    QCOMPARE(f.summary().RowCount(), mails);
    QVERIFY(f.area.shown);
}

void TestNotices::boxesWhereNoNoticeCanShow_data()
{
    QTest::addColumn<bool>("notify");
    QTest::addColumn<bool>("serverThere");
    QTest::newRow("notices off") << false << true;
    QTest::newRow("no notification server") << true << false;
}

void TestNotices::boxesWhereNoNoticeCanShow()
{
    QFETCH(bool, notify);
    QFETCH(bool, serverThere);
    // Only the name is given up; the fake server object stays, so its empty call list can still be
    // checked.
    if (!serverThere)
        QVERIFY(QDBusConnection(QStringLiteral("server%1").arg(m_round))
                    .unregisterService(QStringLiteral("org.freedesktop.Notifications")));
    AppFixture f;
    QVERIFY(loginNotified(f, 3, notify));
    QCOMPARE(f.dialogs.messages.size(), 3);
    QCOMPARE(f.beeper.beeps, 3);
    QVERIFY(m_server->calls.isEmpty());
}

void TestNotices::theNextPassReplacesTheNotice()
{
    AppFixture f;
    QVERIFY(loginNotified(f, 2));
    QTRY_COMPARE(m_server->calls.size(), 1);
    QTRY_VERIFY(m_notifier->lastId() != 0);
    f.server.addMessage(AppFixture::mail(QStringLiteral("Carol"), QStringLiteral("Late")));
    f.start().Timer1Timer();
    QTRY_COMPARE(m_server->calls.size(), 2);
    // It replaces the notice before, so it tells the mails that one told too:
    // none of them has been seen in the summary.
    const FakeNotificationServer::Call second = m_server->calls.at(1);
    QCOMPARE(second.summary, QStringLiteral("3 new mails"));
    QCOMPARE(second.body, QStringLiteral("Sender 1: Subject 1\nSender 2: Subject 2\nCarol: Late"));
    QCOMPARE(second.replacesId, m_server->calls.first().id);
    QCOMPARE(m_server->open.size(), 1);
    QVERIFY(f.dialogs.messages.isEmpty());

    // Once the summary was open, the next notice tells only what came since.
    f.start().ShowModal = [](QDialog&) {};
    f.start().MailSummary1Click();
    QTRY_VERIFY(m_notifier->lastId() != 0);
    f.server.addMessage(AppFixture::mail(QStringLiteral("Dave"), QStringLiteral("Later")));
    f.start().Timer1Timer();
    QTRY_COMPARE(m_server->calls.size(), 3);
    QCOMPARE(m_server->calls.at(2).summary, QStringLiteral("New mail from Dave"));
}

void TestNotices::noQuestionAndTheTrueCountWithNotices()
{
    AppFixture f;
    f.create();
    // Pop-ups and the question before several are ticked, as users have them.
    f.form1().PopUpChkBox->setChecked(true);
    f.form1().ask->setChecked(true);
    f.form1().Notify->setChecked(true);
    f.start().setNotifier(m_notifier.get());
    f.start().ShowModal = [](QDialog&) {};
    QVERIFY(f.loginToMailbox(AppFixture::mails(3)));
    QTRY_COMPARE(m_server->calls.size(), 1);
    QCOMPARE(m_server->calls.at(0).summary, QStringLiteral("3 new mails"));

    // Seventeen more: more than the ten a pass shows in boxes.
    f.start().MailSummary1Click();
    for (const QByteArray& mail : AppFixture::mails(17, 4))
        f.server.addMessage(mail);
    f.start().Timer1Timer();
    QTRY_COMPARE(m_server->calls.size(), 2);
    const FakeNotificationServer::Call second = m_server->calls.at(1);
    QCOMPARE(second.summary, QStringLiteral("17 new mails"));
    QCOMPARE(second.body,
             QStringLiteral("Sender 4: Subject 4\nSender 5: Subject 5\nSender 6: Subject 6\nand 14 more"));
    QCOMPARE(f.start().Tray->Hint(), QStringLiteral("There are [ 20 ] mails waiting for you"));
    // No question and no box: the notice is the answer, and checking goes on.
    QVERIFY(f.dialogs.shown.isEmpty());
    QVERIFY(f.start().Timer1->isActive());
    QCOMPARE(f.summary().RowCount(), 20);
}

void TestNotices::theActionsOpenTheSummaryAndTheMailProgram()
{
    AppFixture f;
    f.create();
    f.form1().PopUpChkBox->setChecked(true);
    f.form1().ask->setChecked(true); // as users have it: a notice asks nothing
    f.form1().Notify->setChecked(true);
    f.form1().path->setText(QStringLiteral("/usr/bin/true"));
    f.start().setNotifier(m_notifier.get());
    QDialog* shown = nullptr;
    f.start().ShowModal = [&shown](QDialog& window) { shown = &window; };
    QVERIFY(f.loginToMailbox(AppFixture::mails(3)));
    QTRY_COMPARE(m_server->calls.size(), 1);
    QCOMPARE(m_server->calls.first().actions,
             QStringList({QStringLiteral("default"), QStringLiteral("Show summary"),
                          QStringLiteral("summary"), QStringLiteral("Show summary"), QStringLiteral("mailer"),
                          QStringLiteral("Open mail program")}));
    QTRY_VERIFY(m_notifier->lastId() != 0);

    m_server->invokeAction(m_notifier->lastId(), QStringLiteral("summary"));
    QTRY_VERIFY(shown == &f.summary());
    QCOMPARE(f.summary().RowCount(), 3);

    // A click on the notice itself (the server's "default" action) does the same.
    shown = nullptr;
    m_server->invokeAction(m_notifier->lastId(), QStringLiteral("default"));
    QTRY_VERIFY(shown == &f.summary());

    m_server->invokeAction(m_notifier->lastId(), QStringLiteral("mailer"));
    QTRY_COMPARE(f.launcher.programs, QStringList{QStringLiteral("/usr/bin/true")});
}

void TestNotices::aLongSenderOrSubjectIsCut()
{
    AppFixture f;
    f.create();
    f.form1().PopUpChkBox->setChecked(true);
    f.form1().ask->setChecked(true); // as users have it: a notice asks nothing
    f.form1().Notify->setChecked(true);
    f.start().setNotifier(m_notifier.get());
    const QString sender =
        QStringLiteral("Very Long Name ").repeated(10) + QStringLiteral("<ann@example.org>");
    const QString subject = QStringLiteral("A subject that goes on ").repeated(20);
    QVERIFY(f.loginToMailbox({AppFixture::mail(sender, subject)}));
    QTRY_COMPARE(m_server->calls.size(), 1);
    const FakeNotificationServer::Call call = m_server->calls.first();
    // A few of the notice's lines each, ending in an ellipsis.
    const QString from = call.summary.mid(QStringLiteral("New mail from ").size());
    QCOMPARE(from.size(), 80);
    QVERIFY(from.endsWith(QChar(0x2026)));
    QVERIFY(sender.startsWith(from.chopped(1)));
    QCOMPARE(call.body.size(), 160);
    QVERIFY(call.body.endsWith(QChar(0x2026)));
    QVERIFY(subject.startsWith(call.body.chopped(1)));
    // The summary keeps them whole.
    QCOMPARE(f.summary().RowCount(), 1);
}

QTEST_MAIN(TestNotices)
#include "tst_notices.moc"
