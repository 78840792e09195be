// TTrayIcon on a recording notification area: the record it hands over, its properties and
// events, the minimised state, clicks and the menu, a refused add, and removal at the end.
#include "fakedialogs.h"
#include "fakenotificationarea.h"
#include "platform/application.h"
#include "platform/eoutofresources.h"
#include "tray/trayicon.h"

#include <QMenu>
#include <QPixmap>
#include <QtTest>
#include <memory>

using Op = FakeNotificationArea::Op;

namespace {
// Tests tell icons apart by QIcon::cacheKey(), which copies of one icon share. Each call builds a
// new pixmap, so the blue and the red icon have different keys and a comparison shows which one
// was handed over.
QIcon solidIcon(Qt::GlobalColor color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    return QIcon(pixmap);
}
} // namespace

// Drives one TTrayIcon between a real TApplication and a fake notification area. Input enters
// through property writes, through Minimize() and Restore() on the application, or through
// notifications fired by the area. Results are read from the calls the area recorded, from the
// icon, tip and visibility it reports as shown, and from the component's own properties. Scenario
// tests take their steps as strings from a _data() function and play them through run().
class TestTrayIcon : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void constructionFillsTheRecord();
    void constructionTipFallsBackToTitle_data();
    void constructionTipFallsBackToTitle();
    void constructionTakesOverTheApplicationHandlers();

    void propertyWritesAndEvents_data();
    void propertyWritesAndEvents();

    void iconWrites();
    void eventsSeeTheMinimisedFlagInOrder();

    void doubleClickRaisesClickDblClickClick();
    void otherNotificationsAreIgnored();
    void rightClick_data();
    void rightClick();
    void defaultPopupShowsTheMenu();

    void addFailureThrowsAndIsRetried_data();
    void addFailureThrowsAndIsRetried();
    void withoutNotificationAreaNoCallIsMade();
    void destructionRemovesTheIcon();

private:
    // Declared outside the private slots, so QtTest does not take it for a test function.
    void run(const QString& step);

    // Lives as long as the test object and is handed to each new application. Members are
    // destroyed in reverse order, so the tray icon goes before the area and the application it was
    // built on.
    FakeDialogs m_dialogs;
    std::unique_ptr<TApplication> m_app;
    std::unique_ptr<FakeNotificationArea> m_area;
    std::unique_ptr<TTrayIcon> m_tray;
    // QPixmap needs a running GUI application. These initialisers may use it because QTEST_MAIN
    // creates the application before the test object. The two icons stay the same for the whole
    // run, so their cache keys do too.
    QIcon m_appIcon = solidIcon(Qt::blue);
    QIcon m_otherIcon = solidIcon(Qt::red);
};

// QtTest calls this before each test function and before each data row, so no recorded call or
// flag carries over from one row to the next.
void TestTrayIcon::init()
{
    m_app = std::make_unique<TApplication>(m_dialogs);
    // Title and icon must be set before the tray icon is built, because its constructor copies
    // both into the record.
    m_app->setTitle(QStringLiteral("Postlark"));
    m_app->setIcon(m_appIcon);
    m_area = std::make_unique<FakeNotificationArea>();
    m_tray = std::make_unique<TTrayIcon>(*m_area, *m_app);
}

void TestTrayIcon::cleanup()
{
    // The tray icon goes first: its destructor may still send a delete to the area. A test may
    // already have reset it, and resetting an empty pointer does nothing.
    m_tray.reset();
    m_area.reset();
    m_app.reset();
}

// One step of a scenario: "active=1", "separate=0", "hint=text", "icon=other",
// "minimize", "restore".
void TestTrayIcon::run(const QString& step)
{
    // Takes everything after the first equals sign, so a hint may itself contain one. "hint="
    // gives an empty value, and so does a step without the sign.
    const QString value = step.section(QLatin1Char('='), 1);
    // Only "1" switches on; any other value, the empty one included, switches off.
    if (step.startsWith(QLatin1String("active=")))
        m_tray->setActive(value == QLatin1String("1"));
    else if (step.startsWith(QLatin1String("separate=")))
        m_tray->setSeparateIcon(value == QLatin1String("1"));
    else if (step.startsWith(QLatin1String("hint=")))
        m_tray->setHint(value);
    else if (step == QLatin1String("icon=other"))
        m_tray->setIcon(m_otherIcon);
    else if (step == QLatin1String("minimize"))
        m_app->Minimize();
    else if (step == QLatin1String("restore"))
        m_app->Restore();
    else
        QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
}

void TestTrayIcon::constructionFillsTheRecord()
{
    const NotifyIconData& data = m_tray->IconData();
    QCOMPARE(data.cbSize, 88u);
    QCOMPARE(data.uID, 0u);
    // The tip flag is set here because the title is not empty; the row without a title in the next
    // test expects it clear.
    QCOMPARE(data.uFlags, NotifyIconData::NIF_MESSAGE | NotifyIconData::NIF_ICON | NotifyIconData::NIF_TIP);
    QCOMPARE(data.uCallbackMessage, 1025u);
    QCOMPARE(data.szTip, QStringLiteral("Postlark"));
    QCOMPARE(data.hIcon.cacheKey(), m_appIcon.cacheKey());
    QCOMPARE(m_tray->Icon().cacheKey(), m_appIcon.cacheKey());
    QVERIFY(!m_tray->Active());
    QVERIFY(!m_tray->SeparateIcon());
    QVERIFY(m_tray->Hint().isEmpty());
    // Follows whether a notification area is available at construction;
    // withoutNotificationAreaNoCallIsMade() covers the other case.
    QVERIFY(m_tray->NewShell());
    // True as long as no icon stands in the area, so the next occasion to show it sends an add.
    QVERIFY(m_tray->NeedAdd());
    QVERIFY(!m_tray->AppMinimized());
    // Construction only fills the record. Nothing reaches the area before the component is made
    // active.
    QVERIFY(m_area->calls.isEmpty());
}

void TestTrayIcon::constructionTipFallsBackToTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<unsigned>("flags");
    QTest::addColumn<QString>("tip");

    // Message and icon are flagged in every row; only the tip flag depends on the title.
    const unsigned base = NotifyIconData::NIF_MESSAGE | NotifyIconData::NIF_ICON;
    QTest::newRow("title") << "Postlark" << (base | NotifyIconData::NIF_TIP) << "Postlark";
    QTest::newRow("no title, no tip") << "" << base << "";
    QTest::newRow("long title cut to 63")
        << QString(70, QLatin1Char('t')) << (base | NotifyIconData::NIF_TIP) << QString(63, QLatin1Char('t'));
}

void TestTrayIcon::constructionTipFallsBackToTitle()
{
    QFETCH(QString, title);
    QFETCH(unsigned, flags);
    QFETCH(QString, tip);

    // The tray icon from init() has already copied "Postlark", so a new one is built once the
    // title has changed.
    m_tray.reset();
    m_app->setTitle(title);
    m_tray = std::make_unique<TTrayIcon>(*m_area, *m_app);
    QCOMPARE(m_tray->IconData().uFlags, flags);
    QCOMPARE(m_tray->IconData().szTip, tip);

    // The first add carries it.
    m_tray->setActive(true);
    // Active alone does not show the icon; the minimise triggers the add.
    m_app->Minimize();
    // Filtered by kind, because making the component active while not minimised records a delete
    // before the add.
    const QList<FakeNotificationArea::Call> adds = m_area->callsOf(Op::Add);
    QCOMPARE(adds.size(), 1);
    QCOMPARE(adds.first().data.szTip, tip);
    QCOMPARE(adds.first().data.uFlags, flags);
}

void TestTrayIcon::constructionTakesOverTheApplicationHandlers()
{
    // The test's own handlers go in between two tray icons: after the old one is gone and before
    // the new one takes the application over.
    m_tray.reset();
    int previousCalls = 0;
    m_app->OnMinimize = [&](QObject*) { ++previousCalls; };
    m_app->OnRestore = [&](QObject*) { ++previousCalls; };
    m_app->Minimize();
    // Proves that the test's handler really is connected; without this the unchanged count further
    // down would mean nothing.
    QCOMPARE(previousCalls, 1);

    // Built while minimised: the flag starts true, and the old handlers are
    // replaced, not chained.
    m_tray = std::make_unique<TTrayIcon>(*m_area, *m_app);
    QVERIFY(m_tray->AppMinimized());
    m_app->Restore();
    m_app->Minimize();
    // Two more events have passed by now. Chained handlers would have brought the count to 3.
    QCOMPARE(previousCalls, 1);
    QVERIFY(m_tray->AppMinimized());
}

// Each row lists the steps, then the full sequence of calls they cause, then the end state:
// whether the icon stands in the area, the last tip the area took, and whether the main window
// still has its taskbar entry. Shown and tip are separate because the fake keeps the last tip
// after a delete.
void TestTrayIcon::propertyWritesAndEvents_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("shownTip");
    QTest::addColumn<bool>("taskbarVisible");

    const QString title = QStringLiteral("Postlark");
    const QString long70 = QString(70, QLatin1Char('x'));

    QTest::newRow("minimise while inactive shows nothing")
        << QStringList{"minimize"} << QStringList{} << false << "" << true;
    // Switching to active while not minimised sends a delete although no icon is there; the area
    // just has nothing to remove.
    QTest::newRow("active while not minimised shows nothing until the next minimise")
        << QStringList{"active=1"} << QStringList{"delete"} << false << "" << true;
    QTest::newRow("minimise adds, hides the taskbar entry")
        << QStringList{"active=1", "minimize"} << QStringList{"delete", "add"} << true << title << false;
    // The second minimise finds the icon already shown. Another add is sent only while NeedAdd()
    // is true.
    QTest::newRow("second minimise adds nothing") << QStringList{"active=1", "minimize", "minimize"}
                                                  << QStringList{"delete", "add"} << true << title << false;
    // The tip column still holds the title although the icon is gone, since a delete does not
    // reset what the fake last showed.
    QTest::newRow("restore removes, shows the taskbar entry")
        << QStringList{"active=1", "minimize", "restore"} << QStringList{"delete", "add", "delete"} << false
        << title << true;
    // Here active=1 is written while minimised, so it leads straight to an add, without the delete
    // seen in the rows that switch on earlier.
    QTest::newRow("active off and on while minimised")
        << QStringList{"active=1", "minimize", "active=0", "active=1"}
        << QStringList{"delete", "add", "delete", "add"} << true << title << false;
    QTest::newRow("active true written twice while shown")
        << QStringList{"active=1", "minimize", "active=1"} << QStringList{"delete", "add"} << true << title
        << false;
    QTest::newRow("hint while shown") << QStringList{"active=1", "minimize", "hint=3 mails"}
                                      << QStringList{"delete", "add", "modify"} << true << "3 mails" << false;
    // Only the first write changes the hint, so two writes give one modify.
    QTest::newRow("same hint sends nothing")
        << QStringList{"active=1", "minimize", "hint=3 mails", "hint=3 mails"}
        << QStringList{"delete", "add", "modify"} << true << "3 mails" << false;
    // The tip is cut to 63 units: of 70 letters the first 63 arrive.
    QTest::newRow("hint of 70 shows 63")
        << QStringList{"active=1", "minimize", "hint=" + long70} << QStringList{"delete", "add", "modify"}
        << true << long70.left(63) << false;
    // The 63rd unit would be the first half of the emoji: the tip ends before it.
    const QString pairAtCut = QString(62, QLatin1Char('x')) + QString::fromUtf8("\xF0\x9F\x98\x80");
    QTest::newRow("hint cut before a character outside the basic plane")
        << QStringList{"active=1", "minimize", "hint=" + pairAtCut} << QStringList{"delete", "add", "modify"}
        << true << pairAtCut.left(62) << false;
    // The second modify carries an empty tip and therefore no tip flag, which leaves the area's
    // earlier text in place.
    QTest::newRow("empty hint keeps the shown tooltip")
        << QStringList{"active=1", "minimize", "hint=3 mails", "hint="}
        << QStringList{"delete", "add", "modify", "modify"} << true << "3 mails" << false;
    QTest::newRow("hint while inactive sends nothing")
        << QStringList{"hint=3 mails"} << QStringList{} << false << "" << true;
    // The modify is sent although no icon is there, and changes nothing in the area. The hint
    // stays in the record, and the later add delivers it.
    QTest::newRow("hint while absent is shown by the next add")
        << QStringList{"active=1", "hint=3 mails", "minimize"} << QStringList{"delete", "modify", "add"}
        << true << "3 mails" << false;
    // The minimise happened while inactive and left the taskbar entry alone. Switching on
    // afterwards adds the icon but does not hide the entry, hence true in the last column.
    QTest::newRow("hint while inactive is shown by the next add")
        << QStringList{"hint=1 mail", "minimize", "active=1"} << QStringList{"add"} << true << "1 mail"
        << true;
    QTest::newRow("inactive: restore touches nothing")
        << QStringList{"minimize", "restore"} << QStringList{} << false << "" << true;
    QTest::newRow("separate icon while inactive does nothing")
        << QStringList{"separate=1"} << QStringList{} << false << "" << true;
    // With a separate icon, being active is enough: the add comes without a minimise and the
    // taskbar entry stays.
    QTest::newRow("separate icon shows while not minimised")
        << QStringList{"active=1", "separate=1"} << QStringList{"delete", "add"} << true << title << true;
    QTest::newRow("separate icon stays on restore")
        << QStringList{"active=1", "separate=1", "minimize", "restore"} << QStringList{"delete", "add"}
        << true << title << true;
    // Without the separate icon only the minimised state justifies showing it, and the application
    // is not minimised, so it is removed.
    QTest::newRow("separate off while not minimised removes")
        << QStringList{"active=1", "separate=1", "separate=0"} << QStringList{"delete", "add", "delete"}
        << false << title << true;
    // Neither separate write sends anything: the icon is already shown when it goes on, and the
    // minimised state still justifies it when it goes off.
    QTest::newRow("separate off while minimised keeps the icon")
        << QStringList{"active=1", "minimize", "separate=1", "separate=0"} << QStringList{"delete", "add"}
        << true << title << false;
    QTest::newRow("active with separate icon while minimised keeps it shown")
        << QStringList{"separate=1", "minimize", "active=1"} << QStringList{"add"} << true << title << true;
}

void TestTrayIcon::propertyWritesAndEvents()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, calls);
    QFETCH(bool, shown);
    QFETCH(QString, shownTip);
    QFETCH(bool, taskbarVisible);

    for (const QString& step : steps)
        run(step);

    // Compares the whole sequence, so an extra or missing call fails the row even when the end
    // state is right.
    QCOMPARE(m_area->opNames(), calls);
    QCOMPARE(m_area->shown, shown);
    QCOMPARE(m_tray->NeedAdd(), !shown);
    QCOMPARE(m_area->shownTip, shownTip);
    QCOMPARE(m_app->IsMainWindowVisible(), taskbarVisible);
    // Rules for every recorded call, deletes included: the same size, id and callback message, the
    // message and icon flags set, the tip flag set exactly when there is a tip, and no tip above
    // 63 units.
    for (const FakeNotificationArea::Call& call : std::as_const(m_area->calls)) {
        QCOMPARE(call.data.cbSize, 88u);
        QCOMPARE(call.data.uID, 0u);
        QCOMPARE(call.data.uCallbackMessage, 1025u);
        QVERIFY(call.data.uFlags & NotifyIconData::NIF_MESSAGE);
        QVERIFY(call.data.uFlags & NotifyIconData::NIF_ICON);
        QCOMPARE(bool(call.data.uFlags & NotifyIconData::NIF_TIP), !call.data.szTip.isEmpty());
        QVERIFY(call.data.szTip.size() <= 63);
    }
}

void TestTrayIcon::iconWrites()
{
    m_tray->setActive(true);
    // Written while absent: refused by the area, carried by the next add.
    m_tray->setIcon(m_otherIcon);
    // The delete comes from switching to active, the modify from the icon write.
    QCOMPARE(m_area->opNames(), (QStringList{"delete", "modify"}));
    m_app->Minimize();
    QCOMPARE(m_area->calls.last().op, Op::Add);
    // The first check looks at the record the call carried, the next at what the area shows as a
    // result.
    QCOMPARE(m_area->calls.last().iconKey, m_otherIcon.cacheKey());
    QCOMPARE(m_area->shownIconKey, m_otherIcon.cacheKey());

    // The component's own icon object changes nothing.
    m_area->clearCalls();
    // The component compares icons and sends nothing when the same one comes back.
    m_tray->setIcon(m_tray->Icon());
    QVERIFY(m_area->calls.isEmpty());

    // A new picture while shown.
    m_tray->setIcon(m_appIcon);
    QCOMPARE(m_area->opNames(), QStringList{"modify"});
    QCOMPARE(m_area->shownIconKey, m_appIcon.cacheKey());
    QCOMPARE(m_tray->IconData().hIcon.cacheKey(), m_appIcon.cacheKey());
}

void TestTrayIcon::eventsSeeTheMinimisedFlagInOrder()
{
    QStringList log;
    // The sender of these two events is the application, unlike the click events, whose sender is
    // the tray icon.
    m_tray->OnMinimize = [&](QObject* sender) {
        QCOMPARE(sender, m_app.get());
        // A bool is formatted as 0 or 1, so "minimize:1" means that the flag was already set when
        // the event ran.
        log << QStringLiteral("minimize:%1").arg(m_tray->AppMinimized());
    };
    m_tray->OnRestore = [&](QObject* sender) {
        QCOMPARE(sender, m_app.get());
        log << QStringLiteral("restore:%1").arg(m_tray->AppMinimized());
    };
    m_app->Minimize();
    m_app->Restore();
    // The flag is set before the minimise event and cleared after the restore event.
    QCOMPARE(log, (QStringList{"minimize:1", "restore:1"}));
    QVERIFY(!m_tray->AppMinimized());
}

void TestTrayIcon::doubleClickRaisesClickDblClickClick()
{
    QStringList log;
    m_tray->OnClick = [&](QObject* sender) {
        QCOMPARE(sender, m_tray.get());
        log << QStringLiteral("click");
    };
    m_tray->OnDblClick = [&](QObject* sender) {
        QCOMPARE(sender, m_tray.get());
        log << QStringLiteral("dblclick");
    };
    // Windows reports a double click as press, release, double click, release. Each release raises
    // a click, which puts one before and one after the double click.
    m_area->doubleClick();
    QCOMPARE(log, (QStringList{"click", "dblclick", "click"}));
}

void TestTrayIcon::otherNotificationsAreIgnored()
{
    int events = 0;
    m_tray->OnClick = [&](QObject*) { ++events; };
    m_tray->OnDblClick = [&](QObject*) { ++events; };
    m_tray->OnRightClick = [&](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { ++events; };
    m_area->fire(512);                                          // a move
    m_area->fire(513);                                          // a press
    // The record registers 1025 as its callback message. With 1024 even a button release, which
    // would otherwise count as a click, must not raise an event.
    emit m_area->Notify(1024, INotificationArea::WM_LBUTTONUP); // another message
    QCOMPARE(events, 0);
    // Unassigned events are simply not raised.
    m_tray->OnClick = nullptr;
    // With no handler left the counter cannot rise; the point is that the click passes without an
    // attempt to call an empty handler.
    m_area->click();
    QCOMPARE(events, 0);
}

void TestTrayIcon::rightClick_data()
{
    QTest::addColumn<bool>("withMenu");
    QTest::addColumn<bool>("mainWindowVisible");
    QTest::addColumn<bool>("separate");
    QTest::addColumn<bool>("menuShown");

    // A menu that is set opens when the main window is hidden or the separate icon is on.
    // OnRightClick is raised in all four rows.
    QTest::newRow("minimised: menu") << true << false << false << true;
    QTest::newRow("window visible: no menu") << true << true << false << false;
    QTest::newRow("window visible, separate icon: menu") << true << true << true << true;
    QTest::newRow("no menu set") << false << false << false << false;
}

void TestTrayIcon::rightClick()
{
    QFETCH(bool, withMenu);
    QFETCH(bool, mainWindowVisible);
    QFETCH(bool, separate);
    QFETCH(bool, menuShown);

    QMenu menu;
    QList<QPoint> popups;
    // Replaces the real popup, so no menu window opens and the position can be checked.
    m_tray->PopupAt = [&](QMenu* shown, const QPoint& at) {
        QCOMPARE(shown, &menu);
        popups << at;
    };
    if (withMenu)
        m_tray->setPopupMenu(&menu);
    m_tray->setSeparateIcon(separate);
    // Visibility is set directly, without minimising. The menu rule therefore has to look at the
    // main window and not at the minimised flag.
    m_app->ShowMainWindow(mainWindowVisible);

    QStringList log;
    m_tray->OnRightClick = [&](QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                               int y) {
        QCOMPARE(sender, m_tray.get());
        QCOMPARE(button, Qt::RightButton);
        QCOMPARE(shift, Qt::KeyboardModifiers());
        // Logging the number of popups so far pins the order: "after 1 popups" is only possible
        // when the menu opens before the event.
        log << QStringLiteral("right %1,%2 after %3 popups").arg(x).arg(y).arg(popups.size());
    };
    // The notification itself carries no position; the coordinates of the event and of the popup
    // come from the area's cursor.
    m_area->cursor = QPoint(640, 12);
    m_area->rightClick();

    QCOMPARE(popups, menuShown ? QList<QPoint>{QPoint(640, 12)} : QList<QPoint>{});
    QCOMPARE(log, QStringList{QStringLiteral("right 640,12 after %1 popups").arg(menuShown ? 1 : 0)});
}

void TestTrayIcon::defaultPopupShowsTheMenu()
{
    QMenu menu;
    menu.addAction(QStringLiteral("&Exit"));
    // PopupAt stays unassigned here, so the component's own way of showing the menu runs.
    m_tray->setPopupMenu(&menu);
    m_tray->setActive(true);
    m_app->Minimize();
    m_area->cursor = QPoint(100, 50);
    m_area->rightClick();
    // Runs the event loop until the menu is visible or the time limit passes, as it need not be up
    // as soon as the click returns.
    QTRY_VERIFY(menu.isVisible());
    menu.hide();
}

void TestTrayIcon::addFailureThrowsAndIsRetried_data()
{
    QTest::addColumn<QStringList>("retry");

    // A second minimise normally adds nothing. It does here because the failed add left NeedAdd()
    // true.
    QTest::newRow("next minimise") << QStringList{"minimize"};
    QTest::newRow("restore and minimise") << QStringList{"restore", "minimize"};
    QTest::newRow("active off and on") << QStringList{"active=0", "active=1"};
    // The application is still minimised and active, so this write is one more occasion to show
    // the icon.
    QTest::newRow("separate icon on") << QStringList{"separate=1"};
}

void TestTrayIcon::addFailureThrowsAndIsRetried()
{
    QFETCH(QStringList, retry);

    int minimizeEvents = 0;
    m_tray->OnMinimize = [&](QObject*) { ++minimizeEvents; };
    m_tray->setActive(true);
    m_area->addSucceeds = false;
    QString error;
    try {
        // The exception has to travel from the component's minimise handler out through the
        // application's Minimize().
        m_app->Minimize();
    } catch (const EOutOfResources& e) {
        error = QString::fromUtf8(e.what());
    }
    QCOMPARE(error, QStringLiteral("Cannot create shell notification icon"));
    QVERIFY(m_tray->NeedAdd());
    QVERIFY(!m_area->shown);
    // The taskbar entry went before the add failed; the component knows the
    // application is minimised; the exception left before the event.
    QVERIFY(!m_app->IsMainWindowVisible());
    QVERIFY(m_tray->AppMinimized());
    QCOMPARE(minimizeEvents, 0);

    m_area->addSucceeds = true;
    // Drops the failed attempt, so the count of adds below covers the retry alone.
    m_area->clearCalls();
    for (const QString& step : retry)
        run(step);
    QCOMPARE(m_area->callsOf(Op::Add).size(), 1);
    QVERIFY(m_area->shown);
    QVERIFY(!m_tray->NeedAdd());
    QCOMPARE(m_area->shownTip, QStringLiteral("Postlark"));
}

void TestTrayIcon::withoutNotificationAreaNoCallIsMade()
{
    // Availability is read at construction, so the component is rebuilt after the switch. The list
    // of calls is not cleared in this test: destroying the first, inactive tray icon must have
    // sent nothing either.
    m_tray.reset();
    m_area->available = false;
    m_tray = std::make_unique<TTrayIcon>(*m_area, *m_app);
    QVERIFY(!m_tray->NewShell());

    m_tray->setActive(true);
    m_app->Minimize();
    // The taskbar entry still goes while Active.
    QVERIFY(!m_app->IsMainWindowVisible());
    m_tray->setHint(QStringLiteral("2 mails"));
    m_tray->setIcon(m_otherIcon);
    m_tray->setSeparateIcon(true);
    m_app->Restore();
    // Switching off and the destructor are the places that would otherwise send a delete; both
    // must stay silent as well.
    m_tray->setActive(false);
    m_tray.reset();
    QVERIFY(m_area->calls.isEmpty());
}

void TestTrayIcon::destructionRemovesTheIcon()
{
    m_tray->setActive(true);
    m_app->Minimize();
    QVERIFY(m_area->shown);
    m_tray.reset();
    QVERIFY(!m_area->shown);
    QCOMPARE(m_area->calls.last().op, Op::Delete);

    // The application's handlers outlive the component harmlessly.
    m_area->clearCalls();
    // The application can still be minimised and restored after its tray icon is gone, so what the
    // component installed there must not reach the destroyed object or the area.
    m_app->Restore();
    m_app->Minimize();
    QVERIFY(m_area->calls.isEmpty());
}

// The application object made here is also what the QMenu tests rely on.
QTEST_MAIN(TestTrayIcon)
#include "tst_trayicon.moc"
