// The notification area follows a StatusNotifierItem tray that ends and
// starts again (a panel restarted) by its watcher's name on the session bus:
// told by a signal, asked without a new bus connection each time. A private
// session bus, watchers of the test's own, under a headless weston (where no
// XEmbed tray can exist).
#include "busthread.h"
#include "fakestatusnotifierwatcher.h"
#include "platform/guiapplication.h"
#include "platform/qtnotificationarea.h"
#include "privatedesktop.h"

#include <QDBusConnectionInterface>
#include <QPixmap>
#include <QSignalSpy>
#include <QtTest>
#include <cstdio>
#include <memory>

namespace {
PrivateBus* g_bus = nullptr;

NotifyIconData record()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::blue);
    NotifyIconData data;
    data.cbSize = 88;
    data.uFlags = NotifyIconData::NIF_MESSAGE | NotifyIconData::NIF_ICON | NotifyIconData::NIF_TIP;
    data.uCallbackMessage = 1025;
    data.hIcon = QIcon(pixmap);
    data.szTip = QStringLiteral("Postlark");
    return data;
}

// A panel: the watcher (and host) of a StatusNotifierItem tray, on a thread
// and a connection of its own.
std::unique_ptr<BusThread> startPanel(int n)
{
    auto panel = std::make_unique<BusThread>(g_bus->address(), QStringLiteral("panel%1").arg(n),
                                             [](QDBusConnection& connection) {
                                                 auto* watcher = new FakeStatusNotifierWatcher;
                                                 if (!watcher->registerOn(connection))
                                                     std::fputs("the watcher could not register\n", stderr);
                                                 return QList<QObject*>{watcher};
                                             });
    panel->startAndWait();
    return panel;
}

// The serial number of the bus's next connection: a probe connection's
// unique name (":1.N") tells it, so two probes tell how many connections
// anyone opened in between.
int connectionSerial()
{
    static int probes = 0;
    const QString name = QStringLiteral("probe%1").arg(++probes);
    const QString unique = QDBusConnection::connectToBus(g_bus->address(), name).baseService();
    QDBusConnection::disconnectFromBus(name);
    return unique.section(QLatin1Char('.'), 1).toInt();
}
} // namespace

class TestTrayHost : public QObject
{
    Q_OBJECT

private slots:
    void aPanelThatEndsAndStartsIsTold();
};

void TestTrayHost::aPanelThatEndsAndStartsIsTold()
{
    std::unique_ptr<BusThread> panel = startPanel(1);
    QtNotificationArea area;
    QVERIFY(area.IsAvailable());
    QVERIFY(area.Add(record()));
    QCOMPARE(area.trayKind(), QtNotificationArea::TrayKind::StatusNotifierItem);
    QVERIFY(area.TellsAvailability()); // so the program needs no asking every few seconds

    // Asked as often as a program asks around its boxes: no new connection.
    const int before = connectionSerial();
    for (int i = 0; i < 20; ++i)
        QVERIFY(area.IsAvailable());
    QCOMPARE(connectionSerial(), before + 1); // the probe's own

    QSignalSpy changed(&area, &INotificationArea::AvailabilityChanged);
    panel.reset(); // the panel ends, and its watcher's name with it
    QTRY_VERIFY(!changed.isEmpty());
    QVERIFY(!area.IsAvailable());

    changed.clear();
    panel = startPanel(2);
    QTRY_VERIFY(!changed.isEmpty());
    QVERIFY(area.IsAvailable());
    area.Delete(record());
}

int main(int argc, char** argv)
{
    PrivateDesktop desktop;
    if (!desktop.isReady()) {
        std::fprintf(stderr, "%s\n", qPrintable(desktop.error()));
        return 1;
    }
    GuiApplication app(argc, argv);
    g_bus = &desktop.bus;
    TestTrayHost test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_trayhost.moc"
