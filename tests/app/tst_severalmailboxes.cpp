// The program watching three mailboxes: the login window's and two more, on
// scripted servers. Check Now checks them all and names the mailbox in each
// box; one that never answers holds up no other and is told in the tooltip
// and, after Check Now, in one box; a timer check tells another mailbox's
// failure in the tooltip only; with notices on, Check Now gives one notice.
// With the question on, the news told together, and those of one round,
// are asked about once, naming their mailboxes.

#include "appfixture.h"
#include "scriptedservers.h"

#include "app/mailboxespresenter.h"
#include "app/newmailannouncer.h"
#include "app/start.h"
#include "app/startup.h"
#include "platform/desktopnotifier.h"
#include "platform/wait.h"
#include "pop3/pop3client.h"
#include "settings/form1.h"
#include "settings/mailboxlist.h"
#include "settings/servertrust.h"
#include "settings/settings.h"
#include "summary/summary.h"
#include "tray/trayicon.h"
#include "watch/mailboxset.h"
#include "watch/mailboxwatch.h"

#include <QCheckBox>
#include <QDialog>
#include <QTimer>
#include <QtTest/QtTest>
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

const QString Announcement = QStringLiteral("\r\n\r\nA new mail has arrived...\r\n");

// A notification server that is always there and keeps what it is shown.
class RecordingNotifier : public INotifier
{
public:
    bool IsAvailable() const override { return true; }
    void Show(const Notice& notice) override { shown << notice; }
    QList<Notice> shown;
};

} // namespace

class TestSeveralMailboxes : public QObject
{
    Q_OBJECT
private slots:
    void checkNowTellsEveryMailbox();
    void timerCheckTellsAFailureInTheTooltipOnly();
    void checkNowGivesOneNotice();
    void checkNowAgainDuringItsRoundKeepsTheNotice();
    void mailboxesFollowTheSettingsList();
    void loginChecksEveryMailbox();
    void timerSecurityStopGivesOneNotice();
    void deleteGoesToTheRowsOwnServer();
    void noBoxOverAnOpenWindow();
    void nothingNewWaitsForEveryMailbox();
    void emptiedMailboxLeavesTheNoticeAlone();
    void sameNamesKeepTheirOwnMails();
    void mailsShownAreToldOnce();
    void mailboxRemovedWhileItsBoxShows();
    void newsTogetherAreAskedAboutOnce();
    void roundAsksOnce_data();
    void roundAsksOnce();
    void linesCountMailsWithoutABox();
    void noTickOverAnotherMailboxsBox();
    void checkNowWaitsForAnotherMailboxsBox_data();
    void checkNowWaitsForAnotherMailboxsBox();
    void loginWindowsQuestionTakesInTheOthers();
    void newsDuringAnothersBoxIsAskedAbout();
    void nextCheckDuringAWaitingMailboxsBox();

private:
    // The program logged in to its own mailbox (empty), the longer tooltip
    // of a StatusNotifierItem tray, and more mailboxes: each server's
    // mailbox is ann/secret, a login in the clear allowed for it.
    void startWith(AppFixture& f, const QList<std::pair<QString, ScriptedPop3Server*>>& others,
                   const QString& password = QStringLiteral("secret"));
    ScriptedPop3Server* mailboxServer(const QList<QByteArray>& messages)
    {
        return m_servers.mailbox(messages);
    }
    ScriptedPop3Server* stallingServer() { return m_servers.stalling(); }

    ScriptedServers m_servers;
};

void TestSeveralMailboxes::startWith(AppFixture& f,
                                     const QList<std::pair<QString, ScriptedPop3Server*>>& others,
                                     const QString& password)
{
    f.area.maxTipLength = NotifyIconData::MaxLongTip;
    f.create();
    f.form1().ask->setChecked(false);
    QVERIFY(f.loginToMailbox());
    MailboxSet& set = *f.start().mailboxes();
    set.setConfigure([](MailboxWatch& watch) {
        watch.client().Wait()->setInterval(AppFixture::TickMs);
        watch.client().setTimeOut(50);
    });
    QList<MailboxEntry> entries;
    for (const auto& [name, server] : others) {
        QVERIFY(server);
        QVERIFY(f.startup->settings().serverTrust().AllowClearText(server->address()));
        entries.append({{server->address(), QStringLiteral("ann"), password, {}, false}, name, true});
    }
    set.setEntries(entries);
    QCOMPARE(set.watched().size(), size_t(others.size()));
    f.dialogs.messages.clear();
}

void TestSeveralMailboxes::checkNowTellsEveryMailbox()
{
    AppFixture f;
    ScriptedPop3Server* work =
        mailboxServer({AppFixture::mail(QStringLiteral("Bob"), QStringLiteral("Report"))});
    ScriptedPop3Server* silent = stallingServer();
    startWith(f, {{QStringLiteral("Work"), work}, {QStringLiteral("Silent"), silent}});
    if (QTest::currentTestFailed())
        return;
    f.server.addMessage(AppFixture::mail(QStringLiteral("Amy"), QStringLiteral("Hello")));

    f.start().CheckNow1Click();
    // The login window's mail and the other mailbox's, each box naming its
    // mailbox, while the silent one still waits for its server.
    QTRY_COMPARE(f.dialogs.messages.size(), 2);
    QCOMPARE(f.dialogs.messages.at(0),
             QStringLiteral("There is [ 1 ] mail waiting for you") + Announcement +
                 QStringLiteral("To: ann@127.0.0.1\r\nFrom: Amy\r\nSubject: Hello\r\n"));
    // Each box with its own mailbox's count.
    QCOMPARE(f.dialogs.messages.at(1), QStringLiteral("There is [ 1 ] mail waiting for you") + Announcement +
                                           QStringLiteral("To: Work\r\nFrom: Bob\r\nSubject: Report\r\n"));
    // On a busy machine the silent one's thread may reach its server only
    // after the others are done: its check goes on, and nothing of it is told.
    QTRY_COMPARE(silent->connectionCount(), 1);
    QCOMPARE(silent->openConnections(), 1);
    QCOMPARE(f.dialogs.messages.size(), 2);

    // The silent one fails on its own: one box, as Check Now was asked for,
    // and the tooltip keeps every count.
    QTRY_COMPARE_WITH_TIMEOUT(f.dialogs.messages.size(), 3, 10000);
    QVERIFY2(f.dialogs.messages.at(2).startsWith(QLatin1String("Mail check failed : Silent: ")),
             qPrintable(f.dialogs.messages.at(2)));
    const QStringList tip = f.start().Tray->Hint().split(QLatin1Char('\n'));
    QCOMPARE(tip.size(), 4);
    QCOMPARE(tip.at(0), QStringLiteral("There are [ 2 ] mails waiting for you"));
    QCOMPARE(tip.at(1), QStringLiteral("ann@127.0.0.1: 1 waiting"));
    QCOMPARE(tip.at(2), QStringLiteral("Work: 1 waiting"));
    QVERIFY2(tip.at(3).startsWith(QLatin1String("Silent: Mail check failed : ")), qPrintable(tip.at(3)));
    QCOMPARE(f.area.callsOf(FakeNotificationArea::Op::Modify).last().data.szTip, f.start().Tray->Hint());

    // Announced once: the next Check Now tells nothing new of the others.
    f.dialogs.messages.clear();
    f.start().CheckNow1Click();
    QTRY_COMPARE_WITH_TIMEOUT(f.dialogs.messages.size(), 2, 10000);
    QVERIFY(f.dialogs.messages.at(0).startsWith(QLatin1String("No new mails for")));
    QVERIFY(f.dialogs.messages.at(1).startsWith(QLatin1String("Mail check failed : Silent: ")));
}

void TestSeveralMailboxes::timerCheckTellsAFailureInTheTooltipOnly()
{
    AppFixture f;
    ScriptedPop3Server* work = mailboxServer({});
    ScriptedPop3Server* refusing = mailboxServer({});
    startWith(f, {{QStringLiteral("Work"), work}, {QStringLiteral("Old"), refusing}});
    if (QTest::currentTestFailed())
        return;
    // The password changed at that server since.
    refusing->serveMailbox(QStringLiteral("ann"), QStringLiteral("changed"));
    work->addMessage(AppFixture::mail(QStringLiteral("Bob"), QStringLiteral("Report")));

    // The periodic checks, at a short interval, spread over it.
    TStart& start = f.start();
    start.Timer1->setInterval(300);
    start.EnabledClick();
    start.EnabledClick();
    // Should the schedule ever be off here, the failure tells which of its
    // two conditions was missing.
    QVERIFY2(start.mailboxes()->scheduled(), !start.LoggedIn()       ? "not logged in"
                                             : !start.CheckEnabled() ? "Enabled is off"
                                                                     : "not scheduled");
    QTRY_VERIFY(refusing->connectionCount() >= 1 && work->connectionCount() >= 1);
    QTRY_COMPARE(f.dialogs.messages.size(), 1);
    QVERIFY(f.dialogs.messages.at(0).contains(QLatin1String("To: Work\r\nFrom: Bob")));
    QTRY_VERIFY(start.Tray->Hint().contains(QLatin1String("Old: Mail check failed : ")));
    QVERIFY(start.Tray->Hint().contains(QLatin1String("Work: 1 waiting")));
    // However often it fails, in a timer check never a box.
    QTRY_VERIFY(refusing->connectionCount() >= 3);
    QCOMPARE(f.dialogs.messages.size(), 1);
    start.EnabledClick();
    QVERIFY(!start.mailboxes()->scheduled());
}

void TestSeveralMailboxes::checkNowGivesOneNotice()
{
    AppFixture f;
    RecordingNotifier notifier;
    ScriptedPop3Server* work =
        mailboxServer({AppFixture::mail(QStringLiteral("Bob"), QStringLiteral("Report"))});
    ScriptedPop3Server* home = mailboxServer({AppFixture::mail(QStringLiteral("Cy"), QStringLiteral("Hi"))});
    startWith(f, {{QStringLiteral("Work"), work}, {QStringLiteral("Home"), home}});
    if (QTest::currentTestFailed())
        return;
    f.start().setNotifier(&notifier);
    f.form1().Notify->setChecked(true);
    f.server.addMessage(AppFixture::mail(QStringLiteral("Amy"), QStringLiteral("Hello")));

    f.start().CheckNow1Click();
    QTRY_VERIFY(!notifier.shown.isEmpty() && notifier.shown.last().summary == QLatin1String("3 new mails"));
    QCOMPARE(notifier.shown.size(), 1);
    const Notice& notice = notifier.shown.first();
    QCOMPARE(notice.summary, QStringLiteral("3 new mails"));
    // The login window's mail first; the others as their checks ended.
    QStringList lines = notice.body.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.takeFirst(), QStringLiteral("Amy: Hello (To: ann@127.0.0.1)"));
    lines.sort();
    QCOMPARE(lines, QStringList({"Bob: Report (To: Work)", "Cy: Hi (To: Home)"}));
    QVERIFY(f.dialogs.messages.isEmpty());
    f.start().setNotifier(nullptr);
}

// Check Now pressed again while a slow mailbox keeps the first one's round
// open: the notice waits for that round's end, and comes then, and so do
// the later rounds' notices.
void TestSeveralMailboxes::checkNowAgainDuringItsRoundKeepsTheNotice()
{
    AppFixture f;
    RecordingNotifier notifier;
    ScriptedPop3Server* work =
        mailboxServer({AppFixture::mail(QStringLiteral("Bob"), QStringLiteral("Report"))});
    ScriptedPop3Server* silent = stallingServer();
    startWith(f, {{QStringLiteral("Work"), work}, {QStringLiteral("Silent"), silent}});
    if (QTest::currentTestFailed())
        return;
    f.start().setNotifier(&notifier);
    f.form1().Notify->setChecked(true);
    f.server.addMessage(AppFixture::mail(QStringLiteral("Amy"), QStringLiteral("Hello")));

    f.start().CheckNow1Click();
    const MailboxRunner& stalled = *f.start().mailboxes()->watched()[1].runner;
    QVERIFY(stalled.isChecking());
    f.start().CheckNow1Click();
    QVERIFY(notifier.shown.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(stalled.hasChecked() && !notifier.shown.isEmpty(), 10000);
    QCOMPARE(notifier.shown.size(), 1);
    QVERIFY2(notifier.shown.first().body.contains(QLatin1String("Amy: Hello")),
             qPrintable(notifier.shown.first().body));
    QVERIFY2(notifier.shown.first().body.contains(QLatin1String("Bob: Report")),
             qPrintable(notifier.shown.first().body));

    // The next round gives its notice too.
    f.server.addMessage(AppFixture::mail(QStringLiteral("Dee"), QStringLiteral("Later")));
    f.start().CheckNow1Click();
    QTRY_VERIFY_WITH_TIMEOUT(notifier.shown.size() == 2, 10000);
    QVERIFY2(notifier.shown.last().body.contains(QLatin1String("Dee: Later")),
             qPrintable(notifier.shown.last().body));
    f.start().setNotifier(nullptr);
}

void TestSeveralMailboxes::mailboxesFollowTheSettingsList()
{
    AppFixture f;
    ScriptedPop3Server* work =
        mailboxServer({AppFixture::mail(QStringLiteral("Bob"), QStringLiteral("Report"))});
    QVERIFY(work);
    startWith(f, {});
    MailboxList& list = f.startup->settings().mailboxList();
    MailboxSet& set = *f.start().mailboxes();
    set.setConfigure([](MailboxWatch& watch) { watch.client().Wait()->setInterval(AppFixture::TickMs); });
    QVERIFY(f.startup->settings().serverTrust().AllowClearText(work->address()));

    // Added on the Mailboxes page: watched with its saved password.
    QString error;
    QVERIFY2(list.add({work->address(), QStringLiteral("ann"), false, true, QStringLiteral("Work")},
                      QStringLiteral("secret"), &error),
             qPrintable(error));
    QCOMPARE(set.watched().size(), size_t(1));
    QCOMPARE(set.watched()[0].name, QStringLiteral("Work"));
    // Each box stays open a while, as a user reads it: none comes over another.
    bool open = false;
    bool overlapped = false;
    f.dialogs.onShow = [&](const QString&) {
        overlapped = overlapped || open;
        open = true;
        QTest::qWait(MailboxesPresenter::RetryMs * 2);
        open = false;
    };
    f.server.addMessage(AppFixture::mail(QStringLiteral("Amy"), QStringLiteral("Hello")));
    f.start().CheckNow1Click();
    QTRY_COMPARE(f.dialogs.messages.size(), 2);
    QVERIFY(!overlapped);
    f.dialogs.onShow = nullptr;
    QVERIFY(f.dialogs.messages.at(0).contains(QLatin1String("From: Amy")));
    QVERIFY(f.dialogs.messages.at(1).contains(QLatin1String("To: Work\r\nFrom: Bob")));

    // Switched off, it is not watched, and the tooltip has no line for it.
    QVERIFY(list.setEnabled(1, false, &error));
    QVERIFY(set.watched().empty());
    QVERIFY(!f.start().Tray->Hint().contains(QLatin1String("Work")));
    QVERIFY(list.setEnabled(1, true, &error));
    QCOMPARE(set.watched().size(), size_t(1));
    QVERIFY(list.remove(1, &error));
    QVERIFY(set.watched().empty());
}

void TestSeveralMailboxes::loginChecksEveryMailbox()
{
    // As after a restart: the list holds another mailbox with a mail that
    // came meanwhile; the login's check tells it without a click, though
    // its periodic check would come only a while later.
    AppFixture f;
    ScriptedPop3Server* work =
        mailboxServer({AppFixture::mail(QStringLiteral("Bob"), QStringLiteral("Report"))});
    QVERIFY(work);
    f.create();
    f.form1().ask->setChecked(false);
    f.start().mailboxes()->setConfigure(
        [](MailboxWatch& watch) { watch.client().Wait()->setInterval(AppFixture::TickMs); });
    QVERIFY(f.startup->settings().serverTrust().AllowClearText(work->address()));
    QString error;
    QVERIFY2(f.startup->settings().mailboxList().add(
                 {work->address(), QStringLiteral("ann"), false, true, QStringLiteral("Work")},
                 QStringLiteral("secret"), &error),
             qPrintable(error));
    QVERIFY(f.loginToMailbox());
    QTRY_COMPARE(f.dialogs.messages.size(), 1);
    QVERIFY(f.dialogs.messages.at(0).contains(QLatin1String("To: Work\r\nFrom: Bob")));
    QCOMPARE(work->connectionCount(), 1);
}

void TestSeveralMailboxes::timerSecurityStopGivesOneNotice()
{
    // A server reached with TLS before that offers none now: the timer's
    // checks stop before the login, and with notices on one notice says so,
    // however often it happens; never a box.
    AppFixture f;
    RecordingNotifier notifier;
    ScriptedPop3Server* plain = mailboxServer({});
    QVERIFY(plain);
    startWith(f, {});
    TStart& start = f.start();
    start.setNotifier(&notifier);
    f.form1().Notify->setChecked(true);
    start.mailboxes()->setEntries(
        {{{plain->address(), QStringLiteral("ann"), QStringLiteral("secret"), {}, true},
          QStringLiteral("Strict"),
          true}});
    start.Timer1->setInterval(200);
    start.EnabledClick();
    start.EnabledClick();
    QTRY_VERIFY(plain->connectionCount() >= 3);
    QCOMPARE(notifier.shown.size(), 1);
    QVERIFY2(notifier.shown.first().body.startsWith(QLatin1String("Mail check failed : Strict: ")),
             qPrintable(notifier.shown.first().body));
    QVERIFY(f.dialogs.messages.isEmpty());
    QVERIFY(start.Tray->Hint().contains(QLatin1String("Strict: Mail check failed : ")));
    start.setNotifier(nullptr);
}

void TestSeveralMailboxes::deleteGoesToTheRowsOwnServer()
{
    AppFixture f;
    ScriptedPop3Server* work =
        mailboxServer({AppFixture::mail(QStringLiteral("Bob"), QStringLiteral("Report")),
                       AppFixture::mail(QStringLiteral("Dan"), QStringLiteral("Memo"))});
    startWith(f, {{QStringLiteral("Work"), work}});
    if (QTest::currentTestFailed())
        return;
    f.server.addMessage(AppFixture::mail(QStringLiteral("Amy"), QStringLiteral("Hello")));
    f.start().CheckNow1Click();
    TSummary& summary = f.summary();
    QTRY_COMPARE(summary.RowCount(), 3);
    // The row of the other mailbox's first mail, named in its own column.
    const auto rowOf = [&summary](const QString& text) {
        for (int row = 0; row < summary.RowCount(); ++row)
            for (int column = 0; column < summary.columnCount(); ++column)
                if (summary.cellText(row, column).contains(text))
                    return row;
        return -1;
    };
    const int report = rowOf(QStringLiteral("Report"));
    QVERIFY(report >= 0);
    bool named = false;
    for (int column = 0; column < summary.columnCount(); ++column)
        named = named || summary.cellText(report, column) == QLatin1String("Work");
    QVERIFY(named);

    // Deleted on the server of its own mailbox, by its own check's QUIT;
    // the login window's server keeps its mail.
    f.dialogs.messages.clear();
    summary.selectRow(report);
    summary.DeleteSelected();
    QTRY_COMPARE(work->messages().size(), 1);
    QVERIFY(work->messages().first().contains("Memo"));
    QCOMPARE(f.server.messages().size(), 1);
    QTRY_COMPARE(summary.RowCount(), 2);
    QCOMPARE(rowOf(QStringLiteral("Report")), -1);
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join(QLatin1Char('\n'))));
}

void TestSeveralMailboxes::noBoxOverAnOpenWindow()
{
    AppFixture f;
    ScriptedPop3Server* work = mailboxServer({});
    startWith(f, {{QStringLiteral("Work"), work}});
    if (QTest::currentTestFailed())
        return;
    MailboxSet& set = *f.start().mailboxes();
    // A window the user has open (the settings, the summary).
    QDialog window;
    window.setModal(true);
    window.show();
    QTRY_VERIFY(QApplication::activeModalWidget() == &window);

    // The mailbox's check comes meanwhile: its count is in the tooltip at
    // once, its box only once the window has closed.
    work->addMessage(AppFixture::mail(QStringLiteral("Bob"), QStringLiteral("Report")));
    const MailboxRunner& runner = *set.watched()[0].runner;
    const_cast<MailboxRunner&>(runner).check(100);
    QTRY_VERIFY(f.start().Tray->Hint().contains(QLatin1String("Work: 1 waiting")));
    QTest::qWait(MailboxesPresenter::RetryMs * 2);
    QVERIFY(f.dialogs.messages.isEmpty());
    window.close();
    QTRY_COMPARE(f.dialogs.messages.size(), 1);
    QVERIFY(f.dialogs.messages.at(0).contains(QLatin1String("To: Work\r\nFrom: Bob")));
}

QTEST_MAIN(TestSeveralMailboxes)
#include "tst_severalmailboxes.moc"

void TestSeveralMailboxes::nothingNewWaitsForEveryMailbox()
{
    AppFixture f;
    ScriptedPop3Server* work =
        mailboxServer({AppFixture::mail(QStringLiteral("Bob"), QStringLiteral("Report"))});
    startWith(f, {{QStringLiteral("Work"), work}});
    if (QTest::currentTestFailed())
        return;
    const auto workBox = [&f] {
        return std::any_of(f.dialogs.messages.cbegin(), f.dialogs.messages.cend(),
                           [](const QString& box) { return box.contains(QLatin1String("To: Work\r\n")); });
    };

    // Nothing new for the login window's mailbox, but the other one has a
    // new mail: no box says there is none.
    f.start().CheckNow1Click();
    QTRY_VERIFY(workBox());
    QCOMPARE(f.dialogs.messages.size(), 1);

    // Nothing new anywhere: one box, naming every mailbox checked, with the
    // mails that wait in them.
    f.dialogs.messages.clear();
    f.start().CheckNow1Click();
    QTRY_COMPARE(f.dialogs.messages.size(), 1);
    QCOMPARE(f.dialogs.messages.at(0), QStringLiteral("No new mails for : ann@127.0.0.1, Work...\r\n"
                                                      "There is [ 1 ] Old mail waiting for you"));

    // New mail only in the login window's mailbox: its box alone.
    f.dialogs.messages.clear();
    f.server.addMessage(AppFixture::mail(QStringLiteral("Amy"), QStringLiteral("Hello")));
    f.start().CheckNow1Click();
    QTRY_VERIFY(!f.dialogs.messages.isEmpty());
    QTRY_VERIFY(!f.start().mailboxes()->roundRunning());
    QCoreApplication::processEvents();
    QCOMPARE(f.dialogs.messages.size(), 1);
    QVERIFY2(f.dialogs.messages.at(0).contains(QLatin1String("From: Amy")),
             qPrintable(f.dialogs.messages.at(0)));
}

void TestSeveralMailboxes::emptiedMailboxLeavesTheNoticeAlone()
{
    AppFixture f;
    RecordingNotifier notifier;
    ScriptedPop3Server* work =
        mailboxServer({AppFixture::mail(QStringLiteral("Bob"), QStringLiteral("Report"))});
    startWith(f, {{QStringLiteral("Work"), work}});
    if (QTest::currentTestFailed())
        return;
    f.start().setNotifier(&notifier);
    f.form1().Notify->setChecked(true);
    f.server.addMessage(AppFixture::mail(QStringLiteral("Amy"), QStringLiteral("Hello")));
    f.start().CheckNow1Click();
    QTRY_VERIFY(!notifier.shown.isEmpty() && notifier.shown.last().summary == QLatin1String("2 new mails"));

    // The login window's mail was fetched elsewhere, and the other mailbox
    // has another: the next notice still tells Bob's mail, not seen yet,
    // and no longer Amy's.
    f.server.setMessages({});
    work->addMessage(AppFixture::mail(QStringLiteral("Cy"), QStringLiteral("Hi")));
    notifier.shown.clear();
    f.start().CheckNow1Click();
    QTRY_VERIFY(!notifier.shown.isEmpty());
    QTRY_VERIFY(!f.start().mailboxes()->roundRunning());
    QCOMPARE(notifier.shown.last().summary, QStringLiteral("2 new mails"));
    QCOMPARE(notifier.shown.last().body, QStringLiteral("Bob: Report (To: Work)\nCy: Hi (To: Work)"));

    // And the other way round: the other mailbox emptied, a new mail in the
    // login window's; the notice tells that one alone.
    work->setMessages({});
    f.server.addMessage(AppFixture::mail(QStringLiteral("Dan"), QStringLiteral("Lunch")));
    notifier.shown.clear();
    f.start().CheckNow1Click();
    QTRY_VERIFY(!notifier.shown.isEmpty());
    QTRY_VERIFY(!f.start().mailboxes()->roundRunning());
    QCOMPARE(notifier.shown.last().summary, QStringLiteral("New mail from Dan"));
    f.start().setNotifier(nullptr);
}

void TestSeveralMailboxes::sameNamesKeepTheirOwnMails()
{
    // Two mailboxes the user gave the same name are still two mailboxes:
    // one emptied takes its own mails out of the notice, not the other's.
    AppFixture f;
    RecordingNotifier notifier;
    ScriptedPop3Server* work =
        mailboxServer({AppFixture::mail(QStringLiteral("Bob"), QStringLiteral("Report"))});
    ScriptedPop3Server* other = mailboxServer({AppFixture::mail(QStringLiteral("Cy"), QStringLiteral("Hi"))});
    startWith(f, {{QStringLiteral("Work"), work}, {QStringLiteral("Work"), other}});
    if (QTest::currentTestFailed())
        return;
    f.start().setNotifier(&notifier);
    f.form1().Notify->setChecked(true);
    f.start().CheckNow1Click();
    QTRY_VERIFY(!notifier.shown.isEmpty() && notifier.shown.last().summary == QLatin1String("2 new mails"));
    QTRY_VERIFY(!f.start().mailboxes()->roundRunning());

    other->setMessages({});
    f.server.addMessage(AppFixture::mail(QStringLiteral("Dan"), QStringLiteral("Lunch")));
    notifier.shown.clear();
    f.start().CheckNow1Click();
    QTRY_VERIFY(!notifier.shown.isEmpty());
    QTRY_VERIFY(!f.start().mailboxes()->roundRunning());
    QCOMPARE(notifier.shown.last().summary, QStringLiteral("2 new mails"));
    QStringList lines = notifier.shown.last().body.split(QLatin1Char('\n'));
    lines.sort();
    QCOMPARE(lines, QStringList({"Bob: Report (To: Work)", "Dan: Lunch (To: ann@127.0.0.1)"}));
    f.start().setNotifier(nullptr);
}

void TestSeveralMailboxes::mailsShownAreToldOnce()
{
    AppFixture f;
    startWith(f, {{QStringLiteral("Work"), mailboxServer(AppFixture::mails(2))}});
    if (QTest::currentTestFailed())
        return;
    MailboxSet& set = *f.start().mailboxes();
    auto& runner = const_cast<MailboxRunner&>(*set.watched()[0].runner);
    QSignalSpy checks(&set, &MailboxSet::checked);
    // While the first box shows, the mailbox's next check comes and ends:
    // the mails on screen are not announced yet, so it finds them new again.
    bool again = false;
    f.dialogs.onShow = [&](const QString&) {
        if (std::exchange(again, true))
            return;
        const qsizetype before = checks.size();
        QVERIFY(runner.check(100));
        QTRY_VERIFY(checks.size() > before);
    };
    QVERIFY(runner.check(100));
    QTRY_COMPARE(checks.size(), 2);
    f.dialogs.onShow = nullptr;
    QTRY_VERIFY(!runner.isChecking());
    QVERIFY(again);
    QCOMPARE(f.dialogs.messages.size(), 2);

    // Nor does a later check tell them again.
    QVERIFY(runner.check(100));
    QTRY_COMPARE(checks.size(), 3);
    QCOMPARE(f.dialogs.messages.size(), 2);
    QCOMPARE(f.summary().RowCount(), 2);
}

// The result told after it waited for the login window's exchange: the
// runner's own is the only one, and a mailbox removed while its first box
// shows takes it along. What was read is told to its end; the summary has
// no rows of the mailbox that has gone.
void TestSeveralMailboxes::mailboxRemovedWhileItsBoxShows()
{
    AppFixture f;
    startWith(f, {{QStringLiteral("Work"), mailboxServer(AppFixture::mails(2))}});
    if (QTest::currentTestFailed())
        return;
    MailboxSet& set = *f.start().mailboxes();
    QSignalSpy checks(&set, &MailboxSet::checked);
    {
        const MailboxExchange::Turn busy =
            f.start().watch().exchange().begin(MailboxExchange::Purpose::Recheck);
        QVERIFY(busy);
        set.checkAll();
        QTRY_COMPARE(checks.size(), 1);
        QVERIFY(f.dialogs.messages.isEmpty());
    }
    f.dialogs.onShow = [&](const QString&) {
        if (!set.watched().empty())
            set.setEntries({});
    };
    QTRY_COMPARE(f.dialogs.messages.size(), 2);
    f.dialogs.onShow = nullptr;
    QVERIFY(set.watched().empty());
    QVERIFY(f.dialogs.messages.at(0).contains(QLatin1String("To: Work\r\n")));
    QVERIFY(f.dialogs.messages.at(1).contains(QLatin1String("To: Work\r\n")));
    QCOMPARE(f.summary().RowCount(), 0);
}

namespace {
// The boxes of new mails among the boxes shown.
qsizetype mailBoxes(const QStringList& boxes)
{
    return boxes.filter(QStringLiteral("A new mail has arrived...")).size();
}
} // namespace

void TestSeveralMailboxes::newsTogetherAreAskedAboutOnce()
{
    AppFixture f;
    ScriptedPop3Server* work = mailboxServer(AppFixture::mails(2));
    ScriptedPop3Server* home = mailboxServer(AppFixture::mails(1, 10));
    startWith(f, {{QStringLiteral("Work"), work}, {QStringLiteral("Home"), home}});
    if (QTest::currentTestFailed())
        return;
    f.form1().ask->setChecked(true);
    MailboxSet& set = *f.start().mailboxes();
    QSignalSpy checks(&set, &MailboxSet::checked);
    // Both mailboxes' news come while a window the user has open shows:
    // no question over it, and one for both once it has closed.
    QDialog window;
    window.setModal(true);
    window.show();
    QTRY_VERIFY(QApplication::activeModalWidget() == &window);
    set.checkAll();
    QTRY_COMPARE(checks.size(), 2);
    QVERIFY(f.start().Tray->Hint().contains(QLatin1String("Work: 2 waiting")));
    QVERIFY(f.dialogs.questions.isEmpty());
    f.dialogs.confirmAnswers = {false};
    window.close();
    QTRY_COMPARE(f.summary().RowCount(), 3);
    QCOMPARE(f.dialogs.questions.size(), 1);
    const QString question = f.dialogs.questions.first();
    QVERIFY2(question.startsWith(QLatin1String("There are [ 3 ] mails waiting for POP UP \r\nTo: ")) &&
                 question.endsWith(QLatin1String("\r\n Do you want all mails to pop up ?")) &&
                 question.contains(QLatin1String("Work (2)")) && question.contains(QLatin1String("Home (1)")),
             qPrintable(question));
    // "No": listed, no box.
    QCOMPARE(mailBoxes(f.dialogs.messages), 0);

    // Asked about once: checked again, they are no news.
    set.checkAll();
    QTRY_COMPARE(checks.size(), 4);
    QCOMPARE(f.dialogs.questions.size(), 1);
    // Two more in one mailbox: a question about those two alone.
    work->addMessage(AppFixture::mail(QStringLiteral("Bob"), QStringLiteral("Report")));
    work->addMessage(AppFixture::mail(QStringLiteral("Dan"), QStringLiteral("Memo")));
    set.checkAll();
    QTRY_COMPARE(f.dialogs.questions.size(), 2);
    QCOMPARE(f.dialogs.questions.last(),
             QStringLiteral("There are [ 2 ] mails waiting for POP UP \r\n"
                            "To: Work (2)\r\n Do you want all mails to pop up ?"));
    QTRY_COMPARE(mailBoxes(f.dialogs.messages), 2);
}

void TestSeveralMailboxes::roundAsksOnce_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

void TestSeveralMailboxes::roundAsksOnce()
{
    QFETCH(bool, answer);
    AppFixture f;
    ScriptedPop3Server* work = mailboxServer(AppFixture::mails(2, 10));
    startWith(f, {{QStringLiteral("Work"), work}});
    if (QTest::currentTestFailed())
        return;
    f.form1().ask->setChecked(true);
    f.server.setMessages(AppFixture::mails(2));
    f.dialogs.confirmAnswers = {answer};

    // One question for the round, naming both mailboxes: the login window's
    // waits for the other one to answer (a while at the most).
    f.start().CheckNow1Click();
    QTRY_COMPARE(f.summary().RowCount(), 4);
    QTRY_VERIFY(!f.start().mailboxes()->roundRunning());
    QCOMPARE(
        f.dialogs.questions,
        QStringList{QStringLiteral("There are [ 4 ] mails waiting for POP UP \r\n"
                                   "To: ann@127.0.0.1 (2), Work (2)\r\n Do you want all mails to pop up ?")});
    QCOMPARE(mailBoxes(f.dialogs.messages), answer ? 4 : 0);
}

void TestSeveralMailboxes::linesCountMailsWithoutABox()
{
    AppFixture f;
    const int cap = NewMailAnnouncer::MaxAnnouncedPerPass;
    ScriptedPop3Server* work = mailboxServer(AppFixture::mails(cap + 2, 100));
    startWith(f, {{QStringLiteral("Work"), work}});
    if (QTest::currentTestFailed())
        return;
    f.server.setMessages(AppFixture::mails(cap + 1));

    // Each mailbox's line says how many of its mails came without a box, as
    // the tooltip of one mailbox does.
    f.start().CheckNow1Click();
    QTRY_COMPARE(f.summary().RowCount(), 2 * cap + 3);
    QTRY_VERIFY(!f.start().mailboxes()->roundRunning());
    QCOMPARE(mailBoxes(f.dialogs.messages), 2 * cap);
    QTRY_COMPARE(f.start().Tray->Hint(), QStringLiteral("There are [ %1 ] mails waiting for you\n"
                                                        "ann@127.0.0.1: %2 waiting; 1 new without a box\n"
                                                        "Work: %3 waiting; 2 new without a box")
                                             .arg(2 * cap + 3)
                                             .arg(cap + 1)
                                             .arg(cap + 2));
    // Until the count changes.
    work->setMessages(AppFixture::mails(cap + 1, 100));
    MailboxSet& set = *f.start().mailboxes();
    QSignalSpy checks(&set, &MailboxSet::checked);
    set.checkAll();
    QTRY_COMPARE(checks.size(), 1);
    QVERIFY2(f.start().Tray->Hint().endsWith(QStringLiteral("\nWork: %1 waiting").arg(cap + 1)),
             qPrintable(f.start().Tray->Hint()));
}

void TestSeveralMailboxes::noTickOverAnotherMailboxsBox()
{
    AppFixture f;
    ScriptedPop3Server* work = mailboxServer(AppFixture::mails(1));
    startWith(f, {{QStringLiteral("Work"), work}});
    if (QTest::currentTestFailed())
        return;
    f.server.setMessages(AppFixture::mails(2, 10));
    // The login window's tick comes while the other mailbox's box shows:
    // no check (and no box of its own) over it, as during its own pass.
    int connections = -1;
    f.dialogs.onShow = [&](const QString& text) {
        if (connections >= 0 || !text.contains(QLatin1String("To: Work")))
            return;
        connections = f.server.connectionCount();
        f.start().Timer1Timer();
        connections = f.server.connectionCount() - connections;
    };
    auto& runner = const_cast<MailboxRunner&>(*f.start().mailboxes()->watched()[0].runner);
    QVERIFY(runner.check(100));
    QTRY_COMPARE(f.dialogs.messages.size(), 1);
    f.dialogs.onShow = nullptr;
    QCOMPARE(connections, 0);
    QVERIFY(f.start().Timer1->isActive() || !f.start().CheckEnabled());
    // The next tick checks.
    f.start().Timer1Timer();
    QTRY_COMPARE(mailBoxes(f.dialogs.messages), 3);
}

void TestSeveralMailboxes::checkNowWaitsForAnotherMailboxsBox_data()
{
    // The other mailbox's news: two (its question shows) or one (its box).
    QTest::addColumn<int>("otherMails");
    QTest::newRow("over its question") << 2;
    QTest::newRow("over its box") << 1;
}

void TestSeveralMailboxes::checkNowWaitsForAnotherMailboxsBox()
{
    QFETCH(int, otherMails);
    AppFixture f;
    ScriptedPop3Server* work = mailboxServer(AppFixture::mails(otherMails, 10));
    startWith(f, {{QStringLiteral("Work"), work}});
    if (QTest::currentTestFailed())
        return;
    f.form1().ask->setChecked(true);
    f.server.setMessages(AppFixture::mails(2));
    // Check Now is picked from the tray while the other mailbox's first
    // question or box is open: the login window's question waits for it to
    // close, as a tick's check does, and then comes.
    bool open = false;
    bool picked = false;
    QStringList over;
    f.dialogs.onShow = [&](const QString& text) {
        if (open)
            over << text;
        if (picked)
            return;
        picked = true;
        open = true;
        f.start().CheckNow1Click();
        open = false;
    };
    auto& runner = const_cast<MailboxRunner&>(*f.start().mailboxes()->watched()[0].runner);
    QVERIFY(runner.check(100));
    QTRY_VERIFY(picked);
    QTRY_VERIFY(!f.dialogs.questions.isEmpty() &&
                f.dialogs.questions.last().contains(QLatin1String("To: ann@127.0.0.1 (2)")));
    f.dialogs.onShow = nullptr;
    QCOMPARE(over, QStringList());
    QTRY_VERIFY(!f.start().mailboxes()->roundRunning());
    // Each mail popped up once: the other mailbox's before, the two here after.
    QTRY_COMPARE(mailBoxes(f.dialogs.messages), otherMails + 2);
}

void TestSeveralMailboxes::loginWindowsQuestionTakesInTheOthers()
{
    AppFixture f;
    ScriptedPop3Server* work = mailboxServer(AppFixture::mails(2, 10));
    startWith(f, {{QStringLiteral("Work"), work}});
    if (QTest::currentTestFailed())
        return;
    f.form1().ask->setChecked(true);
    MailboxSet& set = *f.start().mailboxes();
    QSignalSpy checks(&set, &MailboxSet::checked);
    // The other mailbox's news come while the login window's mailbox is
    // busy, and wait for it; its check then finds one new mail.
    {
        const MailboxExchange::Turn busy =
            f.start().watch().exchange().begin(MailboxExchange::Purpose::Recheck);
        QVERIFY(busy);
        set.checkAll();
        QTRY_COMPARE(checks.size(), 1);
    }
    f.server.setMessages(AppFixture::mails(1));
    f.dialogs.confirmAnswers = {false};
    f.start().Timer1Timer();

    // One mail here and two there: one question about the three, and "No"
    // lists all three without a box.
    QCOMPARE(
        f.dialogs.questions,
        QStringList{QStringLiteral("There are [ 3 ] mails waiting for POP UP \r\n"
                                   "To: ann@127.0.0.1 (1), Work (2)\r\n Do you want all mails to pop up ?")});
    QTRY_COMPARE(f.summary().RowCount(), 3);
    QCOMPARE(mailBoxes(f.dialogs.messages), 0);
}

void TestSeveralMailboxes::newsDuringAnothersBoxIsAskedAbout()
{
    AppFixture f;
    ScriptedPop3Server* work = mailboxServer(AppFixture::mails(1));
    ScriptedPop3Server* home = mailboxServer(AppFixture::mails(2, 10));
    startWith(f, {{QStringLiteral("Work"), work}, {QStringLiteral("Home"), home}});
    if (QTest::currentTestFailed())
        return;
    f.form1().ask->setChecked(true);
    MailboxSet& set = *f.start().mailboxes();
    auto& workRunner = const_cast<MailboxRunner&>(*set.watched()[0].runner);
    auto& homeRunner = const_cast<MailboxRunner&>(*set.watched()[1].runner);
    QSignalSpy homeChecks(&homeRunner, &MailboxRunner::checked);
    // Work's one mail pops up without a question; Home's two come while its
    // box shows, and are asked about once it has closed.
    bool homeChecked = false;
    f.dialogs.onShow = [&](const QString& text) {
        if (!text.contains(QLatin1String("To: Work")) || std::exchange(homeChecked, true))
            return;
        QVERIFY(homeRunner.check(100));
        QTRY_COMPARE(homeChecks.size(), 1);
    };
    f.dialogs.confirmAnswers = {false};
    QVERIFY(workRunner.check(100));
    QTRY_COMPARE(f.summary().RowCount(), 3);
    f.dialogs.onShow = nullptr;
    QVERIFY(homeChecked);
    QCOMPARE(f.dialogs.questions,
             QStringList{QStringLiteral("There are [ 2 ] mails waiting for POP UP \r\n"
                                        "To: Home (2)\r\n Do you want all mails to pop up ?")});
    // "No": Home's mails are listed without a box.
    QCOMPARE(mailBoxes(f.dialogs.messages), 1);
}

void TestSeveralMailboxes::nextCheckDuringAWaitingMailboxsBox()
{
    AppFixture f;
    ScriptedPop3Server* work = mailboxServer(AppFixture::mails(1));
    ScriptedPop3Server* home = mailboxServer(AppFixture::mails(2, 10));
    startWith(f, {{QStringLiteral("Work"), work}, {QStringLiteral("Home"), home}});
    if (QTest::currentTestFailed())
        return;
    MailboxSet& set = *f.start().mailboxes();
    auto& workRunner = const_cast<MailboxRunner&>(*set.watched()[0].runner);
    auto& homeRunner = const_cast<MailboxRunner&>(*set.watched()[1].runner);
    QSignalSpy homeChecks(&homeRunner, &MailboxRunner::checked);
    // Home's result waits behind Work's box and is told after it; while
    // Home's first box shows, Home's next check ends and takes the place of
    // the result whose mails are being told (a sanitizer build saw the
    // boxes read that result's freed mails).
    int homeBoxes = 0;
    f.dialogs.onShow = [&](const QString& text) {
        if (text.contains(QLatin1String("To: Work")) && homeChecks.isEmpty()) {
            QVERIFY(homeRunner.check(100));
            QTRY_COMPARE(homeChecks.size(), 1);
        } else if (text.contains(QLatin1String("To: Home")) && ++homeBoxes == 1) {
            home->addMessage(AppFixture::mail(QStringLiteral("Bob"), QStringLiteral("Report")));
            QVERIFY(homeRunner.check(100));
            QTRY_COMPARE(homeChecks.size(), 2);
        }
    };
    QVERIFY(workRunner.check(100));
    QTRY_COMPARE(f.summary().RowCount(), 4);
    f.dialogs.onShow = nullptr;
    // Each mail one box: Home's first two from the result told, its third
    // from the check that came meanwhile.
    QCOMPARE(mailBoxes(f.dialogs.messages), 4);
    QCOMPARE(homeBoxes, 3);
    QCOMPARE(f.dialogs.messages.filter(QStringLiteral("Subject: Report")).size(), 1);
}
