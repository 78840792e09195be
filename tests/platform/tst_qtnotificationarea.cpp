// The notification area over Qt's tray support. Without a tray only the
// refusals and the mapping of Qt's reports can be tested; the rest needs a
// real tray host: run with POSTLARK_TRAY_DISPLAY naming an X display that has
// one (see with-real-tray.sh next to this file).
#include "fakedialogs.h"
#include "platform/application.h"
#include "platform/guiapplication.h"
#include "platform/qtnotificationarea.h"
#include "tray/trayicon.h"

#include <QFileInfo>
#include <QMenu>
#include <QPixmap>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTextDocument>
#include <QtTest>
#include <stdexcept>

namespace {
// Builds a record as the tray component would hand it over. An empty tip leaves NIF_TIP out, which
// means "keep the tooltip" and not "clear it". Each call makes a new picture with a cache key of
// its own, even for the same colour, so tests can tell which record's icon is showing.
NotifyIconData record(const QString& tip, Qt::GlobalColor color = Qt::blue)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    NotifyIconData data;
    data.cbSize = 88;
    data.uFlags = NotifyIconData::NIF_MESSAGE | NotifyIconData::NIF_ICON;
    if (!tip.isEmpty())
        data.uFlags |= NotifyIconData::NIF_TIP;
    data.uCallbackMessage = 1025;
    data.hIcon = QIcon(pixmap);
    data.szTip = tip;
    return data;
}

// Counts the tooltip changes a widget is told of.
class TipChanges : public QObject
{
public:
    int count = 0;

protected:
    // Just counts: the event goes on to the widget, as the base class returns false.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ToolTipChange)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

const char* const noTray = "No notification area on this display: run under Xvfb with a tray host, "
                           "e.g. tests/platform/with-real-tray.sh ctest -R tst_qtnotificationarea";
} // namespace

using MouseEvents = QList<int>;

// The first tests need no tray: they check the pure functions mouseEventsFor and displayedTip, and
// the refusals. The others skip themselves without a tray; they add an icon, then look at Qt's own
// QSystemTrayIcon or at the Notify signal. Qt's reports are imitated by emitting activated, except
// in one test that clicks with xdotool, and the last one puts TTrayIcon and TApplication on top.
class TestQtNotificationArea : public QObject
{
    Q_OBJECT

private slots:
    void mapsWhatQtReports_data();
    void mapsWhatQtReports();
    void tipsShowAsWritten_data();
    void tipsShowAsWritten();
    void withoutATrayEverythingIsRefused();
    void showsUpdatesAndRemovesTheIcon();
    void aChangeTellsQtOnlyWhatChanged();
    void reportsTheMouseToTheRecordsMessage();
    void anErrorOfAHandlerReachesTheApplication();
    void realClicksArriveAsTheShellTellsThem();
    void theTrayIconComponentLivesInARealTray();
};

void TestQtNotificationArea::mapsWhatQtReports_data()
{
    QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
    QTest::addColumn<QtNotificationArea::TrayKind>("kind");
    QTest::addColumn<MouseEvents>("events");

    const auto xembed = QtNotificationArea::TrayKind::XEmbed;
    const auto sni = QtNotificationArea::TrayKind::StatusNotifierItem;
    QTest::newRow("click") << QSystemTrayIcon::Trigger << xembed << MouseEvents{514};
    // Qt has already reported the first click as a Trigger, which gave 514. Both reports together
    // make 514, 515, 514.
    QTest::newRow("double click after its Trigger")
        << QSystemTrayIcon::DoubleClick << xembed << MouseEvents{515, 514};
    QTest::newRow("right click") << QSystemTrayIcon::Context << xembed << MouseEvents{517};
    // An empty list means that nothing is passed on.
    QTest::newRow("middle click") << QSystemTrayIcon::MiddleClick << xembed << MouseEvents{};
    QTest::newRow("unknown") << QSystemTrayIcon::Unknown << xembed << MouseEvents{};
    // A StatusNotifierItem host reports a click only as an activation: it
    // stands for the double click.
    QTest::newRow("activation on a StatusNotifierItem host")
        << QSystemTrayIcon::Trigger << sni << MouseEvents{514, 515, 514};
    QTest::newRow("menu asked for by a StatusNotifierItem host")
        << QSystemTrayIcon::Context << sni << MouseEvents{517};
    QTest::newRow("middle click on a StatusNotifierItem host")
        << QSystemTrayIcon::MiddleClick << sni << MouseEvents{};
}

void TestQtNotificationArea::mapsWhatQtReports()
{
    QFETCH(QSystemTrayIcon::ActivationReason, reason);
    QFETCH(QtNotificationArea::TrayKind, kind);
    QFETCH(MouseEvents, events);
    QCOMPARE(QtNotificationArea::mouseEventsFor(reason, kind), events);
}

void TestQtNotificationArea::tipsShowAsWritten_data()
{
    QTest::addColumn<QString>("tip");
    QTest::newRow("plain") << "3 mails waiting";
    QTest::newRow("looks like markup") << "<b>Mail check failed</b> : <img src=x>";
    // HTML runs neighbouring blanks together, so the two before the b show whether the conversion
    // keeps them.
    QTest::newRow("blanks kept") << "<i>a</i>  b";
}

// Two outcomes are right: a text that Qt will not take for markup must be the tip itself, and one
// that it will must read as the tip once rendered. Handing "<b>Mail check failed</b>" on unchanged
// would fail, since the rendered text has lost its tags.
void TestQtNotificationArea::tipsShowAsWritten()
{
    QFETCH(QString, tip);
    const QString shown = QtNotificationArea::displayedTip(tip);
    if (!Qt::mightBeRichText(shown)) {
        QCOMPARE(shown, tip);
        return;
    }
    QTextDocument document;
    document.setHtml(shown);
    QCOMPARE(document.toPlainText(), tip);
}

// The opposite of the tests below: it runs just where there is no tray. A failed Add must leave
// nothing behind that Modify or Delete would then accept.
void TestQtNotificationArea::withoutATrayEverythingIsRefused()
{
    if (QSystemTrayIcon::isSystemTrayAvailable())
        QSKIP("This display has a notification area");
    QtNotificationArea area;
    QVERIFY(!area.IsAvailable());
    const NotifyIconData data = record(QStringLiteral("Postlark"));
    QVERIFY(!area.Add(data));
    QVERIFY(!area.isShown());
    QVERIFY(!area.Modify(data));
    QVERIFY(!area.Delete(data));
}

// Follows one icon through its life: refused without a picture, added, changed, deleted and added
// again. Add works only while nothing is shown, Modify and Delete only while something is.
void TestQtNotificationArea::showsUpdatesAndRemovesTheIcon()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        QSKIP(noTray);
    QtNotificationArea area;
    QVERIFY(area.IsAvailable());

    NotifyIconData noPicture = record(QStringLiteral("Postlark"));
    // A record without a picture is turned down, and this must not stand in the way of the proper
    // Add below.
    noPicture.hIcon = QIcon();
    QVERIFY(!area.Add(noPicture));

    const NotifyIconData data = record(QStringLiteral("Postlark"));
    // The kind of tray is not known until an icon has been added.
    QCOMPARE(area.trayKind(), QtNotificationArea::TrayKind::None);
    QVERIFY(area.Add(data));
    QVERIFY(area.isShown());
    QCOMPARE(area.trayKind(), QtNotificationArea::TrayKind::XEmbed);
    QVERIFY(!area.Add(data)); // once only, like the shell
    // Used until the end of the test, also after Delete and a second Add: the area has to keep the
    // same QSystemTrayIcon throughout.
    const QSystemTrayIcon* icon = area.trayIcon();
    QVERIFY(icon);
    QCOMPARE(icon->toolTip(), QStringLiteral("Postlark"));

    QVERIFY(area.Modify(record(QStringLiteral("3 mails"), Qt::red)));
    QCOMPARE(icon->toolTip(), QStringLiteral("3 mails"));
    QVERIFY(area.Modify(record(QString(), Qt::green))); // no NIF_TIP: the tooltip stays
    QCOMPARE(icon->toolTip(), QStringLiteral("3 mails"));

    QVERIFY(area.Delete(data));
    QVERIFY(!area.isShown());
    QVERIFY(!area.Modify(data));
    QVERIFY(!area.Delete(data));

    // Shown again with the record of that moment.
    QVERIFY(area.Add(record(QStringLiteral("1 mail"))));
    // Not "3 mails", which the icon showed before it was deleted.
    QCOMPARE(icon->toolTip(), QStringLiteral("1 mail"));
    QVERIFY(area.Delete(data));
}

// Setting the same tooltip again would still send events to Qt's window, so the area has to
// compare before it passes anything on. An event filter on that window counts what arrives.
void TestQtNotificationArea::aChangeTellsQtOnlyWhatChanged()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        QSKIP(noTray);
    QtNotificationArea area;
    QVERIFY(area.Add(record(QStringLiteral("3 mails"))));
    QCOMPARE(area.trayKind(), QtNotificationArea::TrayKind::XEmbed);
    // The icon in the tray is a small window of Qt's own.
    QWidget* shown = nullptr;
    // The class is private to Qt, so the window can be recognised only by the name in its meta
    // object.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (qstrcmp(window->metaObject()->className(), "QSystemTrayIconSys") == 0)
            shown = window;
    QVERIFY(shown);
    TipChanges tipChanges;
    // Installed after Add, so the tooltip set by Add is not in the count.
    shown->installEventFilter(&tipChanges);

    // The icon blinks: the record comes again and again with the other
    // picture and the same tip.
    const NotifyIconData red = record(QStringLiteral("3 mails"), Qt::red);
    const NotifyIconData blue = record(QStringLiteral("3 mails"), Qt::blue);
    // Goes red, blue, red, blue; the icon changes all four times, the tip not once.
    for (int blink = 0; blink < 4; ++blink) {
        const NotifyIconData& data = blink % 2 == 0 ? red : blue;
        QVERIFY(area.Modify(data));
        // Copies of a QIcon share its cache key, so equal keys mean that the picture of this very
        // record is set.
        QCOMPARE(area.trayIcon()->icon().cacheKey(), data.hIcon.cacheKey());
    }
    QCOMPARE(tipChanges.count, 0);
    QCOMPARE(area.trayIcon()->toolTip(), QStringLiteral("3 mails"));

    // A new tip shows, and so does the one before it again.
    QVERIFY(area.Modify(record(QStringLiteral("4 mails"))));
    QCOMPARE(tipChanges.count, 1);
    QCOMPARE(area.trayIcon()->toolTip(), QStringLiteral("4 mails"));
    QVERIFY(area.Modify(record(QStringLiteral("3 mails"))));
    // The tip is compared with the one shown last: "3 mails" counts as a change again once "4
    // mails" has been there.
    QCOMPARE(tipChanges.count, 2);
    QCOMPARE(area.trayIcon()->toolTip(), QStringLiteral("3 mails"));
    // The record need not be the one added or shown last.
    QVERIFY(area.Delete(red));
}

void TestQtNotificationArea::reportsTheMouseToTheRecordsMessage()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        QSKIP(noTray);
    QtNotificationArea area;
    NotifyIconData data = record(QStringLiteral("Postlark"));
    // Differs from the number that record() fills in, so the check below shows that the area takes
    // it from the record.
    data.uCallbackMessage = 1030;
    QVERIFY(area.Add(data));
    QSignalSpy notified(&area, &INotificationArea::Notify);

    // trayIcon() gives a const pointer, but a signal can be emitted only on an object that is not
    // const. Emitting it stands in for Qt's own report.
    auto* icon = const_cast<QSystemTrayIcon*>(area.trayIcon());
    emit icon->activated(QSystemTrayIcon::Trigger);
    emit icon->activated(QSystemTrayIcon::DoubleClick);
    emit icon->activated(QSystemTrayIcon::Context);
    QVERIFY(notified.isEmpty()); // told from the event loop
    // One event for Trigger, two for DoubleClick and one for Context.
    QTRY_COMPARE(notified.size(), 4);
    const QList<int> expected{514, 515, 514, 517};
    // The order counts as well: the reports must not overtake one another on their way through the
    // event loop.
    for (int i = 0; i < notified.size(); ++i) {
        QCOMPARE(notified.at(i).at(0).toUInt(), 1030u);
        QCOMPARE(notified.at(i).at(1).toInt(), expected.at(i));
    }
    QVERIFY(area.Delete(data));
}

// Notify comes from the event loop, so an exception thrown by a handler cannot return to the line
// that emitted activated. It has to end as a message to the user.
void TestQtNotificationArea::anErrorOfAHandlerReachesTheApplication()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        QSKIP(noTray);
    FakeDialogs dialogs;
    // Gets the dialogs that record their messages, so that the error can be read below instead of
    // popping up.
    TApplication application(dialogs);
    QtNotificationArea area;
    const NotifyIconData data = record(QStringLiteral("Postlark"));
    QVERIFY(area.Add(data));
    int told = 0;
    connect(&area, &INotificationArea::Notify, this, [&told](unsigned, int) {
        ++told;
        throw std::runtime_error("Cannot create shell notification icon");
    });
    // Context is mapped to a single event, 517, so there is one exception and one message to wait
    // for.
    emit const_cast<QSystemTrayIcon*>(area.trayIcon())->activated(QSystemTrayIcon::Context);
    QTRY_COMPARE(dialogs.messages, QStringList{"Cannot create shell notification icon"});
    QCOMPARE(told, 1);
    QVERIFY(area.Delete(data));
}

// Here the X server delivers the clicks, and Qt itself decides what to report. This checks the
// order of Trigger and DoubleClick that the mapping counts on.
void TestQtNotificationArea::realClicksArriveAsTheShellTellsThem()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        QSKIP(noTray);
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xdotool.isEmpty())
        QSKIP("xdotool is not installed");
    QtNotificationArea area;
    const NotifyIconData data = record(QStringLiteral("Postlark"));
    QVERIFY(area.Add(data));
    // The icon's own window, found by the program's class name, is clicked
    // in its middle.
    const QSize size = area.trayIcon()->geometry().size();
    // A width of 22 gives 11. A size of 0 or 1 would give 0, and is raised to 1.
    const QString x = QString::number(qMax(1, size.width() / 2));
    const QString y = QString::number(qMax(1, size.height() / 2));
    QSignalSpy notified(&area, &INotificationArea::Notify);
    // Picks the second argument of each signal, the mouse event; the first is the record's
    // message.
    const auto mouseEvents = [&notified] {
        QList<int> events;
        for (const QList<QVariant>& args : std::as_const(notified))
            events << args.at(1).toInt();
        return events;
    };
    const auto xdo = [&](const QStringList& clicks) {
        // The window is searched for first, and --sync makes xdotool wait until there is one. %1
        // then stands for the first window found, so x and y count from its corner. The list ends
        // with the click command, to which the caller adds the button and any options.
        const QStringList arguments{QStringLiteral("search"),
                                    QStringLiteral("--sync"),
                                    QStringLiteral("--onlyvisible"),
                                    QStringLiteral("--classname"),
                                    QFileInfo(QCoreApplication::applicationFilePath()).fileName(),
                                    QStringLiteral("mousemove"),
                                    QStringLiteral("--window"),
                                    QStringLiteral("%1"),
                                    x,
                                    y,
                                    QStringLiteral("click")};
        // Returns when xdotool has ended, so the clicks have been sent by then.
        QCOMPARE(QProcess::execute(xdotool, arguments + clicks), 0);
    };

    // Button 3 is the right one.
    xdo({QStringLiteral("3")});
    QTRY_COMPARE(mouseEvents(), (QList<int>{517}));
    // The next comparison is with the whole list, so the right click has to go.
    notified.clear();
    // The first click of the two tells a click of its own. (A single left
    // click just before would join the first one into a double click.)
    xdo({QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"), QStringLiteral("60"),
         QStringLiteral("1")});
    // 514 comes from the first click, 515 and 514 from the double click that the second one
    // completes.
    QTRY_COMPARE(mouseEvents(), (QList<int>{514, 515, 514}));
    QVERIFY(area.Delete(data));
}

// Puts the component, the application and the area together as the program would: the icon comes
// with minimising and goes with restoring, and what the mouse does ends in the component's menu
// and handler.
void TestQtNotificationArea::theTrayIconComponentLivesInARealTray()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        QSKIP(noTray);
    FakeDialogs dialogs;
    TApplication application(dialogs);
    // With no hint set yet, this title is the tooltip expected below.
    application.setTitle(QStringLiteral("Postlark"));
    application.setIcon(record(QString()).hIcon);
    QWidget mainWindow;
    application.setMainForm(&mainWindow);
    mainWindow.show();

    QtNotificationArea area;
    TTrayIcon tray(area, application);
    QMenu menu;
    menu.addAction(QStringLiteral("&Check Now"));
    tray.setPopupMenu(&menu);
    int doubleClicks = 0;
    tray.OnDblClick = [&doubleClicks](QObject*) { ++doubleClicks; };
    // Being active is not enough to show the icon while the main window is open.
    tray.setActive(true);
    QVERIFY(!area.isShown());

    application.Minimize();
    QVERIFY(area.isShown());
    QVERIFY(!mainWindow.isVisible());
    // Qt shows the icon as a window of the program's own; minimising again
    // must leave it alone.
    const auto iconWindowsShown = [] {
        int shown = 0;
        for (const QWidget* window : QApplication::topLevelWidgets())
            shown += window->isVisible() && window->windowFlags().testFlag(Qt::BypassWindowManagerHint);
        return shown;
    };
    QCOMPARE(iconWindowsShown(), 1);
    // The application is already minimised. Hiding its windows a second time could take the icon's
    // window along, and the area would still call itself shown; hence the count as well as
    // isShown().
    application.Minimize();
    QCOMPARE(iconWindowsShown(), 1);
    QVERIFY(area.isShown());
    QCOMPARE(area.trayIcon()->toolTip(), QStringLiteral("Postlark"));
    // Reaches the icon at once, without another Minimize and without the event loop.
    tray.setHint(QStringLiteral("2 mails waiting"));
    QCOMPARE(area.trayIcon()->toolTip(), QStringLiteral("2 mails waiting"));

    // The right-click menu comes from the component, at the cursor.
    emit const_cast<QSystemTrayIcon*>(area.trayIcon())->activated(QSystemTrayIcon::Context);
    // The notice comes by way of the event loop, so the menu cannot be open right after the emit.
    QTRY_VERIFY(menu.isVisible());
    menu.hide();
    emit const_cast<QSystemTrayIcon*>(area.trayIcon())->activated(QSystemTrayIcon::DoubleClick);
    // The report arrives as two events, 515 and 514, of which just one may count as the double
    // click.
    QTRY_COMPARE(doubleClicks, 1);

    application.Restore();
    QVERIFY(!area.isShown());
    QVERIFY(mainWindow.isVisible());
}

// Written out instead of using QTEST_MAIN, because Qt reads DISPLAY and QT_QPA_PLATFORM when the
// application object is made: both must be set before that.
int main(int argc, char** argv)
{
    // Only a display named for this test is used, never the desktop of
    // whoever runs the suite.
    const QByteArray display = qgetenv("POSTLARK_TRAY_DISPLAY");
    // Without the variable the environment stays as it was, and the tests that find no tray skip
    // themselves.
    if (!display.isEmpty()) {
        qputenv("DISPLAY", display);
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    GuiApplication app(argc, argv);
    TestQtNotificationArea test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_qtnotificationarea.moc"
