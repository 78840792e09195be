// status-notifier-host: the watcher and host of a StatusNotifierItem tray
// (FakeStatusNotifierWatcher) as a program of its own, on the session bus of
// DBUS_SESSION_BUS_ADDRESS, for the real-window test of several mailboxes:
// with it, the program shows its icon as a StatusNotifierItem, whose
// tooltip of several lines the test reads over the bus.
//   status-notifier-host
// Prints "ready" once the watcher has its name, then, one line each, the
// items as they come and go ("registered SERVICE/PATH", "unregistered ...").
// Ends by a signal.

#include "fakestatusnotifierwatcher.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "status-notifier-host: no session bus: %s\n",
                     qPrintable(bus.lastError().message()));
        return 1;
    }
    FakeStatusNotifierWatcher watcher;
    if (!watcher.registerOn(bus)) {
        std::fprintf(stderr, "status-notifier-host: the watcher's name is taken: %s\n",
                     qPrintable(bus.lastError().message()));
        return 1;
    }
    QObject::connect(&watcher, &FakeStatusNotifierWatcher::StatusNotifierItemRegistered, &app,
                     [](const QString& item) {
                         std::printf("registered %s\n", qPrintable(item));
                         std::fflush(stdout);
                     });
    QObject::connect(&watcher, &FakeStatusNotifierWatcher::StatusNotifierItemUnregistered, &app,
                     [](const QString& item) {
                         std::printf("unregistered %s\n", qPrintable(item));
                         std::fflush(stdout);
                     });
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
