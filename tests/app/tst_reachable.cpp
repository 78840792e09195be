// Staying reachable: the window of our own when the notification area is
// missing or refuses the icon, and a second start handing over to the first.
#include "appfixture.h"

#include "app/fallbackwindow.h"
#include "app/popmenu.h"
#include "app/start.h"
#include "app/startup.h"
#include "app/traypresence.h"
#include "platform/application.h"
#include "platform/singleinstance.h"
#include "tray/trayicon.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest/QtTest>

class TestReachable : public QObject
{
    Q_OBJECT

private slots:
    void fallbackWhenNoNotificationArea();
    void fallbackWhenTheIconIsRefused();
    void closingTheFallbackOnlyMinimisesIt();
    void iconComesWhenTheAreaComesLater();
    void panelThatGoesAndComesBack();
    void aPanelThatTellsItsComingAndGoingIsNotAsked();
    void aBlinkingIconTakesThePanelWatchAlong();
    void bringForward();
    void secondInstanceHandsOver();
    void unsafeDirectoryIsNotUsed();
    void secondStartOfTheProgramExits();
};

void TestReachable::fallbackWhenNoNotificationArea()
{
    AppFixture f;
    f.area.available = false;
    f.create();
    TStart& start = f.start();
    QVERIFY(f.loginToMailbox());
    QVERIFY(f.app().IsMinimized());
    QVERIFY(f.area.calls.isEmpty());

    FallbackWindow* window = start.tray().fallbackWindow();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QCOMPARE(window->statusText(), QStringLiteral("No mails waiting"));

    // The menu's commands, as buttons on the same actions.
    const QList<QToolButton*> buttons = window->findChildren<QToolButton*>();
    QStringList captions;
    for (QToolButton* button : buttons)
        captions.append(button->defaultAction()->text());
    QCOMPARE(captions, (QStringList{"&Check Now", "&Mail Summary", "&Run Messenger", "&Enabled",
                                    "&Settings...", "&Help", "&Exit"}));

    // Its "&Check Now" runs the check; the status follows the tooltip.
    f.server.addMessage(AppFixture::mail(QStringLiteral("Ann"), QStringLiteral("Hello")));
    QToolButton* checkNow = window->findChild<QToolButton*>(QStringLiteral("CheckNow1Button"));
    QVERIFY(checkNow);
    QTest::mouseClick(checkNow, Qt::LeftButton);
    QTRY_COMPARE(f.dialogs.messages.size(), 1);
    QCOMPARE(window->statusText(), QStringLiteral("There is [ 1 ] mail waiting for you"));
    QVERIFY(window->isVisible());

    QToolButton* enabled = window->findChild<QToolButton*>(QStringLiteral("EnabledButton"));
    QVERIFY(enabled && enabled->isChecked());
    QTest::mouseClick(enabled, Qt::LeftButton);
    QVERIFY(!start.CheckEnabled());
    QTRY_VERIFY(!start.Timer1->isActive());
}

void TestReachable::fallbackWhenTheIconIsRefused()
{
    AppFixture f;
    f.area.addSucceeds = false;
    f.create();
    TStart& start = f.start();
    QVERIFY(f.loginToMailbox());
    // No error box: the window says where the program is.
    QVERIFY(f.dialogs.messages.isEmpty());
    QVERIFY(start.tray().fallbackWindow() && start.tray().fallbackWindow()->isVisible());

    // The next minimise tries the icon again; once it shows, the window goes.
    f.area.addSucceeds = true;
    start.ShowModal = [](QDialog&) {};
    start.Options1Click();
    QVERIFY(f.area.shown);
    QVERIFY(!start.tray().fallbackWindow()->isVisible());
}

void TestReachable::closingTheFallbackOnlyMinimisesIt()
{
    AppFixture f;
    f.area.available = false;
    f.create();
    QVERIFY(f.loginToMailbox());
    FallbackWindow* window = f.start().tray().fallbackWindow();
    QVERIFY(window);
    window->close();
    QVERIFY(window->isVisible());
    QVERIFY(window->isMinimized());
    QVERIFY(!f.app().Terminated());
}

void TestReachable::iconComesWhenTheAreaComesLater()
{
    AppFixture f;
    f.area.available = false;
    f.create();
    TStart& start = f.start();
    QVERIFY(f.loginToMailbox());
    QVERIFY(start.tray().fallbackWindow()->isVisible());
    QTimer* retry = start.tray().retryTimer();
    QVERIFY(retry && retry->isActive());
    retry->setInterval(AppFixture::TickMs);
    QSignalSpy tries(retry, &QTimer::timeout);

    // Nothing yet: the window stays and so does the retry.
    QVERIFY(tries.wait());
    QVERIFY(f.area.calls.isEmpty());
    QVERIFY(start.tray().fallbackWindow()->isVisible());

    // The panel has come: the icon shows with the current tooltip, the window goes.
    f.area.available = true;
    QTRY_VERIFY(f.area.shown);
    QCOMPARE(f.area.shownTip, QStringLiteral("No mails waiting"));
    QVERIFY(!start.tray().fallbackWindow()->isVisible());
    QVERIFY(!retry->isActive());
}

void TestReachable::panelThatGoesAndComesBack()
{
    AppFixture f;
    f.create();
    TStart& start = f.start();
    QVERIFY(f.loginToMailbox());
    QVERIFY(f.area.shown);
    QVERIFY(!start.tray().fallbackWindow() || !start.tray().fallbackWindow()->isVisible());
    QTimer* watch = start.tray().watchTimer();
    QVERIFY(watch && watch->isActive());
    watch->setInterval(AppFixture::TickMs);

    // The panel goes away while the program runs, and its icon with it.
    f.area.available = false;
    f.area.shown = false;
    QTRY_VERIFY(start.tray().fallbackWindow() && start.tray().fallbackWindow()->isVisible());
    QCOMPARE(start.tray().fallbackWindow()->statusText(), QStringLiteral("No mails waiting"));
    QVERIFY(f.dialogs.messages.isEmpty());
    QVERIFY(!watch->isActive());
    QTimer* retry = start.tray().retryTimer();
    QVERIFY(retry && retry->isActive());
    retry->setInterval(AppFixture::TickMs);

    // It comes back: the icon again, with the current tooltip, and the
    // window goes.
    f.server.addMessage(AppFixture::mail(QStringLiteral("Ann"), QStringLiteral("Hello")));
    start.GetAndDisplayMessages();
    f.area.available = true;
    QTRY_VERIFY(f.area.shown);
    QCOMPARE(f.area.shownTip, QStringLiteral("There is [ 1 ] mail waiting for you"));
    QVERIFY(!start.tray().fallbackWindow()->isVisible());
    QVERIFY(!retry->isActive());
    QVERIFY(watch->isActive());
}

void TestReachable::aPanelThatTellsItsComingAndGoingIsNotAsked()
{
    AppFixture f;
    f.area.tellsAvailability = true; // as a StatusNotifierItem tray's watcher on the bus
    f.create();
    TStart& start = f.start();
    QVERIFY(f.loginToMailbox());
    QVERIFY(f.area.shown);
    // No asking every few seconds.
    QTimer* watch = start.tray().watchTimer();
    QVERIFY(!watch || !watch->isActive());

    // The panel ends: the area says so, and the window of our own comes at once.
    f.area.available = false;
    f.area.shown = false;
    emit f.area.AvailabilityChanged();
    QVERIFY(start.tray().fallbackWindow() && start.tray().fallbackWindow()->isVisible());

    // It starts again: the icon comes back at once, and the window goes.
    f.area.available = true;
    emit f.area.AvailabilityChanged();
    QVERIFY(f.area.shown);
    QVERIFY(!start.tray().fallbackWindow()->isVisible());
    QVERIFY(!start.tray().watchTimer()->isActive());
}

void TestReachable::aBlinkingIconTakesThePanelWatchAlong()
{
    AppFixture f;
    f.create();
    TStart& start = f.start();
    QVERIFY(f.loginToMailbox({AppFixture::mail(QStringLiteral("Ann"), QStringLiteral("Hello"))}));
    QVERIFY(f.area.shown);
    QVERIFY(start.Timer2->isActive()); // a mail waits: the icon blinks
    QTimer* watch = start.tray().watchTimer();
    QVERIFY(watch && watch->isActive());
    // The icon changes far more often than the panel is watched.
    start.Timer2->setInterval(AppFixture::TickMs);
    watch->setInterval(50 * AppFixture::TickMs);
    QSignalSpy blinks(start.Timer2, &QTimer::timeout);
    QSignalSpy watchWakeUps(watch, &QTimer::timeout);

    // The panel goes while the icon blinks: a look that comes with a change
    // of the icon finds it gone, and the window of our own comes...
    f.area.available = false;
    f.area.shown = false;
    QTRY_VERIFY(start.tray().fallbackWindow() && start.tray().fallbackWindow()->isVisible());
    QVERIFY(blinks.count() > 1);
    // ... without the watch's own timer waking the program in between.
    QCOMPARE(watchWakeUps.count(), 0);
    QVERIFY(!watch->isActive());
}

void TestReachable::bringForward()
{
    AppFixture f;
    f.create();
    TStart& start = f.start();
    start.hide();
    start.BringForward(); // not logged in: the login window comes up
    QVERIFY(start.isVisible());
    QVERIFY(f.dialogs.messages.isEmpty());

    QVERIFY(f.loginToMailbox());
    bool iconOutDuringBox = false;
    // The hook runs while the box is up. The flag starts as false, so the test also fails if no
    // box appears.
    f.dialogs.onShow = [&](const QString&) { iconOutDuringBox = !f.area.shown; };
    start.BringForward();
    QCOMPARE(f.dialogs.messages, QStringList{QStringLiteral("Postlark is already running")});
    QVERIFY(iconOutDuringBox);
    QVERIFY(f.area.shown);
    QVERIFY(!start.isVisible());
}

void TestReachable::secondInstanceHandsOver()
{
    QTemporaryDir dir;
    // Access for the owner alone is what lets the claim succeed; unsafeDirectoryIsNotUsed() shows
    // the opposite case.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Held by pointer so that the first instance can be ended in mid-test while the second object
    // still exists.
    auto first = std::make_unique<SingleInstance>(dir.path());
    QCOMPARE(first->claim(), SingleInstance::Claim::Primary);
    QSignalSpy activations(first.get(), &SingleInstance::activationRequested);

    SingleInstance second(dir.path());
    QCOMPARE(second.claim(), SingleInstance::Claim::Forwarded);
    // The request reaches the first instance through the event loop, so it has to be waited for.
    QTRY_COMPARE(activations.size(), 1);

    // Once the first has ended, the next start is the one program.
    first.reset();
    // The second object is still alive here; having forwarded its start, it must not stand in the
    // way of a new claim.
    SingleInstance third(dir.path());
    QCOMPARE(third.claim(), SingleInstance::Claim::Primary);
}

void TestReachable::unsafeDirectoryIsNotUsed()
{
    QTemporaryDir dir;
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::WriteOther | QFile::ReadOther | QFile::ExeOther);
    SingleInstance shared(dir.path());
    QCOMPARE(shared.claim(), SingleInstance::Claim::Unguarded);
    // The refusal has to come before anything is written, so no lock file may be left in a
    // directory that others can write to.
    QVERIFY(!QFile::exists(QDir(dir.path()).filePath(QStringLiteral("postlark.lock"))));

    // An empty path means there is no directory to use, and gives the same answer as an unsuitable
    // one.
    SingleInstance none{QString()};
    QCOMPARE(none.claim(), SingleInstance::Claim::Unguarded);
}

void TestReachable::secondStartOfTheProgramExits()
{
    QTemporaryDir runtime;
    QTemporaryDir config;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Both processes share this environment, which is how they find each other. The private
    // directories and the bus address that leads nowhere keep them apart from the desktop session
    // and settings of whoever runs the test.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=/nonexistent/bus"));

    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(QStringLiteral(POSTLARK_BINARY), {});
    QVERIFY(first.waitForStarted());
    // A started process is not yet ready to be handed anything. Starting the second before this
    // file exists would leave it open which of the two becomes the first.
    QTRY_VERIFY_WITH_TIMEOUT(
        QFile::exists(QDir(runtime.path()).filePath(QStringLiteral("postlark.instance"))), 20000);

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(POSTLARK_BINARY), {});
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    // An exit code of 0 alone would not tell which process gave way, so the first must still be
    // running.
    QCOMPARE(first.state(), QProcess::Running);

    first.kill();
    // Waiting lets the process end before the temporary directories it uses are removed.
    first.waitForFinished();
}

QTEST_MAIN(TestReachable)
#include "tst_reachable.moc"
