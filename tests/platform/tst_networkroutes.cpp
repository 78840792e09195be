// Reachability from the kernel's default routes, where no NetworkManager
// runs: in a network of the test's own, whose routes the test changes.
#include "platform/networkreachability.h"
#include "platform/routewatcher.h"
#include "platform/wakeupwatcher.h"
#include "privatenetwork.h"

#include <QDBusConnection>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

using Reachability = QNetworkInformation::Reachability;

// A test begins with no default route, changes the routes with ip and checks what the watching
// objects then tell; cleanup takes the routes away again, so that the next row starts from the
// same state. One test follows NetworkReachability fed by a RouteWatcher, the other a
// WakeUpWatcher.
class TestNetworkRoutes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void defaultRoutesTellReachability_data();
    void defaultRoutesTellReachability();
    void aRouteAgainWakesTheWatcher();

private:
    static bool ip(const QString& arguments);
};

void TestNetworkRoutes::initTestCase()
{
    // No system bus: NetworkManager cannot be asked.
    QVERIFY(!QDBusConnection::systemBus().isConnected());
    // Only the loopback interface, which has no route to everywhere.
    QCOMPARE(RouteWatcher::HasDefaultRoute(), std::optional<bool>(false));
}

// The string is split at single blanks, so no argument can hold a blank itself. False covers an ip
// that could not be started, did not finish in time, crashed or returned an error code.
bool TestNetworkRoutes::ip(const QString& arguments)
{
    QProcess process;
    process.start(QStringLiteral("ip"), arguments.split(QLatin1Char(' ')));
    return process.waitForFinished() && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Runs after every row, also after a failed one, so the results of the removals are left unread
// and the final state is checked instead.
void TestNetworkRoutes::cleanup()
{
    // What a row may have added; each removal fails where it added nothing.
    for (const char* removal :
         {"route del default", "route del default table 100", "route del unreachable default",
          "route del 10.0.0.0/8", "-6 route del default"})
        ip(QLatin1String(removal));
    QCOMPARE(RouteWatcher::HasDefaultRoute(), std::optional<bool>(false));
}

void TestNetworkRoutes::defaultRoutesTellReachability_data()
{
    // Run in this order, and each of them has to succeed.
    QTest::addColumn<QStringList>("commands"); // to ip(8)
    QTest::addColumn<Reachability>("told");
    QTest::newRow("an IPv4 default route") << QStringList{"route add default dev lo"} << Reachability::Online;
    QTest::newRow("an IPv6 default route")
        << QStringList{"-6 route add default dev lo"} << Reachability::Online;
    QTest::newRow("a default route in a table of its own")
        << QStringList{"route add default dev lo table 100"} << Reachability::Online;
    QTest::newRow("a route to one network only")
        << QStringList{"route add 10.0.0.0/8 dev lo"} << Reachability::Disconnected;
    QTest::newRow("a default route that rejects")
        << QStringList{"route add unreachable default"} << Reachability::Disconnected;
    // Ends where it began, after two changes.
    QTest::newRow("a default route that went")
        << QStringList{"route add default dev lo", "route del default"} << Reachability::Disconnected;
}

void TestNetworkRoutes::defaultRoutesTellReachability()
{
    QFETCH(QStringList, commands);
    QFETCH(Reachability, told);

    // Declared before the reachability that takes it, and so destroyed after it.
    RouteWatcher routes;
    QVERIFY(routes.isWatching());
    NetworkReachability network(QDBusConnection::systemBus(), routes);
    // With no system bus connected, the routes are what is left to ask.
    QCOMPARE(network.start(), NetworkReachability::Source::Routes);
    QCOMPARE(network.reachability(), Reachability::Disconnected);
    // Connected after the reachability's own: once it has seen the last
    // change, so has the reachability.
    QSignalSpy changed(&routes, &RouteWatcher::RoutesChanged);
    for (const QString& command : commands)
        QVERIFY2(ip(command), qPrintable(command));
    // Some rows expect Disconnected, which is also the state at the start: without this wait they
    // could pass before any news of the change had come.
    QTRY_VERIFY(!changed.isEmpty());
    QTRY_COMPARE(network.reachability(), told);
    // Asked of the kernel directly, apart from the objects above. An empty optional would fail in
    // both cases, as it equals neither true nor false.
    QCOMPARE(RouteWatcher::HasDefaultRoute(), std::optional<bool>(told == Reachability::Online));
}

void TestNetworkRoutes::aRouteAgainWakesTheWatcher()
{
    WakeUpWatcher watcher(QDBusConnection::systemBus());
    QSignalSpy woke(&watcher, &WakeUpWatcher::WokeUp);
    QVERIFY(watcher.watchNetwork());
    // The starting point: were the network not known to be down, the last check would prove
    // nothing.
    QVERIFY(watcher.NetworkKnownDown());
    QVERIFY(ip(QStringLiteral("route add default dev lo")));
    // The wait runs the event loop, through which the news of the route arrives.
    QTRY_VERIFY(!woke.isEmpty());
    QTRY_VERIFY(!watcher.NetworkKnownDown());
}

POSTLARK_TEST_MAIN_IN_PRIVATE_NETWORK(QCoreApplication, TestNetworkRoutes)
#include "tst_networkroutes.moc"
