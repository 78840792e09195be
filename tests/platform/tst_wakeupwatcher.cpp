// The wake-up after a resume, told by a fake logind on a private system bus
// (a dbus-daemon of the test's own), and after the network comes back.
#include "platform/wakeupwatcher.h"
#include "privatebus.h"

#include <QDBusMessage>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

using Reachability = QNetworkInformation::Reachability;
Q_DECLARE_METATYPE(QList<Reachability>)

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

private:
    static void sendPrepareForSleep(QDBusConnection bus, bool sleeping);
    std::unique_ptr<PrivateBus> m_systemBus;
};

void TestWakeUpWatcher::initTestCase()
{
    m_systemBus = std::make_unique<PrivateBus>();
    QVERIFY2(m_systemBus->isRunning(), qPrintable(m_systemBus->error()));
    // The program's own system bus connection is this one.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_systemBus->address().toUtf8());
    QVERIFY(QDBusConnection::systemBus().isConnected());
}

void TestWakeUpWatcher::sendPrepareForSleep(QDBusConnection bus, bool sleeping)
{
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                     QStringLiteral("org.freedesktop.login1.Manager"),
                                                     QStringLiteral("PrepareForSleep"));
    signal << sleeping;
    QVERIFY(bus.send(signal));
}

void TestWakeUpWatcher::aResumeWakesItUp_data()
{
    QTest::addColumn<bool>("fromLogind"); // sent by the owner of logind's name
    QTest::addColumn<bool>("sleeping");
    QTest::addColumn<int>("wakeUps");
    QTest::newRow("resumed") << true << false << 1;
    QTest::newRow("going to sleep") << true << true << 0;
    QTest::newRow("resumed, told by another program") << false << false << 0;
}

void TestWakeUpWatcher::aResumeWakesItUp()
{
    QFETCH(bool, fromLogind);
    QFETCH(bool, sleeping);
    QFETCH(int, wakeUps);

    QDBusConnection logind = m_systemBus->connect(QStringLiteral("logind"));
    QVERIFY(logind.registerService(QStringLiteral("org.freedesktop.login1")));
    QDBusConnection other = m_systemBus->connect(QStringLiteral("other"));

    WakeUpWatcher watcher(QDBusConnection::systemBus());
    QSignalSpy woke(&watcher, &WakeUpWatcher::WokeUp);
    sendPrepareForSleep(fromLogind ? logind : other, sleeping);
    // logind's resume after it: once that is told, the signal before it
    // would have been too.
    sendPrepareForSleep(logind, false);
    QTRY_COMPARE(woke.size(), wakeUps + 1);
    QVERIFY(!watcher.NetworkKnownDown());

    QVERIFY(logind.unregisterService(QStringLiteral("org.freedesktop.login1")));
    QDBusConnection::disconnectFromBus(QStringLiteral("logind"));
    QDBusConnection::disconnectFromBus(QStringLiteral("other"));
}

void TestWakeUpWatcher::theNetworkComingBackWakesItUp_data()
{
    QTest::addColumn<QList<Reachability>>("reachabilities");
    QTest::addColumn<int>("wakeUps");
    QTest::addColumn<int>("downChanges");
    QTest::addColumn<bool>("downAtEnd");

    QTest::newRow("online at start") << QList<Reachability>{Reachability::Online} << 0 << 0 << false;
    QTest::newRow("unknown") << QList<Reachability>{Reachability::Unknown} << 0 << 0 << false;
    QTest::newRow("goes down") << QList<Reachability>{Reachability::Online, Reachability::Disconnected} << 0
                               << 1 << true;
    QTest::newRow("down, then back") << QList<Reachability>{Reachability::Online, Reachability::Disconnected,
                                                            Reachability::Online}
                                     << 1 << 2 << false;
    QTest::newRow("down, then the local network only")
        << QList<Reachability>{Reachability::Disconnected, Reachability::Local} << 1 << 2 << false;
    QTest::newRow("down twice in a row")
        << QList<Reachability>{Reachability::Disconnected, Reachability::Disconnected} << 0 << 1 << true;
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
    QTest::newRow("IPv6 link-local with its zone") << "fe80::1%eth0" << true;
    QTest::newRow("localhost") << "localhost" << true;
    QTest::newRow("localhost, any case, rooted") << "LocalHost." << true;
    QTest::newRow("under localhost") << "pop.localhost" << true;
    QTest::newRow("private address") << "192.168.1.2" << false;
    QTest::newRow("public address") << "192.0.2.1" << false;
    QTest::newRow("IPv6 global") << "2001:db8::1" << false;
    QTest::newRow("a name") << "pop.example.test" << false;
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
    QCOMPARE(watcher.HoldsBackCheck(host, std::chrono::hours(1)), !needsNone);
}

void TestWakeUpWatcher::aDownReportHoldsBackForOneInterval()
{
    using namespace std::chrono_literals;
    const QString host = QStringLiteral("pop.example.test");
    WakeUpWatcher watcher(QDBusConnection::systemBus());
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
    QCOMPARE(down.size(), 2);
    QCOMPARE(woke.size(), 0); // the check has just run
    // A new report of the backend counts again.
    watcher.setReachability(Reachability::Disconnected);
    QVERIFY(watcher.HoldsBackCheck(host, 1h));
    QCOMPARE(down.size(), 3);
}

void TestWakeUpWatcher::somethingComingUpWakesOnlyWhileDown()
{
    WakeUpWatcher watcher(QDBusConnection::systemBus());
    QSignalSpy woke(&watcher, &WakeUpWatcher::WokeUp);
    watcher.SomethingCameUp();
    QCOMPARE(woke.size(), 0);
    watcher.setReachability(Reachability::Disconnected);
    watcher.SomethingCameUp();
    QCOMPARE(woke.size(), 1);
    QVERIFY(!watcher.NetworkKnownDown());
    watcher.SomethingCameUp(); // once is enough: the check tells the rest
    QCOMPARE(woke.size(), 1);
}

QTEST_GUILESS_MAIN(TestWakeUpWatcher)
#include "tst_wakeupwatcher.moc"
