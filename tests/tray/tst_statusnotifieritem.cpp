// The tray icon on a tray that speaks StatusNotifierItem: a watcher and host
// of the test's own on a private session bus, the program's side under a
// Wayland compositor (weston, headless), where no XEmbed tray can exist. The
// host reads what the item offers over D-Bus and calls it as a panel would.
#include "busthread.h"
#include "fakedialogs.h"
#include "fakestatusnotifierwatcher.h"
#include "platform/application.h"
#include "platform/guiapplication.h"
#include "platform/programicons.h"
#include "platform/qtnotificationarea.h"
#include "privatedesktop.h"
#include "tray/trayicon.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QMenu>
#include <QPixmap>
#include <QtTest>
#include <algorithm>
#include <cstdio>

namespace {
// Plays a desktop panel against the program's tray icon and checks both directions over D-Bus.
// main brings up the private desktop, the application object and a watcher on a thread of its own
// before any test runs; the tests share that bus and watcher through two globals. Each test makes
// its own notification area, waits for its item to register, calls it through callItem and decodes
// the replies with the read functions. It removes its icon at the end, because itemService takes
// the first registered item and would otherwise address a leftover one.
struct IconImage
{
    int width = 0;
    int height = 0;
    QByteArray argb; // 32 bits a pixel, in network byte order
};

// Decodes an array of (width, height, bytes) structures. Reading moves the argument's own position
// forward, so afterwards it stands just behind the array, which readToolTip relies on. An empty
// array gives an empty list.
QList<IconImage> readImages(const QDBusArgument& argument)
{
    QList<IconImage> images;
    argument.beginArray();
    while (!argument.atEnd()) {
        IconImage image;
        argument.beginStructure();
        argument >> image.width >> image.height >> image.argb;
        argument.endStructure();
        images << image;
    }
    argument.endArray();
    return images;
}

// The fields stand in the order in which they are sent, the order readToolTip has to extract them
// in.
struct ToolTip
{
    QString iconName;
    QList<IconImage> images;
    QString title;
    QString text;
};

ToolTip readToolTip(const QDBusArgument& argument)
{
    ToolTip tip;
    argument.beginStructure();
    argument >> tip.iconName;
    tip.images = readImages(argument);
    argument >> tip.title >> tip.text;
    argument.endStructure();
    return tip;
}

// One entry of a com.canonical.dbusmenu layout, with its children.
struct MenuEntry
{
    // The number the item gave this entry; an Event call passes it back to say which entry was
    // chosen.
    int id = 0;
    QVariantMap properties;
    QList<MenuEntry> children;
};

// Reads one node and calls itself for its children; an empty child array ends the recursion. A
// D-Bus signature cannot contain itself, so each child comes wrapped in a variant and has to be
// unwrapped before it can be read as a node.
MenuEntry readMenuEntry(const QDBusArgument& argument)
{
    MenuEntry entry;
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        entry.children << readMenuEntry(qvariant_cast<QDBusArgument>(child.variant()));
    }
    argument.endArray();
    argument.endStructure();
    return entry;
}

// What the menu shows, one line an entry: its label (or "-" for a
// separator), and "[x]" or "[ ]" for a check mark.
QStringList menuLines(const MenuEntry& root)
{
    QStringList lines;
    for (const MenuEntry& entry : root.children) {
        // A property absent from the map reads as an empty string, so an entry without a type is
        // treated as an ordinary one. Only the root's direct children are listed; submenus are not
        // followed.
        if (entry.properties.value(QStringLiteral("type")).toString() == QLatin1String("separator")) {
            lines << QStringLiteral("-");
            continue;
        }
        QString line = entry.properties.value(QStringLiteral("label")).toString();
        // An entry labelled "_Enabled" with toggle-type "checkmark" and toggle-state 1 becomes
        // "_Enabled [x]". Any state other than 1 gives "[ ]", and an entry without a toggle-type
        // gets no mark.
        if (entry.properties.value(QStringLiteral("toggle-type")).toString() == QLatin1String("checkmark"))
            line += entry.properties.value(QStringLiteral("toggle-state")).toInt() == 1
                        ? QStringLiteral(" [x]")
                        : QStringLiteral(" [ ]");
        lines << line;
    }
    return lines;
}

// Builds the record that the tests hand to Add, Modify and Delete. The picture is one solid
// colour, so its first pixel is enough to tell which picture reached the host.
NotifyIconData record(const QString& tip, Qt::GlobalColor color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    NotifyIconData data;
    data.cbSize = 88;
    data.uFlags = NotifyIconData::NIF_MESSAGE | NotifyIconData::NIF_ICON | NotifyIconData::NIF_TIP;
    data.uCallbackMessage = 1025;
    data.hIcon = QIcon(pixmap);
    data.szTip = tip;
    return data;
}

// Points at the bus inside main's PrivateDesktop and does not own it; main sets it before the
// tests run.
PrivateBus* g_bus = nullptr;
// Set by the set-up function that main hands to the watcher's thread; the tests use it without a
// null check.
FakeStatusNotifierWatcher* g_watcher = nullptr;
} // namespace

class TestStatusNotifierItem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void registersWithItsTipAndPicture();
    void aChangedTipAndPictureReachTheHost();
    void theIconGoesAwayAndComesBack();
    void anActivationDoesWhatADoubleClickDoes_data();
    void anActivationDoesWhatADoubleClickDoes();
    void theHostReadsAndRunsTheMenu();
    void theHostGetsTheDrawingsAndTheThemeName();
    void aDoubleClickOnThePanelIsOneRequest_data();
    void aDoubleClickOnThePanelIsOneRequest();

private:
    // Calls the item (or its menu) as the host does, without blocking the
    // event loop that serves it.
    QDBusMessage callItem(const QString& path, const QString& interface, const QString& method,
                          const QVariantList& arguments = {});
    QVariantMap itemProperties();
    QString itemService() const;

    // QDBusConnection has no default constructor, so the member starts out unconnected and
    // initTestCase replaces it with the host's own connection to the private bus.
    QDBusConnection m_host{QString()};
};

void TestStatusNotifierItem::initTestCase()
{
    m_host = g_bus->connect(QStringLiteral("host"));
    QVERIFY(m_host.isConnected());
}

// Keeps what stands before the first slash of the registered entry, so ":1.7/StatusNotifierItem"
// would give ":1.7". It is empty while nothing is registered, which is what the tests poll for.
QString TestStatusNotifierItem::itemService() const
{
    const QStringList items = g_watcher->registeredStatusNotifierItems();
    return items.isEmpty() ? QString() : items.first().section(QLatin1Char('/'), 0, 0);
}

// Looks up the service anew for each call, so it reaches whichever item is registered at that
// moment. After ten seconds without a reply it returns an error message, so a caller that checks
// the reply type fails instead of hanging.
QDBusMessage TestStatusNotifierItem::callItem(const QString& path, const QString& interface,
                                              const QString& method, const QVariantList& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(itemService(), path, interface, method);
    call.setArguments(arguments);
    QDBusPendingCall pending = m_host.asyncCall(call);
    if (!QTest::qWaitFor([&pending] { return pending.isFinished(); }, 10000))
        return QDBusMessage::createError(QStringLiteral("test.Timeout"), QStringLiteral("no answer"));
    return pending.reply();
}

// Fetches all properties in one call. An error gives an empty map, whose values read as defaults,
// so a comparison that is retried simply tries again.
QVariantMap TestStatusNotifierItem::itemProperties()
{
    const QDBusMessage reply =
        callItem(QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.freedesktop.DBus.Properties"),
                 QStringLiteral("GetAll"), {QStringLiteral("org.kde.StatusNotifierItem")});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return qdbus_cast<QVariantMap>(reply.arguments().first());
}

void TestStatusNotifierItem::registersWithItsTipAndPicture()
{
    QtNotificationArea area;
    QVERIFY(area.IsAvailable());
    // A tray is available already, but the kind stays None until an icon has been added.
    QCOMPARE(area.trayKind(), QtNotificationArea::TrayKind::None);
    // The watcher's count runs on through all tests, so only the difference from here tells of
    // this registration.
    const int before = g_watcher->registrations();
    QVERIFY(area.Add(record(QStringLiteral("3 mails waiting"), Qt::blue)));
    QCOMPARE(area.trayKind(), QtNotificationArea::TrayKind::StatusNotifierItem);
    QTRY_COMPARE(g_watcher->registrations(), before + 1);

    const QVariantMap properties = itemProperties();
    QCOMPARE(properties.value(QStringLiteral("Status")).toString(), QStringLiteral("Active"));
    // The desktop entry's id: trays keep their per-item settings under it.
    QCOMPARE(properties.value(QStringLiteral("Id")).toString(), QStringLiteral("example.postlark.Postlark"));
    const ToolTip tip = readToolTip(properties.value(QStringLiteral("ToolTip")).value<QDBusArgument>());
    QCOMPARE(tip.title, QStringLiteral("3 mails waiting"));
    // A picture of our own, so no theme name but the pixels themselves.
    QCOMPARE(properties.value(QStringLiteral("IconName")).toString(), QString());
    const QList<IconImage> images =
        readImages(properties.value(QStringLiteral("IconPixmap")).value<QDBusArgument>());
    QVERIFY(!images.isEmpty());
    const IconImage image = images.first();
    QVERIFY(image.width > 0);
    // Four bytes a pixel: a 16 by 16 picture has to hold exactly 1024 bytes.
    QCOMPARE(image.argb.size(), image.width * image.height * 4);
    // The length is given explicitly because the bytes include zeros; without it the text would
    // end after the first byte.
    QCOMPARE(image.argb.left(4), QByteArray("\xff\x00\x00\xff", 4)); // opaque blue
    QVERIFY(area.Delete(record(QString(), Qt::blue)));
}

void TestStatusNotifierItem::aChangedTipAndPictureReachTheHost()
{
    QtNotificationArea area;
    QVERIFY(area.Add(record(QStringLiteral("Postlark"), Qt::blue)));
    QTRY_VERIFY(!itemService().isEmpty());
    QVERIFY(area.Modify(record(QStringLiteral("1 mail waiting"), Qt::red)));
    // The macro evaluates its expression again on each try, so the properties are fetched afresh
    // until the new tip shows. The picture was part of the same Modify and is read once after
    // that.
    QTRY_COMPARE(readToolTip(itemProperties().value(QStringLiteral("ToolTip")).value<QDBusArgument>()).title,
                 QStringLiteral("1 mail waiting"));
    const QList<IconImage> images =
        readImages(itemProperties().value(QStringLiteral("IconPixmap")).value<QDBusArgument>());
    QVERIFY(!images.isEmpty());
    QCOMPARE(images.first().argb.left(4), QByteArray("\xff\xff\x00\x00", 4)); // opaque red
    QVERIFY(area.Delete(record(QString(), Qt::red)));
}

void TestStatusNotifierItem::theIconGoesAwayAndComesBack()
{
    QtNotificationArea area;
    const NotifyIconData data = record(QStringLiteral("Postlark"), Qt::blue);
    QVERIFY(area.Add(data));
    // Exactly one item: this also fails if an earlier test left its icon behind.
    QTRY_COMPARE(g_watcher->registeredStatusNotifierItems().size(), 1);
    // As around a message box: the item leaves the host and comes back.
    QVERIFY(area.Delete(data));
    QTRY_VERIFY(g_watcher->registeredStatusNotifierItems().isEmpty());
    // Taken after the item has gone, so that the next registration can only come from the second
    // Add.
    const int before = g_watcher->registrations();
    QVERIFY(area.Add(record(QStringLiteral("2 mails waiting"), Qt::blue)));
    QTRY_COMPARE(g_watcher->registrations(), before + 1);
    QCOMPARE(readToolTip(itemProperties().value(QStringLiteral("ToolTip")).value<QDBusArgument>()).title,
             QStringLiteral("2 mails waiting"));
    QVERIFY(area.Delete(data));
}

// The counts are what the method under test adds by itself. An activation is told as a whole
// double click, hence two clicks and one double click; the final activation in the test function
// is not included.
void TestStatusNotifierItem::anActivationDoesWhatADoubleClickDoes_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<int>("doubleClicks");
    QTest::addColumn<int>("menus");
    QTest::newRow("activation (a click on the panel)") << "Activate" << 2 << 1 << 0;
    QTest::newRow("secondary activation (a middle click)") << "SecondaryActivate" << 0 << 0 << 0;
    QTest::newRow("the host asks for the menu") << "ContextMenu" << 0 << 0 << 1;
}

// Sends one call of the given method, then a closing Activate, and counts which handlers of the
// tray icon ran.
void TestStatusNotifierItem::anActivationDoesWhatADoubleClickDoes()
{
    QFETCH(QString, method);
    QFETCH(int, clicks);
    QFETCH(int, doubleClicks);
    QFETCH(int, menus);

    FakeDialogs dialogs;
    TApplication application(dialogs);
    application.setIcon(record(QString(), Qt::blue).hIcon);
    QtNotificationArea area;
    area.setRepeatPause(std::chrono::milliseconds(0)); // the activation after the call is one of its own
    QMenu menu;
    menu.addAction(QStringLiteral("Exit"));
    TTrayIcon tray(area, application);
    int clicked = 0;
    int doubleClicked = 0;
    int menusShown = 0;
    int rightClicks = 0;
    tray.OnClick = [&clicked](QObject*) { ++clicked; };
    tray.OnDblClick = [&doubleClicked](QObject*) { ++doubleClicked; };
    tray.OnRightClick = [&rightClicks](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        ++rightClicks;
    };
    // Counts the request in place of opening the menu, so no popup appears during the test.
    tray.PopupAt = [&menusShown](QMenu*, const QPoint&) { ++menusShown; };
    tray.setPopupMenu(&menu);
    tray.setActive(true);
    // The tray tests both activate the icon and minimize the program before they wait for the
    // item.
    application.Minimize();
    QVERIFY(!tray.NeedAdd());
    QTRY_VERIFY(!itemService().isEmpty());

    const QDBusMessage reply = callItem(QStringLiteral("/StatusNotifierItem"),
                                        QStringLiteral("org.kde.StatusNotifierItem"), method, {0, 0});
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    // Then an activation whose events end every case: once it is told, the
    // call before it would have been too.
    callItem(QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.kde.StatusNotifierItem"),
             QStringLiteral("Activate"), {0, 0});
    // The closing activation adds two clicks and one double click to each row. For "Activate" that
    // makes 2 + 2 = 4 clicks and 1 + 1 = 2 double clicks; for "ContextMenu" 0 + 2 = 2 and 0 + 1 =
    // 1.
    QTRY_COMPARE(doubleClicked, doubleClicks + 1);
    QTRY_COMPARE(clicked, clicks + 2);
    // Compared without waiting, because the closing activation has been seen by now. A host that
    // asks for the menu causes one right click and one popup, so both counts share a column.
    QCOMPARE(menusShown, menus);
    QCOMPARE(rightClicks, menus);
    tray.setActive(false);
}

void TestStatusNotifierItem::theHostReadsAndRunsTheMenu()
{
    FakeDialogs dialogs;
    TApplication application(dialogs);
    application.setIcon(record(QString(), Qt::blue).hIcon);
    QtNotificationArea area;
    QMenu menu;
    QAction* checkNow = menu.addAction(QStringLiteral("&Check Now"));
    QAction* enabled = menu.addAction(QStringLiteral("&Enabled"));
    enabled->setCheckable(true);
    enabled->setChecked(true);
    menu.addSeparator();
    menu.addAction(QStringLiteral("E&xit"));
    TTrayIcon tray(area, application);
    tray.setPopupMenu(&menu);
    tray.setActive(true);
    application.Minimize();
    QTRY_VERIFY(!itemService().isEmpty());

    const QString menuPath =
        qvariant_cast<QDBusObjectPath>(itemProperties().value(QStringLiteral("Menu"))).path();
    // A path alone proves nothing: "/NO_DBUSMENU" is also a valid one, but it stands for an item
    // without a menu.
    QVERIFY2(menuPath.startsWith(QLatin1Char('/')) && menuPath != QLatin1String("/NO_DBUSMENU"),
             qPrintable(menuPath));
    // Asks for the layout below entry 0, the root. Depth -1 means all levels, and an empty name
    // list means all properties.
    const auto layout = [&] {
        const QDBusMessage reply = callItem(menuPath, QStringLiteral("com.canonical.dbusmenu"),
                                            QStringLiteral("GetLayout"), {0, -1, QStringList()});
        // A good reply holds a revision number and then the layout, so the tree is the second
        // argument. An error reply does not have two arguments and gives an entry without
        // children.
        return reply.arguments().size() == 2 ? readMenuEntry(reply.arguments().at(1).value<QDBusArgument>())
                                             : MenuEntry();
    };
    MenuEntry root = layout();
    // The menu's "&" arrives as "_", the access key mark of dbusmenu: "E&xit" becomes "E_xit". A
    // mismatch ends the test here, so children.at(0) further down is within range.
    QCOMPARE(menuLines(root), QStringList({QStringLiteral("_Check Now"), QStringLiteral("_Enabled [x]"),
                                           QStringLiteral("-"), QStringLiteral("E_xit")}));

    // The check mark follows the menu's.
    enabled->setChecked(false);
    // value(1) gives an empty string if the list is too short, so a failed fetch during the
    // retries does no harm where at(1) would assert.
    QTRY_COMPARE(menuLines(layout()).value(1), QStringLiteral("_Enabled [ ]"));

    // Choosing an entry on the host runs the menu's own command.
    QSignalSpy triggered(checkNow, &QAction::triggered);
    // Event takes the entry's id, the kind of event, a variant of data and a timestamp. The types
    // have to match the method's signature, hence the wrapped variant and the unsigned zero.
    const QDBusMessage clicked = callItem(
        menuPath, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"),
        {root.children.at(0).id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
    QCOMPARE(clicked.type(), QDBusMessage::ReplyMessage);
    QTRY_COMPARE(triggered.size(), 1);
    tray.setActive(false);
}

void TestStatusNotifierItem::theHostGetsTheDrawingsAndTheThemeName()
{
    QtNotificationArea area;
    NotifyIconData data = record(QStringLiteral("Postlark"), Qt::blue);
    // The program's own icon takes the place of the plain colour; unlike that one it has a theme
    // name to offer.
    data.hIcon = AppIcon();
    QVERIFY(area.Add(data));
    QTRY_VERIFY(!itemService().isEmpty());
    const QVariantMap properties = itemProperties();
    // A desktop whose theme has the name shows the theme's picture.
    QCOMPARE(properties.value(QStringLiteral("IconName")).toString(), QStringLiteral("postlark-slot"));
    // The others get the drawings themselves at the sizes the panels ask
    // for, pixel for pixel.
    const QList<IconImage> images =
        readImages(properties.value(QStringLiteral("IconPixmap")).value<QDBusArgument>());
    for (int size : {16, 22, 24, 32}) {
        const auto found = std::find_if(images.cbegin(), images.cend(),
                                        [size](const IconImage& image) { return image.width == size; });
        QVERIFY2(found != images.cend(), qPrintable(QStringLiteral("no %1 px picture").arg(size)));
        // The search went by width alone, so the height is checked separately to make sure the
        // picture is square.
        QCOMPARE(found->height, size);
        const QImage drawn =
            QImage(QStringLiteral(":/icons/slot-%1.png").arg(size)).convertToFormat(QImage::Format_ARGB32);
        QByteArray argb; // network byte order, as the item sends it
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                // Built channel by channel, because QImage keeps a pixel as a number in the
                // machine's own byte order. Opaque red is ff ff 00 00 on the bus but lies in
                // memory as 00 00 ff ff on a little-endian machine, so comparing raw memory would
                // fail there.
                const QRgb pixel = drawn.pixel(x, y);
                argb += char(qAlpha(pixel));
                argb += char(qRed(pixel));
                argb += char(qGreen(pixel));
                argb += char(qBlue(pixel));
            }
        QVERIFY2(found->argb == argb,
                 qPrintable(QStringLiteral("the %1 px picture is not the drawing").arg(size)));
    }
    QVERIFY(area.Delete(data));
}

// The number of Activate calls that reach the item for one gesture of the user, depending on the
// panel.
void TestStatusNotifierItem::aDoubleClickOnThePanelIsOneRequest_data()
{
    QTest::addColumn<int>("activations");
    QTest::newRow("one click") << 1;
    QTest::newRow("a double click on xfce4-panel or lxqt-panel") << 2;
    QTest::newRow("a double click on waybar") << 3;
}

void TestStatusNotifierItem::aDoubleClickOnThePanelIsOneRequest()
{
    QFETCH(int, activations);

    FakeDialogs dialogs;
    TApplication application(dialogs);
    application.setIcon(record(QString(), Qt::blue).hIcon);
    // The repeat pause keeps its default here, unlike in the activation test, because joining
    // repeated activations is what is being tested.
    QtNotificationArea area;
    TTrayIcon tray(area, application);
    int clicked = 0;
    int doubleClicked = 0;
    tray.OnClick = [&clicked](QObject*) { ++clicked; };
    tray.OnDblClick = [&doubleClicked](QObject*) { ++doubleClicked; };
    tray.setActive(true);
    application.Minimize();
    QTRY_VERIFY(!itemService().isEmpty());

    const auto activate = [this] {
        return callItem(QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.kde.StatusNotifierItem"),
                        QStringLiteral("Activate"), {0, 0})
            .type();
    };
    // Each call waits for its reply before the next one goes out, so the activations arrive one by
    // one, and all of them have to fall within the pause.
    for (int i = 0; i < activations; ++i)
        QCOMPARE(activate(), QDBusMessage::ReplyMessage);
    // Every activation's releases are told, so once they are all in, so
    // would be every double click.
    QTRY_COMPARE(clicked, 2 * activations);
    // Three activations give 2 * 3 = 6 clicks but still one double click: only the first counts as
    // a request.
    QCOMPARE(doubleClicked, 1);

    // Once the pause is over, an activation is a new request.
    area.setRepeatPause(std::chrono::milliseconds(0));
    QCOMPARE(activate(), QDBusMessage::ReplyMessage);
    // With no pause left, the same call that was swallowed before now raises the count from 1 to
    // 2.
    QTRY_COMPARE(doubleClicked, 2);
    tray.setActive(false);
}

// Written out instead of using a QtTest main macro, since that would create the application object
// before the desktop exists. The locals are destroyed in reverse order, so the test and its area
// go first and the private desktop last.
int main(int argc, char** argv)
{
    // The buses, the compositor and the watcher come first: Qt looks for a
    // tray host once, when the first tray icon is made.
    PrivateDesktop desktop;
    // Without the private desktop no test can run, so the reason goes to the error output and the
    // program ends with 1.
    if (!desktop.isReady()) {
        std::fprintf(stderr, "%s\n", qPrintable(desktop.error()));
        return 1;
    }
    GuiApplication app(argc, argv); // as the program: it names the item
    BusThread watcherThread(desktop.bus.address(), QStringLiteral("watcher"),
                            [](QDBusConnection& connection) {
                                auto* watcher = new FakeStatusNotifierWatcher;
                                if (!watcher->registerOn(connection))
                                    std::fputs("the watcher could not register\n", stderr);
                                g_watcher = watcher;
                                return QList<QObject*>{watcher};
                            });
    // Has to return before the tests start, because they read g_watcher straight away and the
    // first tray icon looks for its host only once.
    watcherThread.startAndWait();
    g_bus = &desktop.bus;
    TestStatusNotifierItem test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_statusnotifieritem.moc"
