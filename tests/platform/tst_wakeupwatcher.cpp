// The wake-up after a resume, told by a fake logind on a private system bus
// (a dbus-daemon of the test's own), and after the network comes back.
#include "platform/networkreachability.h"
#include "platform/routewatcher.h"
#include "platform/wakeupwatcher.h"
#include "privatebus.h"

#include <QDBusMessage>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

using Reachability = QNetworkInformation::Reachability;
// Lets a list of reports be a column type, as the table for theNetworkComingBackWakesItUp needs.
Q_DECLARE_METATYPE(QList<Reachability>)

// NetworkManager as the program sees it on the system bus: its State
// property and the signal of its change.
class FakeNetworkManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager")
    Q_PROPERTY(uint State READ state)
public:
    explicit FakeNetworkManager(uint state) : m_state(state) {}
    uint state() const { return m_state; }
    void change(uint state)
    {
        m_state = state;
        // The member is set before the signal goes out, so a listener that answers the signal by
        // reading State gets the new value.
        emit StateChanged(state);
    }

signals:
    // Reaches the bus because the tests register the object with ExportAllSignals; the interface
    // name there comes from the class info above.
    void StateChanged(uint state);

private:
    uint m_state;
};

// Two kinds of test share this class. Some feed setReachability directly and check the result at
// once, since its signals are emitted within the call. The others put a fake service on the
// private bus and wait with QTRY macros, because bus messages arrive through the event loop. The
// fakes claim well-known names, so those tests must release the names at their end for the next
// row or test.
class TestWakeUpWatcher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void aResumeWakesItUp_data();
    void aResumeWakesItUp();
    void theNetworkComingBackWakesItUp_data();
    void theNetworkComingBackWakesItUp();
    void serversThatNeedNoNetwork_data();
    void serversThatNeedNoNetwork();
    void aDownReportHoldsBackForOneInterval();
    void aSucceededCheckOutweighsTheReport();
    void somethingComingUpWakesOnlyWhileDown();
    void networkManagersStateIsFollowed_data();
    void networkManagersStateIsFollowed();
    void onlyNetworkManagerSpeaksForIt();
    void networkManagersReturnWakesItUp();
    void noNetworkInformationPlugInIsLoaded();

private:
    static void sendPrepareForSleep(QDBusConnection bus, bool sleeping);
    // Made in initTestCase and kept for the whole run, since the program's shared system bus
    // connection leads to it too.
    std::unique_ptr<PrivateBus> m_systemBus;
};

void TestWakeUpWatcher::initTestCase()
{
    m_systemBus = std::make_unique<PrivateBus>();
    QVERIFY2(m_systemBus->isRunning(), qPrintable(m_systemBus->error()));
    // The program's own system bus connection is this one.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_systemBus->address().toUtf8());
    // QtDBus opens the shared system bus connection on first use and keeps it, so the address has
    // to be in the environment before this call. If it fails here, QtTest skips the test
    // functions.
    QVERIFY(QDBusConnection::systemBus().isConnected());
}

void TestWakeUpWatcher::sendPrepareForSleep(QDBusConnection bus, bool sleeping)
{
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                     QStringLiteral("org.freedesktop.login1.Manager"),
                                                     QStringLiteral("PrepareForSleep"));
    // The signal's one argument: true before the machine sleeps, false after it has resumed.
    signal << sleeping;
    // A failed QVERIFY returns from this helper alone; the test is marked as failed, but its
    // caller runs on.
    QVERIFY(bus.send(signal));
}

void TestWakeUpWatcher::aResumeWakesItUp_data()
{
    QTest::addColumn<bool>("fromLogind"); // sent by the owner of logind's name
    QTest::addColumn<bool>("sleeping");
    QTest::addColumn<int>("wakeUps");
    QTest::newRow("resumed") << true << false << 1;
    QTest::newRow("going to sleep") << true << true << 0;
    // The same signal as in the first row, but from a connection that does not own logind's name,
    // so it must not count.
    QTest::newRow("resumed, told by another program") << false << false << 0;
}

void TestWakeUpWatcher::aResumeWakesItUp()
{
    QFETCH(bool, fromLogind);
    QFETCH(bool, sleeping);
    QFETCH(int, wakeUps);

    // Two separate clients of the same bus, of which one owns logind's name; that ownership is
    // what the watcher has to tell them apart by.
    QDBusConnection logind = m_systemBus->connect(QStringLiteral("logind"));
    QVERIFY(logind.registerService(QStringLiteral("org.freedesktop.login1")));
    QDBusConnection other = m_systemBus->connect(QStringLiteral("other"));

    WakeUpWatcher watcher(QDBusConnection::systemBus());
    QSignalSpy woke(&watcher, &WakeUpWatcher::WokeUp);
    sendPrepareForSleep(fromLogind ? logind : other, sleeping);
    // logind's resume after it: once that is told, the signal before it
    // would have been too.
    sendPrepareForSleep(logind, false);
    // The closing resume always adds one: a plain resume gives 1 + 1 = 2, going to sleep gives 0 +
    // 1 = 1.
    QTRY_COMPARE(woke.size(), wakeUps + 1);
    QVERIFY(!watcher.NetworkKnownDown());

    // The name is given up and the connections closed so that the next row can set them up afresh.
    QVERIFY(logind.unregisterService(QStringLiteral("org.freedesktop.login1")));
    QDBusConnection::disconnectFromBus(QStringLiteral("logind"));
    QDBusConnection::disconnectFromBus(QStringLiteral("other"));
}

void TestWakeUpWatcher::theNetworkComingBackWakesItUp_data()
{
    QTest::addColumn<QList<Reachability>>("reachabilities");
    QTest::addColumn<int>("wakeUps");
    // Counts the NetworkKnownDownChanged signals, which come when the hint flips and not with
    // every report.
    QTest::addColumn<int>("downChanges");
    QTest::addColumn<bool>("downAtEnd");

    QTest::newRow("online at start") << QList<Reachability>{Reachability::Online} << 0 << 0 << false;
    // Unknown is not taken for down, so the hint stays off.
    QTest::newRow("unknown") << QList<Reachability>{Reachability::Unknown} << 0 << 0 << false;
    QTest::newRow("goes down") << QList<Reachability>{Reachability::Online, Reachability::Disconnected} << 0
                               << 1 << true;
    // The first Online changes nothing, Disconnected sets the hint (first change), and the second
    // Online clears it (second change) and wakes up once.
    QTest::newRow("down, then back") << QList<Reachability>{Reachability::Online, Reachability::Disconnected,
                                                            Reachability::Online}
                                     << 1 << 2 << false;
    // Local is enough to count as back: the server may be within reach even without the internet.
    QTest::newRow("down, then the local network only")
        << QList<Reachability>{Reachability::Disconnected, Reachability::Local} << 1 << 2 << false;
    // The second report finds the hint already set, so there is one change and not two.
    QTest::newRow("down twice in a row")
        << QList<Reachability>{Reachability::Disconnected, Reachability::Disconnected} << 0 << 1 << true;
    // A lesser reachability without a Disconnected before it is no return, so nothing wakes up.
    QTest::newRow("online, then local")
        << QList<Reachability>{Reachability::Online, Reachability::Local} << 0 << 0 << false;
}

void TestWakeUpWatcher::theNetworkComingBackWakesItUp()
{
    QFETCH(QList<Reachability>, reachabilities);
    QFETCH(int, wakeUps);
    QFETCH(int, downChanges);
    QFETCH(bool, downAtEnd);

    WakeUpWatcher watcher(QDBusConnection::systemBus());
    QSignalSpy woke(&watcher, &WakeUpWatcher::WokeUp);
    QSignalSpy down(&watcher, &WakeUpWatcher::NetworkKnownDownChanged);
    for (Reachability reachability : reachabilities)
        watcher.setReachability(reachability);
    // No waiting here: setReachability has emitted whatever it had to before it returned.
    QCOMPARE(woke.size(), wakeUps);
    QCOMPARE(down.size(), downChanges);
    QCOMPARE(watcher.NetworkKnownDown(), downAtEnd);
}

void TestWakeUpWatcher::serversThatNeedNoNetwork_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("needsNone");
    QTest::newRow("loopback") << "127.0.0.1" << true;
    QTest::newRow("loopback elsewhere in 127/8") << "127.3.2.1" << true;
    QTest::newRow("IPv6 loopback") << "::1" << true;
    QTest::newRow("IPv6 loopback in brackets") << "[::1]" << true;
    QTest::newRow("link-local") << "169.254.10.20" << true;
    // The zone after the percent sign must not keep the address from being recognised.
    QTest::newRow("IPv6 link-local with its zone") << "fe80::1%eth0" << true;
    QTest::newRow("localhost") << "localhost" << true;
    // A trailing dot marks a fully qualified name, and host names are compared without regard to
    // case.
    QTest::newRow("localhost, any case, rooted") << "LocalHost." << true;
    QTest::newRow("under localhost") << "pop.localhost" << true;
    // A private address still lies across a network that can be down, unlike loopback.
    QTest::newRow("private address") << "192.168.1.2" << false;
    QTest::newRow("public address") << "192.0.2.1" << false;
    QTest::newRow("IPv6 global") << "2001:db8::1" << false;
    QTest::newRow("a name") << "pop.example.test" << false;
    // The suffix has to start at a label boundary: pop.localhost matches through its dot, this
    // name does not.
    QTest::newRow("a name that ends in localhost") << "notlocalhost" << false;
    QTest::newRow("empty") << "" << false;
}

void TestWakeUpWatcher::serversThatNeedNoNetwork()
{
    QFETCH(QString, host);
    QFETCH(bool, needsNone);
    QCOMPARE(WakeUpWatcher::NeedsNoNetwork(host), needsNone);

    WakeUpWatcher watcher(QDBusConnection::systemBus());
    watcher.setReachability(Reachability::Disconnected);
    // With the network reported down, exactly the hosts that need it are held back. The hour is
    // far longer than the test runs, so the interval cannot run out in between.
    QCOMPARE(watcher.HoldsBackCheck(host, std::chrono::hours(1)), !needsNone);
}

// The interval is an argument of each call, so one and the same report still holds back under 1h
// and no longer does under 20ms once that time has passed.
void TestWakeUpWatcher::aDownReportHoldsBackForOneInterval()
{
    using namespace std::chrono_literals;
    const QString host = QStringLiteral("pop.example.test");
    WakeUpWatcher watcher(QDBusConnection::systemBus());
    // Without a Disconnected report there is nothing to hold a check back for.
    QVERIFY(!watcher.HoldsBackCheck(host, 1h));
    watcher.setReachability(Reachability::Disconnected);
    QVERIFY(watcher.HoldsBackCheck(host, 1h));
    // An interval without news: the check runs, the hint stays until it succeeds.
    QTRY_VERIFY(!watcher.HoldsBackCheck(host, 20ms));
    QVERIFY(watcher.NetworkKnownDown());
    // The same report again is news: it holds back for another interval.
    watcher.setReachability(Reachability::Disconnected);
    QVERIFY(watcher.HoldsBackCheck(host, 1h));
}

void TestWakeUpWatcher::aSucceededCheckOutweighsTheReport()
{
    using namespace std::chrono_literals;
    const QString host = QStringLiteral("pop.example.test");
    WakeUpWatcher watcher(QDBusConnection::systemBus());
    QSignalSpy down(&watcher, &WakeUpWatcher::NetworkKnownDownChanged);
    QSignalSpy woke(&watcher, &WakeUpWatcher::WokeUp);
    watcher.setReachability(Reachability::Disconnected);
    watcher.CheckSucceeded();
    QVERIFY(!watcher.NetworkKnownDown());
    QVERIFY(!watcher.HoldsBackCheck(host, 1h));
    // One change when the report set the hint, one when the successful check cleared it.
    QCOMPARE(down.size(), 2);
    QCOMPARE(woke.size(), 0); // the check has just run
    // A new report of the backend counts again.
    watcher.setReachability(Reachability::Disconnected);
    QVERIFY(watcher.HoldsBackCheck(host, 1h));
    // The success cleared the hint but did not mute the backend, so the new report makes the third
    // change.
    QCOMPARE(down.size(), 3);
}

void TestWakeUpWatcher::somethingComingUpWakesOnlyWhileDown()
{
    WakeUpWatcher watcher(QDBusConnection::systemBus());
    QSignalSpy woke(&watcher, &WakeUpWatcher::WokeUp);
    watcher.SomethingCameUp();
    // While the network is not known to be down, something coming up is no news and must not start
    // a check.
    QCOMPARE(woke.size(), 0);
    watcher.setReachability(Reachability::Disconnected);
    watcher.SomethingCameUp();
    QCOMPARE(woke.size(), 1);
    // The call clears the hint as well, which is why the next one does not wake up again.
    QVERIFY(!watcher.NetworkKnownDown());
    watcher.SomethingCameUp(); // once is enough: the check tells the rest
    QCOMPARE(woke.size(), 1);
}

namespace {

// Serves both as the bus name and as the interface name, in the StateChanged signal and in the
// first argument of PropertiesChanged.
const QString ManagerName = QStringLiteral("org.freedesktop.NetworkManager");
const QString ManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");

// Waits until every message that connection sent before has been handled
// by the bus, and so reached every listener before any later message.
void roundTrip(QDBusConnection connection)
{
    // GetId is answered by the bus daemon itself and changes nothing. The call blocks until the
    // reply, and the bus takes the messages of one connection in order, so the reply shows that it
    // is done with the earlier ones.
    const QDBusMessage reply = connection.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
}

// Whether a file whose name contains part is mapped into this process.
bool mappedFile(const char* part)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    // Searches the whole text of the map, paths included, so part may name a library or a
    // directory. A map that cannot be opened gives false.
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(part);
}

} // namespace

void TestWakeUpWatcher::networkManagersStateIsFollowed_data()
{
    QTest::addColumn<uint>("atStart");
    QTest::addColumn<QList<uint>>("changes");
    QTest::addColumn<Reachability>("told");
    // NetworkManager's state numbers: 10 asleep, 20 disconnected, 30
    // disconnecting, 40 connecting, 50 local, 60 site, 70 global.
    QTest::newRow("online") << 70u << QList<uint>{} << Reachability::Online;
    QTest::newRow("the site only") << 60u << QList<uint>{} << Reachability::Site;
    QTest::newRow("the link only") << 50u << QList<uint>{} << Reachability::Local;
    QTest::newRow("disconnected") << 20u << QList<uint>{} << Reachability::Disconnected;
    // Asleep is told as Unknown, not Disconnected, so it does not set the hint that holds checks
    // back.
    QTest::newRow("asleep") << 10u << QList<uint>{} << Reachability::Unknown;
    QTest::newRow("a state it does not know") << 99u << QList<uint>{} << Reachability::Unknown;
    QTest::newRow("goes down") << 70u << QList<uint>{20} << Reachability::Disconnected;
    // The way down already counts as down, without waiting for state 20.
    QTest::newRow("disconnecting") << 70u << QList<uint>{30} << Reachability::Disconnected;
    QTest::newRow("connecting, then online") << 20u << QList<uint>{40, 70} << Reachability::Online;
}

void TestWakeUpWatcher::networkManagersStateIsFollowed()
{
    QFETCH(uint, atStart);
    QFETCH(QList<uint>, changes);
    QFETCH(Reachability, told);

    QDBusConnection manager = m_systemBus->connect(QStringLiteral("manager"));
    FakeNetworkManager fake(atStart);
    QVERIFY(manager.registerObject(ManagerPath, &fake,
                                   QDBusConnection::ExportAllProperties | QDBusConnection::ExportAllSignals));
    // The name is claimed after the object is registered, so whoever finds the name on the bus
    // finds the object behind it too.
    QVERIFY(manager.registerService(ManagerName));

    RouteWatcher routes;
    NetworkReachability network(QDBusConnection::systemBus(), routes);
    QCOMPARE(network.start(), NetworkReachability::Source::NetworkManager);
    // Waits for the starting state before changing it, so that the later values come from the
    // signals and not from the first reading.
    QTRY_COMPARE(network.reachability(), NetworkReachability::fromNetworkManagerState(atStart));
    for (uint state : changes)
        fake.change(state);
    // The expected value is written out in the table, so this also checks the mapping function
    // that gave the starting value above.
    QTRY_COMPARE(network.reachability(), told);

    // The fake lives on this function's stack and leaves the bus before it is destroyed.
    manager.unregisterObject(ManagerPath);
    QVERIFY(manager.unregisterService(ManagerName));
    QDBusConnection::disconnectFromBus(QStringLiteral("manager"));
}

void TestWakeUpWatcher::onlyNetworkManagerSpeaksForIt()
{
    QDBusConnection manager = m_systemBus->connect(QStringLiteral("manager"));
    FakeNetworkManager fake(70);
    QVERIFY(manager.registerObject(ManagerPath, &fake,
                                   QDBusConnection::ExportAllSignals | QDBusConnection::ExportAllProperties));
    QVERIFY(manager.registerService(ManagerName));
    QDBusConnection other = m_systemBus->connect(QStringLiteral("other"));

    RouteWatcher routes;
    NetworkReachability network(QDBusConnection::systemBus(), routes);
    // Set up before start(), so that the first report, Online for state 70, is recorded as well.
    QSignalSpy told(&network, &NetworkReachability::reachabilityChanged);
    network.start();
    QTRY_COMPARE(network.reachability(), Reachability::Online);
    // Another program claims the network went.
    QDBusMessage claim = QDBusMessage::createSignal(ManagerPath, ManagerName, QStringLiteral("StateChanged"));
    claim << 20u;
    QVERIFY(other.send(claim));
    // Makes sure the bus has passed on the false claim before NetworkManager's own signal is sent;
    // a claim taken at its word would then show up among the recorded reports.
    roundTrip(other);
    // NetworkManager's own change, as the properties signal tells it.
    QDBusMessage properties = QDBusMessage::createSignal(
        ManagerPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
    // The arguments are the interface, the changed values and the names of invalidated properties.
    // The fake's own State is still 70, so Site can come only from the 60 carried here.
    properties << ManagerName << QVariantMap{{QStringLiteral("State"), 60u}} << QStringList{};
    QVERIFY(manager.send(properties));
    QTRY_COMPARE(network.reachability(), Reachability::Site);
    // Online at the start and Site after the change; a Disconnected from the other program would
    // make a third.
    QCOMPARE(told.size(), 2);
    QCOMPARE(told.at(1).at(0).value<Reachability>(), Reachability::Site);

    manager.unregisterObject(ManagerPath);
    QVERIFY(manager.unregisterService(ManagerName));
    QDBusConnection::disconnectFromBus(QStringLiteral("manager"));
    QDBusConnection::disconnectFromBus(QStringLiteral("other"));
}

void TestWakeUpWatcher::networkManagersReturnWakesItUp()
{
    QDBusConnection manager = m_systemBus->connect(QStringLiteral("manager"));
    FakeNetworkManager fake(20);
    QVERIFY(manager.registerObject(ManagerPath, &fake,
                                   QDBusConnection::ExportAllSignals | QDBusConnection::ExportAllProperties));
    QVERIFY(manager.registerService(ManagerName));

    WakeUpWatcher watcher(QDBusConnection::systemBus());
    QSignalSpy woke(&watcher, &WakeUpWatcher::WokeUp);
    QVERIFY(watcher.watchNetwork());
    // State 20 is read from the bus after watchNetwork has returned, hence the wait.
    QTRY_VERIFY(watcher.NetworkKnownDown());
    QVERIFY(watcher.HoldsBackCheck(QStringLiteral("pop.example.test"), std::chrono::hours(1)));
    fake.change(70);
    // State 70 ends the known outage, and that is the one wake-up expected.
    QTRY_COMPARE(woke.size(), 1);
    QVERIFY(!watcher.NetworkKnownDown());

    manager.unregisterObject(ManagerPath);
    QVERIFY(manager.unregisterService(ManagerName));
    QDBusConnection::disconnectFromBus(QStringLiteral("manager"));
}

// Following the network maps no plug-in of Qt's network information, and
// so not GIO, which its GLib plug-in links.
void TestWakeUpWatcher::noNetworkInformationPlugInIsLoaded()
{
    // Checked beforehand, because a library mapped for some other reason would make the check at
    // the end meaningless.
    QVERIFY(!mappedFile("libgio-2.0"));
    WakeUpWatcher watcher(QDBusConnection::systemBus());
    // The name is free because the tests that claimed it gave it back.
    QVERIFY(watcher.watchNetwork()); // no NetworkManager here: the kernel's routes
    // Qt keeps these plug-ins in a directory of this name, so the path catches whichever of them
    // might be loaded.
    QVERIFY(!mappedFile("/networkinformation/"));
    QVERIFY(!mappedFile("libgio-2.0"));
}

QTEST_GUILESS_MAIN(TestWakeUpWatcher)
#include "tst_wakeupwatcher.moc"
