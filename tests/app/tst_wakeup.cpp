// The wake-up of a waiting check: a resume told by a fake logind on a
// private system bus starts it at once, and the other mailboxes' checks with
// it; a server on this machine is checked even while the network is said to
// be down. (A server elsewhere while the network is down: tst_offlinehint,
// in a network namespace.)
#include "appfixture.h"
#include "privatebus.h"

#include "app/start.h"
#include "app/startup.h"
#include "platform/wakeupwatcher.h"
#include "scriptedservers.h"
#include "settings/servertrust.h"
#include "settings/settings.h"
#include "tray/trayicon.h"
#include "watch/mailboxset.h"

#include <QDBusMessage>
#include <QTimer>
#include <QtTest/QtTest>
#include <memory>

class TestWakeUp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void aResumeChecksAtOnce_data();
    void aResumeChecksAtOnce();
    void aServerOnThisMachineIsCheckedWhileTheNetworkIsDown();

private:
    std::unique_ptr<PrivateBus> m_systemBus;
};

void TestWakeUp::initTestCase()
{
    m_systemBus = std::make_unique<PrivateBus>();
    QVERIFY2(m_systemBus->isRunning(), qPrintable(m_systemBus->error()));
    // QDBusConnection::systemBus() reads this address when it first connects and then keeps that
    // connection, so it must be set before a test builds a watcher.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_systemBus->address().toUtf8());
    QDBusConnection logind = m_systemBus->connect(QStringLiteral("logind"));
    QVERIFY(logind.registerService(QStringLiteral("org.freedesktop.login1")));
}

void TestWakeUp::aResumeChecksAtOnce_data()
{
    QTest::addColumn<bool>("checksEnabled");
    QTest::newRow("checks on") << true;
    QTest::newRow("checks switched off") << false;
}

void TestWakeUp::aResumeChecksAtOnce()
{
    QFETCH(bool, checksEnabled);
    AppFixture f;
    f.create();
    WakeUpWatcher watcher(QDBusConnection::systemBus());
    f.start().setWakeUpWatcher(&watcher);
    QVERIFY(f.loginToMailbox(AppFixture::mails(1)));
    // Another mailbox, checked at its own time in the interval: the resume
    // checks it too.
    ScriptedServers servers;
    ScriptedPop3Server* other = servers.mailbox({});
    QVERIFY(other);
    QVERIFY(f.startup->settings().serverTrust().AllowClearText(other->address()));
    f.start().mailboxes()->setEntries(
        {{{other->address(), QStringLiteral("ann"), QStringLiteral("secret"), {}, false}, {}, true}});
    if (!checksEnabled)
        f.start().EnabledClick();
    QCOMPARE(f.start().Timer1->isActive(), checksEnabled);
    QVERIFY(f.start().Timer1->interval() >= 60000); // nothing but the resume can start a check
    f.server.addMessage(AppFixture::mail(QStringLiteral("Carol"), QStringLiteral("After the resume")));
    const int before = f.server.connectionCount();

    QSignalSpy woke(&watcher, &WakeUpWatcher::WokeUp);
    QDBusMessage resumed = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                      QStringLiteral("org.freedesktop.login1.Manager"),
                                                      QStringLiteral("PrepareForSleep"));
    resumed << false;
    QVERIFY(QDBusConnection(QStringLiteral("logind")).send(resumed));
    QTRY_COMPARE(woke.size(), 1);
    if (checksEnabled) {
        QTRY_VERIFY(
            f.start().Tray->Hint().startsWith(QLatin1String("There are [ 2 ] mails waiting for you")));
        QVERIFY(f.server.connectionCount() > before);
        QVERIFY(f.start().Timer1->isActive());
        QTRY_COMPARE(other->connectionCount(), 1);
    } else {
        QCOMPARE(f.server.connectionCount(), before);
        QTest::qWait(100);
        QCOMPARE(other->connectionCount(), 0);
        QVERIFY(!f.start().Timer1->isActive());
    }
}

void TestWakeUp::aServerOnThisMachineIsCheckedWhileTheNetworkIsDown()
{
    AppFixture f;
    f.create();
    WakeUpWatcher watcher(QDBusConnection::systemBus());
    f.start().setWakeUpWatcher(&watcher);
    QVERIFY(f.loginToMailbox(AppFixture::mails(1)));
    f.server.addMessage(AppFixture::mail(QStringLiteral("Carol"), QStringLiteral("Local mail")));
    const int before = f.server.connectionCount();

    // The server is on 127.0.0.1: no network is needed to reach it.
    watcher.setReachability(QNetworkInformation::Reachability::Disconnected);
    QCOMPARE(f.start().Tray->Hint(), QStringLiteral("There is [ 1 ] mail waiting for you"));
    f.start().Timer1Timer();
    QVERIFY(f.server.connectionCount() > before);
    QCOMPARE(f.start().Tray->Hint(), QStringLiteral("There are [ 2 ] mails waiting for you"));
    QVERIFY(f.start().Timer1->isActive());
    // Its answer outweighs the report.
    QVERIFY(!watcher.NetworkKnownDown());
}

QTEST_MAIN(TestWakeUp)
#include "tst_wakeup.moc"
