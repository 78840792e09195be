// "No network" is a hint only, tried in a network namespace of the test's own
// with no NetworkManager: the address the server listens on stays reachable
// while the default route comes and goes, as on a machine whose network
// information never takes its "Disconnected" back.
#include "appfixture.h"

#include "app/start.h"
#include "app/startup.h"
#include "platform/notificationarea.h"
#include "platform/wakeupwatcher.h"
#include "settings/servertrust.h"
#include "settings/settings.h"
#include "tray/trayicon.h"
#include "watch/mailboxset.h"

#include <QApplication>
#include <QHostAddress>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest/QtTest>
#include <sched.h>

namespace {
// A documentation address on the namespace's own link; nothing leaves it.
const QString LinkAddress = QStringLiteral("192.0.2.1");
const QString NoNetwork = QStringLiteral("Postlark: no network, no mail check");
} // namespace

class TestOfflineHint : public QObject
{
    Q_OBJECT
public:
    explicit TestOfflineHint(bool ownNamespace) : m_ownNamespace(ownNamespace) {}

private slots:
    void initTestCase();
    void cleanup();
    void startedOfflineChecksAtItsInterval();
    void theRouteComingUpChecksAtOnce();
    void aFreshDownReportHoldsBackOneInterval();
    void anotherMailboxWaitsForTheNetworkToo_data();
    void anotherMailboxWaitsForTheNetworkToo();

private:
    static bool ip(const QStringList& arguments);
    bool loginOffline(AppFixture& f, WakeUpWatcher& watcher);

    bool m_ownNamespace = false;
};

bool TestOfflineHint::ip(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("ip"), arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0) {
        qWarning() << "ip" << arguments << process.readAllStandardError();
        return false;
    }
    return true;
}

void TestOfflineHint::initTestCase()
{
    if (!m_ownNamespace)
        QSKIP("needs a network namespace of its own (run as root)");
    QVERIFY(ip({"link", "set", "lo", "up"}));
    QVERIFY(ip({"link", "add", "v0", "type", "veth", "peer", "name", "v1"}));
    QVERIFY(ip({"addr", "add", LinkAddress + "/24", "dev", "v0"}));
    QVERIFY(ip({"link", "set", "v0", "up"}));
    QVERIFY(ip({"link", "set", "v1", "up"}));
}

void TestOfflineHint::cleanup()
{
    QProcess process; // the route may be there or not
    process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QStringLiteral("ip"), {"route", "del", "default"});
    process.waitForFinished(10000);
}

bool TestOfflineHint::loginOffline(AppFixture& f, WakeUpWatcher& watcher)
{
    f.server.setListenAddress(QHostAddress(LinkAddress), 0);
    if (!f.server.listen())
        return false;
    f.create();
    f.start().setWakeUpWatcher(&watcher);
    return f.loginToMailbox(AppFixture::mails(1));
}

void TestOfflineHint::startedOfflineChecksAtItsInterval()
{
    // Qt's own network information, started without a default route.
    WakeUpWatcher watcher(QDBusConnection::systemBus());
    watcher.watchNetwork();
    QVERIFY(watcher.NetworkKnownDown());

    AppFixture f;
    QVERIFY(loginOffline(f, watcher));
    // The login reached its server: that outweighs the report.
    QVERIFY(!watcher.NetworkKnownDown());
    f.server.addMessage(AppFixture::mail(QStringLiteral("Carol"), QStringLiteral("Still here")));
    f.start().Timer1->start(20);
    QTRY_COMPARE(f.start().Tray->Hint(), QStringLiteral("There are [ 2 ] mails waiting for you"));
}

void TestOfflineHint::theRouteComingUpChecksAtOnce()
{
    WakeUpWatcher watcher(QDBusConnection::systemBus());
    watcher.watchNetwork();
    AppFixture f;
    QVERIFY(loginOffline(f, watcher));
    QVERIFY(f.start().Timer1->interval() >= 60000); // only the route can start a check
    watcher.setReachability(QNetworkInformation::Reachability::Disconnected);
    QCOMPARE(f.start().Tray->Hint(), NoNetwork);
    f.server.addMessage(AppFixture::mail(QStringLiteral("Carol"), QStringLiteral("Back online")));
    const int before = f.server.connectionCount();

    QVERIFY(ip({"route", "add", "default", "dev", "v0"}));
    QTRY_COMPARE(f.start().Tray->Hint(), QStringLiteral("There are [ 2 ] mails waiting for you"));
    QVERIFY(f.server.connectionCount() > before);
    QVERIFY(!watcher.NetworkKnownDown());
    QVERIFY(f.start().Timer1->isActive());
}

void TestOfflineHint::aFreshDownReportHoldsBackOneInterval()
{
    WakeUpWatcher watcher(QDBusConnection::systemBus());
    AppFixture f;
    QVERIFY(loginOffline(f, watcher));
    f.server.addMessage(AppFixture::mail(QStringLiteral("Carol"), QStringLiteral("Later")));
    const int before = f.server.connectionCount();

    // Reported now, with a tick due in a minute: this tick waits.
    watcher.setReachability(QNetworkInformation::Reachability::Disconnected);
    f.start().Timer1Timer();
    QCOMPARE(f.server.connectionCount(), before);
    QCOMPARE(f.start().Tray->Hint(), NoNetwork);

    // No news for a whole interval: the check runs, and its success clears the state.
    f.start().Timer1->start(30);
    QTRY_COMPARE(f.start().Tray->Hint(), QStringLiteral("There are [ 2 ] mails waiting for you"));
    QVERIFY(!watcher.NetworkKnownDown());
}

void TestOfflineHint::anotherMailboxWaitsForTheNetworkToo_data()
{
    QTest::addColumn<int>("tipLength");
    QTest::addColumn<QString>("held");  // the tooltip while both wait for the network
    QTest::addColumn<QString>("after"); // once both have checked
    // Both mailboxes' mails in one count, and what the tooltip of one
    // mailbox would say.
    QTest::newRow("short tooltip") << int(NotifyIconData::MaxTip)
                                   << QStringLiteral("There is [ 1 ] mail waiting for you; no network")
                                   << QStringLiteral("There are [ 2 ] mails waiting for you");
    // A line each, each saying it waits as the tooltip of one mailbox would.
    QTest::newRow("long tooltip") << int(NotifyIconData::MaxLongTip)
                                  << QStringLiteral("There is [ 1 ] mail waiting for you\n"
                                                    "ann@192.0.2.1: no network, no mail check\n"
                                                    "Work: no network, no mail check")
                                  << QStringLiteral("There are [ 2 ] mails waiting for you\n"
                                                    "ann@192.0.2.1: 1 waiting\nWork: 1 waiting");
}

void TestOfflineHint::anotherMailboxWaitsForTheNetworkToo()
{
    QFETCH(int, tipLength);
    QFETCH(QString, held);
    QFETCH(QString, after);
    WakeUpWatcher watcher(QDBusConnection::systemBus());
    AppFixture f;
    f.area.maxTipLength = tipLength;
    QVERIFY(loginOffline(f, watcher));
    ScriptedPop3Server work;
    work.serveMailbox(QStringLiteral("ann"), QStringLiteral("secret"),
                      {AppFixture::mail(QStringLiteral("Bob"), QStringLiteral("Report"))});
    work.serveUidl(true);
    work.setListenAddress(QHostAddress(LinkAddress), 0);
    QVERIFY(work.listen());
    QVERIFY(f.startup->settings().serverTrust().AllowClearText(work.address()));
    MailboxSet& set = *f.start().mailboxes();
    set.setEntries({{{work.address(), QStringLiteral("ann"), QStringLiteral("secret"), {}, false},
                     QStringLiteral("Work"),
                     true}});
    QCOMPARE(set.watched().size(), size_t(1));
    QVERIFY(set.scheduled());
    QSignalSpy checks(&set, &MailboxSet::checked);

    // Reported now, with every tick a minute apart: the other mailbox's
    // tick, brought forward, waits as the login window's does.
    watcher.setReachability(QNetworkInformation::Reachability::Disconnected);
    QTimer* tick = set.watched().front().timer;
    tick->start(1);
    QTRY_VERIFY(tick->interval() > 1); // it came, and the next is an interval later
    QVERIFY(!checks.wait(300));
    QCOMPARE(work.connectionCount(), 0);
    QCOMPARE(f.start().Tray->Hint(), held);

    // The network's return checks it at once.
    watcher.setReachability(QNetworkInformation::Reachability::Online);
    QTRY_COMPARE(checks.size(), 1);
    QCOMPARE(work.connectionCount(), 1);
    QTRY_COMPARE(f.start().Tray->Hint(), after);
}

int main(int argc, char** argv)
{
    // Before any thread: every thread started later shares the namespace.
    const bool ownNamespace = ::unshare(CLONE_NEWNET) == 0;
    QApplication app(argc, argv);
    TestOfflineHint test(ownNamespace);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_offlinehint.moc"
