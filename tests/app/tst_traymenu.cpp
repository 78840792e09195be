// The tray menu and its commands, the double-click and the blinking.
#include "appfixture.h"
#include "watch/mailboxwatch.h"

#include "app/passoptions.h"
#include "app/popmenu.h"
#include "app/start.h"
#include "app/startup.h"
#include "platform/application.h"
#include "platform/launcher.h"
#include "platform/programicons.h"
#include "pop3/pop3client.h"
#include "settings/form1.h"
#include "settings/spinedit.h"
#include "settings/useroptions.h"
#include "summary/summary.h"
#include "tray/trayicon.h"
#include "watch/mailboxexchange.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <QtTest/QtTest>

namespace {
// Picks a menu item as the user does: its command runs from the event loop,
// which this delivers now.
void choose(QAction* item)
{
    // A null receiver delivers the queued calls of every object in this thread, so the helper need
    // not know which object owns the handler. The handler has finished when choose() returns, and
    // a test can check its effect on the next line. Posted events of other types stay in the
    // queue.
    item->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}
} // namespace

// QtTest runs the private slots in the order declared and takes the rows of a slot from its _data
// partner. Each test builds its own AppFixture, so no login, option or recorded box carries over
// from one test to the next.
class TestTrayMenu : public QObject
{
    Q_OBJECT

private slots:
    void menuItems();
    void rightClickShowsTheMenu();
    void enabledOffAndOn_data();
    void enabledOffAndOn();
    void blinkPhase();
    void emptyPathTexts();
    void pathStartsTheMailProgram();
    void startFailureIsTold();
    void longQuotedPathIsToldWhy();
    void helpAndExit();
    void mailSummary_data();
    void mailSummary();
    void mailSummaryRefreshWithoutServer();
    void settingsWindow();
    void settingsWindowBuiltAtFirstOpening();
    void settingsWindowClosedWithoutOk();

private:
    static void loginWith(AppFixture& f, int mails);
};

// Brings a created fixture to the usual starting point: logged in to a mailbox with the given
// number of mails, with the tray icon shown. A failed QVERIFY here returns from this helper only;
// the failure is recorded, but the calling test goes on with its next line.
void TestTrayMenu::loginWith(AppFixture& f, int mails)
{
    f.create();
    // This comes before the login because the login already counts the mails, and that first count
    // must run with the option off.
    f.form1().PopUpChkBox->setChecked(false);
    QVERIFY(f.loginToMailbox(AppFixture::mails(mails)));
    QVERIFY(f.area.shown);
}

void TestTrayMenu::menuItems()
{
    AppFixture f;
    f.create();
    PopMenu& menu = *f.start().popmenu;
    QStringList captions;
    QStringList names;
    // Separators are actions too, so they stand in both lists, as a dash among the captions and
    // under their own object names N4, N2 and N1. Comparing whole lists fixes the order of the
    // items as well as their texts.
    for (QAction* action : menu.actions()) {
        captions.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        names.append(action->objectName());
        QVERIFY(action->isEnabled());
    }
    QCOMPARE(captions, (QStringList{"&Check Now", "&Mail Summary", "-", "&Run Messenger", "-", "&Enabled",
                                    "&Settings...", "&Help", "-", "&Exit"}));
    QCOMPARE(names, (QStringList{"CheckNow1", "MailSummary1", "N4", "RunMailer1", "N2", "Enabled", "Options1",
                                 "Help1", "N1", "Exit1"}));
    QVERIFY(menu.CheckNow1->font().bold());
    QVERIFY(!menu.MailSummary1->font().bold());
    QCOMPARE(menu.defaultAction(), menu.CheckNow1);
    QVERIFY(menu.Enabled->isCheckable() && menu.Enabled->isChecked());
    QVERIFY(f.start().Tray->PopupMenu() == &menu);
}

void TestTrayMenu::rightClickShowsTheMenu()
{
    AppFixture f;
    loginWith(f, 0);
    QList<QMenu*> shown;
    // The recorder takes the place of the function that opens the menu. It notes which menu was
    // asked for and returns at once, so the test does not wait for a menu to be closed.
    f.start().Tray->PopupAt = [&](QMenu* menu, const QPoint&) { shown.append(menu); };
    f.area.rightClick();
    QCOMPARE(shown, QList<QMenu*>{f.start().popmenu});

    // The menu's own item runs its handler.
    const int before = f.server.connectionCount();
    choose(f.start().popmenu->CheckNow1);
    QCOMPARE(f.server.connectionCount(), before + 1);
    QCOMPARE(f.dialogs.messages, QStringList{QStringLiteral("No new mails for : ann...")});
}

void TestTrayMenu::enabledOffAndOn_data()
{
    QTest::addColumn<int>("mails");
    QTest::addColumn<bool>("throughMenu");
    QTest::newRow("mail waits") << 2 << false;
    QTest::newRow("mail waits, menu item") << 2 << true;
    QTest::newRow("no mail") << 0 << false;
}

void TestTrayMenu::enabledOffAndOn()
{
    QFETCH(int, mails);
    QFETCH(bool, throughMenu);
    AppFixture f;
    loginWith(f, mails);
    TStart& start = f.start();
    // Triggering a checkable QAction flips its mark by itself, while EnabledClick() is called with
    // the mark untouched. The two ways therefore reach the handler from different states and must
    // still end alike, which is why all rows share the checks below.
    const auto toggle = [&] {
        if (throughMenu)
            choose(start.popmenu->Enabled);
        else
            start.EnabledClick();
    };
    QCOMPARE(start.Timer2->isActive(), mails > 0);

    toggle();
    QVERIFY(!start.CheckEnabled());
    QVERIFY(!start.Timer1->isActive());
    QVERIFY(!start.Timer2->isActive());
    // QIcon has no equality operator, so icons are compared by cacheKey(), which copies of one
    // icon share. This line checks what the tray object holds; the next checks what the tray area
    // was given to show.
    QCOMPARE(start.Tray->Icon().cacheKey(), SettingsIcon().cacheKey());
    QCOMPARE(f.area.shownIconKey, SettingsIcon().cacheKey());

    toggle();
    QVERIFY(start.CheckEnabled());
    QVERIFY(start.Timer1->isActive());
    // The check timer must start again with its full interval, not with what was left when it
    // stopped. One second is allowed for the test's own run time: with an interval of 300000 ms,
    // more than 299000 ms must remain.
    QCOMPARE(start.Timer1->remainingTime() > start.Timer1->interval() - 1000, true);
    if (mails > 0) {
        // The blink resumes; its next tick replaces the crossed-out icon.
        QVERIFY(start.Timer2->isActive());
        QCOMPARE(start.Tray->Icon().cacheKey(), SettingsIcon().cacheKey());
        start.Timer2Timer();
        QVERIFY(start.Tray->Icon().cacheKey() != SettingsIcon().cacheKey());
    } else {
        // With no mail there is no tick to replace the crossed-out icon, so switching on must
        // itself bring back the app icon.
        QVERIFY(!start.Timer2->isActive());
        QCOMPARE(start.Tray->Icon().cacheKey(), AppIcon().cacheKey());
    }
}

void TestTrayMenu::blinkPhase()
{
    AppFixture f;
    loginWith(f, 1);
    TStart& start = f.start();
    start.Timer2->setInterval(3600000); // running, but the ticks are the test's
    // Phase 0 shows the summary icon and moves to phase 1, which shows the app icon. Setting the
    // phase by hand makes the sequence independent of any tick that came before.
    start.BlinkPhase = 0;
    start.Timer2Timer();
    QCOMPARE(start.Tray->Icon().cacheKey(), SummaryIcon().cacheKey());
    QCOMPARE(start.BlinkPhase, 1);
    start.Timer2Timer();
    QCOMPARE(start.Tray->Icon().cacheKey(), AppIcon().cacheKey());
    // The third tick shows the summary icon again and leaves the app icon due. Both facts matter
    // below: the check without mail has an icon to replace, and the phase is not the starting one.
    start.Timer2Timer(); // an odd number of ticks

    // A check that finds no mail stops the blink and shows the app icon.
    f.server.setMessages({});
    start.Timer1Timer();
    QVERIFY(!start.Timer2->isActive());
    QCOMPARE(start.Tray->Icon().cacheKey(), AppIcon().cacheKey());
    // Mail again: the blink goes on with the phase that is due.
    f.server.setMessages({AppFixture::mail(QStringLiteral("S"), QStringLiteral("T"))});
    start.Timer1Timer();
    QVERIFY(start.Timer2->isActive());
    // The app icon comes first here because the phase survived the pause. Had it been set back to
    // 0, this tick would show the summary icon.
    start.Timer2Timer();
    QCOMPARE(start.Tray->Icon().cacheKey(), AppIcon().cacheKey());
    start.Timer2Timer();
    QCOMPARE(start.Tray->Icon().cacheKey(), SummaryIcon().cacheKey());

    // The real timer ticks too.
    start.Timer2->setInterval(5);
    // No tick can slip in between the new interval and this reading, since timers fire only from
    // the event loop, which first runs inside QTRY_VERIFY.
    const qint64 now = start.Tray->Icon().cacheKey();
    QTRY_VERIFY(start.Tray->Icon().cacheKey() != now);
}

void TestTrayMenu::emptyPathTexts()
{
    AppFixture f;
    loginWith(f, 0);
    QVERIFY(f.form1().path->text().isEmpty());
    QList<bool> iconShownDuringBox;
    // Called while a box is up, so it records whether the tray icon is visible at that moment and
    // not after the box has closed.
    f.dialogs.onShow = [&](const QString&) { iconShownDuringBox.append(f.area.shown); };
    // The menu item and the double-click read the same empty path but each has its own text, so
    // the order of these two calls is the order of the expected messages.
    f.start().RunMailer1Click();
    f.area.doubleClick();
    QCOMPARE(
        f.dialogs.messages,
        (QStringList{QStringLiteral("Default messanger is not selected, Please select in the Settings...."),
                     QStringLiteral("Default mailer is not selected, Please select in the Settings..")}));
    QCOMPARE(iconShownDuringBox, (QList<bool>{false, false}));
    QVERIFY(f.area.shown);
    QVERIFY(f.launcher.programs.isEmpty());
}

void TestTrayMenu::pathStartsTheMailProgram()
{
    AppFixture f;
    loginWith(f, 0);
    // The quoted folder name holds a space. The launcher must get the line exactly as typed, with
    // the quotes still in it, because splitting it is not the caller's work.
    const QString command = QStringLiteral("mail-reader --folder 'In box'");
    f.form1().path->setText(command);
    f.start().RunMailer1Click();
    f.area.doubleClick();
    // 7 + 300 = 307 characters, so the line is longer than the launcher's limit.
    const QString longCommand = QStringLiteral("reader ") + QString(300, QLatin1Char('a'));
    f.form1().path->setText(longCommand);
    choose(f.start().popmenu->RunMailer1);
    // The whole line reaches the launcher, which uses its first 255 characters.
    QCOMPARE(f.launcher.programs, (QStringList{command, command, longCommand}));
    QVERIFY(f.dialogs.messages.isEmpty());
}

void TestTrayMenu::startFailureIsTold()
{
    AppFixture f;
    loginWith(f, 0);
    f.form1().path->setText(QStringLiteral("/nowhere --compose"));
    f.launcher.startSucceeds = false;
    QList<bool> iconShownDuringBox;
    f.dialogs.onShow = [&](const QString&) { iconShownDuringBox.append(f.area.shown); };
    f.start().RunMailer1Click();
    f.area.doubleClick();
    // The text names the program file alone, /nowhere, without the argument that follows it.
    // Unlike the empty path, a failed start gives the same text for the menu item and the
    // double-click.
    const QString told = QStringLiteral("The mail program could not be started: there is no file /nowhere.");
    QCOMPARE(f.dialogs.messages, (QStringList{told, told}));
    QCOMPARE(iconShownDuringBox, (QList<bool>{false, false}));
    QVERIFY(f.area.shown);
    QCOMPARE(f.launcher.programs.size(), 2);
}

// A quoted path that the 255-character limit cuts inside its quotes: the box
// names the limit, not a quote the user never left open.
void TestTrayMenu::longQuotedPathIsToldWhy()
{
    AppFixture f;
    loginWith(f, 0);
    QtLauncher real;
    f.launcher.realLauncher = &real;
    // The opening quote and /home/ann/ make 11 characters, the filler 260 and the end 8, 279 in
    // all. The first 255 hold the opening quote and 244 of the filler, so the closing quote at
    // position 279 is lost.
    const QString path =
        QStringLiteral("'/home/ann/") + QString(260, QLatin1Char('m')) + QStringLiteral("/mailer'");
    f.form1().path->setText(path);
    f.area.doubleClick();
    QCOMPARE(
        f.dialogs.messages,
        (QStringList{QStringLiteral("The mail program could not be started: only the first 255 characters of "
                                    "its command line are used, and they leave a quote open.")}));
    QCOMPARE(f.launcher.programs, (QStringList{path}));
}

void TestTrayMenu::helpAndExit()
{
    AppFixture f;
    loginWith(f, 0);
    choose(f.start().popmenu->Help1);
    QCOMPARE(f.launcher.help, (QList<QPair<QString, int>>{{QStringLiteral("Postlark.hlp"), 1}}));
    // Leaving the program must not start a last mailbox check, so the connection count has to stay
    // as it is.
    const int before = f.server.connectionCount();
    choose(f.start().popmenu->Exit1);
    QVERIFY(f.app().Terminated());
    QCOMPARE(f.server.connectionCount(), before);
}

void TestTrayMenu::mailSummary_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::newRow("enabled") << true;
    QTest::newRow("disabled") << false;
}

void TestTrayMenu::mailSummary()
{
    QFETCH(bool, enabled);
    AppFixture f;
    loginWith(f, 3);
    TStart& start = f.start();
    if (!enabled)
        start.EnabledClick();
    // The server drops from 3 mails to 1 after the login, so the two counts can be told apart: the
    // refresh brings the client to 1 while the watch and the hint stay at 3.
    f.server.setMessages({AppFixture::mail(QStringLiteral("S"), QStringLiteral("T"))});

    bool restoredDuring = false;
    bool timerStoppedDuring = false;
    bool iconGoneDuring = false;
    QDialog* shown = nullptr;
    // Stands in for the modal run of the window: what it records is the state while the window
    // would be open, and its return counts as the closing.
    start.ShowModal = [&](QDialog& window) {
        shown = &window;
        restoredDuring = !f.app().IsMinimized();
        timerStoppedDuring = !start.Timer1->isActive();
        iconGoneDuring = !f.area.shown;
    };
    const int before = f.server.connectionCount();
    start.MailSummary1Click();

    QVERIFY(shown == &f.summary());
    QVERIFY(restoredDuring);
    QVERIFY(timerStoppedDuring);
    QVERIFY(iconGoneDuring);
    QVERIFY(f.app().IsMinimized());
    QVERIFY(f.area.shown);
    // The refresh: Connect, Stat, Quit; the count only, nothing announced.
    QCOMPARE(f.server.connectionCount(), before + 1);
    // Connections are numbered from 0, so the count taken before the command is the index of the
    // new one. value(3) is the fourth line received; in a shorter conversation it gives an empty
    // array, and the comparison fails without an out-of-range access.
    QCOMPARE(f.server.received(before).value(3), QByteArray("STAT\r\n"));
    QCOMPARE(start.watch().client().MsgCount(), 1);
    QCOMPARE(start.watch().MailCount(), 3);
    QCOMPARE(start.Tray->Hint(), QStringLiteral("There are [ 3 ] mails waiting for you"));
    // The check timer stops for the window in both rows, but may start again only if checking was
    // enabled before.
    QCOMPARE(start.Timer1->isActive(), enabled);
}

void TestTrayMenu::mailSummaryRefreshWithoutServer()
{
    AppFixture f;
    loginWith(f, 0);
    TStart& start = f.start();
    start.ShowModal = [](QDialog&) {};
    // Changed after the login, so the login itself succeeds and only the refresh meets an address
    // where nothing answers.
    start.watch().client().setHost(AppFixture::closedAddress());
    start.MailSummary1Click();
    // Told once: the status query is not tried on a connection not made.
    QCOMPARE(f.dialogs.messages,
             QStringList{QStringLiteral("Error connecting to the host : ") + start.Addressc->currentText()});
    // The failed connection must leave nothing half done: the exchange has ended, and the check
    // timer runs again as after a successful refresh.
    QVERIFY(!start.exchange().isRunning());
    QVERIFY(start.Timer1->isActive());
}

void TestTrayMenu::settingsWindow()
{
    AppFixture f;
    loginWith(f, 0);
    TStart& start = f.start();
    bool timerRunningDuring = false;
    bool restoredDuring = false;
    QDialog* shown = nullptr;
    start.ShowModal = [&](QDialog& window) {
        shown = &window;
        restoredDuring = !f.app().IsMinimized();
        // Unlike the summary window, the settings window leaves the check timer running while it
        // is open.
        timerRunningDuring = start.Timer1->isActive();
    };
    const int before = f.server.connectionCount();
    choose(start.popmenu->Options1);
    QVERIFY(shown == &f.form1());
    QVERIFY(restoredDuring);
    QVERIFY(timerRunningDuring);
    QVERIFY(f.app().IsMinimized());
    QVERIFY(f.area.shown);
    QCOMPARE(f.server.connectionCount(), before);
}

namespace {
// The program's settings windows among the application's windows.
int settingsWindows()
{
    // The list includes hidden windows, so a settings window that was built but never shown, or
    // closed again, is counted too.
    const QWidgetList windows = QApplication::topLevelWidgets();
    return int(std::count_if(windows.cbegin(), windows.cend(),
                             [](const QWidget* window) { return qobject_cast<const TForm1*>(window); }));
}

// What the settings window's controls show.
struct Shown
{
    // The order of the members is the order of the values in shownIn() and in the expected lists:
    // sound, pop-up, ask, whether ask can be changed, minutes, path.
    bool sound, popUp, ask, askEnabled;
    int minutes;
    QString path;
    bool operator==(const Shown&) const = default;
};
Shown shownIn(const TForm1& window)
{
    return {window.Sound->isChecked(), window.PopUpChkBox->isChecked(),
            window.ask->isChecked(),   window.ask->isEnabled(),
            window.MinitsValue(),      window.path->text()};
}
} // namespace

void TestTrayMenu::settingsWindowBuiltAtFirstOpening()
{
    AppFixture f;
    // loginWith() is not used here because it sets a check box in the settings window, and this
    // test needs the time before that window exists.
    f.create("[HKEY_CURRENT_USER\\Software\\PLK_Postlark]\n"
             "\"Interval\"=\"12\"\n\"Beep\"=\"False\"\n\"PopUp\"=\"False\"\n"
             "\"DefaultMailerPath\"=\"mail-reader --inbox\"\n");
    QVERIFY(f.loginToMailbox());
    // In the tray with the stored options in force, and no settings window.
    QCOMPARE(settingsWindows(), 0);
    QVERIFY(!f.startup->settingsWindowBuilt());
    QCOMPARE(f.start().Timer1->interval(), 12 * UserOptions::MsPerMinute);
    QVERIFY(!f.options().sound);
    QVERIFY(!f.options().popUp());

    TStart& start = f.start();
    QList<QDialog*> shown;
    QList<Shown> showing;
    // The controls are read inside the opening, which is when they must agree with the options.
    // The cast holds because the only command chosen in this test is the one that opens the
    // settings window.
    start.ShowModal = [&](QDialog& window) {
        shown.append(&window);
        showing.append(shownIn(static_cast<TForm1&>(window)));
    };
    choose(start.popmenu->Options1);
    QCOMPARE(settingsWindows(), 1);
    QCOMPARE(shown, QList<QDialog*>{&f.form1()});
    const QString path = QStringLiteral("mail-reader --inbox");
    QCOMPARE(showing.last(), (Shown{false, false, false, false, 12, path}));

    // Changed outside the window while it was hidden: the next opening shows
    // the options as they are then, in the same window.
    f.options().sound = true;
    f.options().setPopUp(true);
    choose(start.popmenu->Options1);
    QCOMPARE(settingsWindows(), 1);
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown.last(), shown.first());
    // Nothing here sets ask directly. It follows the pop-up option: off and greyed in the first
    // opening, on and changeable after setPopUp(true).
    QCOMPARE(showing.last(), (Shown{true, true, true, true, 12, path}));
}

// Closed by the window manager instead of OK: what the user changed is in
// force at once, as every change in the window is, but nothing is saved and
// the check timer keeps its interval.
void TestTrayMenu::settingsWindowClosedWithoutOk()
{
    AppFixture f;
    loginWith(f, 0);
    TStart& start = f.start();
    // The interval and the stored text are taken before the window opens, as the values that must
    // still hold after it was closed without OK.
    const int interval = start.Timer1->interval();
    const QString stored = f.settingsText();
    // Plays the user: changes the controls, then leaves through reject(), the way a dialog ends
    // when it is closed without being accepted.
    start.ShowModal = [](QDialog& window) {
        auto& settings = static_cast<TForm1&>(window);
        settings.Sound->setChecked(false);
        settings.PopUpChkBox->setChecked(false);
        settings.path->setText(QStringLiteral("mail-reader"));
        settings.Minits->setText(QStringLiteral("7"));
        settings.reject();
    };
    choose(start.popmenu->Options1);
    QVERIFY(!f.options().sound);
    QVERIFY(!f.options().popUp());
    // The ask box was not touched above; the option is off because pop-up is off.
    QVERIFY(!f.options().ask);
    QCOMPARE(f.options().minutes(), 7);
    QCOMPARE(f.options().mailerPath, QStringLiteral("mail-reader"));
    // The options already say 7 minutes, but the running timer must not have taken that over.
    QCOMPARE(start.Timer1->interval(), interval);
    QCOMPARE(f.settingsText(), stored);
    // The pass reads them.
    QCOMPARE(start.passOptions()->user().sound, false);
    QCOMPARE(start.passOptions()->user().popUp, false);
}

// Creates the QApplication that the windows need and runs the slots. The moc file is included
// below because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestTrayMenu)
#include "tst_traymenu.moc"
