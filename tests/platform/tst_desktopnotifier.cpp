// Notices through a notification server of the tests' own on a private
// session bus: what the Notify calls carry, that a notice replaces the one
// before it, and the actions the user chooses.
#include "fakenotificationserver.h"
#include "platform/desktopnotifier.h"
#include "privatebus.h"

#include <QSignalSpy>
#include <QtTest>
#include <memory>

namespace {
// The actions are key and label pairs, summary before mailer. The Notify call carries them
// flattened to key, label, key, label, so a change of their order or wording here breaks the lists
// compared in the tests below.
Notice notice(const QString& summary, const QString& body = QString())
{
    return Notice{summary,
                  body,
                  {{QStringLiteral("summary"), QStringLiteral("Show summary")},
                   {QStringLiteral("mailer"), QStringLiteral("Open mail program")}}};
}
} // namespace

// One bus serves the whole run, while init and cleanup run around each data row and give it a
// fresh fake server. A test builds its notifier on clientBus, and its calls, the answers and the
// signals move only while the event loop turns. That is why results are waited for with the QTRY
// macros, and why two calls in a row without such a wait count as simultaneous.
class TestDesktopNotifier : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void availableOnlyWithAServer_data();
    void availableOnlyWithAServer();
    void showsTheNoticeWithItsActions();
    void aNoticeReplacesTheOneBefore();
    void aNoticeClosedByTheUserIsNotReplaced();
    void noticesAskedForMeanwhileWaitAndOnlyTheNewestShows();
    void tellsTheActionsOfItsOwnNotice_data();
    void tellsTheActionsOfItsOwnNotice();
    void aClickOnTheNoticeChoosesItsDefaultAction_data();
    void aClickOnTheNoticeChoosesItsDefaultAction();
    void theNoticeGoesWhenClosed_data();
    void theNoticeGoesWhenClosed();

private:
    std::unique_ptr<PrivateBus> m_bus;
    std::unique_ptr<FakeNotificationServer> m_server;
    // Raised by init for each row and used in both connection names, as in server3 and client3.
    // QtDBus keeps connections by name for the whole process, so a repeated name would stand for
    // an earlier row's connection.
    int m_connections = 0;
    // Kept so that cleanup, and the rows without a server, can look the server's connection up
    // again by name.
    QString m_serverConnection;
    QDBusConnection clientBus();
};

void TestDesktopNotifier::initTestCase()
{
    m_bus = std::make_unique<PrivateBus>();
    // When this fails, QtTest runs none of the test functions, so they can rely on a running bus.
    QVERIFY2(m_bus->isRunning(), qPrintable(m_bus->error()));
}

void TestDesktopNotifier::init()
{
    // A fresh server for each case, on a connection of its own.
    m_serverConnection = QStringLiteral("server%1").arg(++m_connections);
    m_server = std::make_unique<FakeNotificationServer>();
    QVERIFY(m_server->registerOn(m_bus->connect(m_serverConnection)));
}

void TestDesktopNotifier::cleanup()
{
    // Given back before the connection goes, so the next server can take it.
    QDBusConnection server(m_serverConnection);
    // In the rows without a server the test has already released the name; releasing it again only
    // returns false, which is ignored here.
    if (server.isConnected())
        server.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    m_server.reset();
    // This frees the name at once, but the local copy above still refers to the connection, which
    // can close only after that copy is gone.
    QDBusConnection::disconnectFromBus(m_serverConnection);
}

QDBusConnection TestDesktopNotifier::clientBus()
{
    // A connection apart from the server's, so that the notifier's calls cross the bus as they
    // would between two programs. A second call within one row asks for the same name.
    return m_bus->connect(QStringLiteral("client%1").arg(m_connections));
}

void TestDesktopNotifier::availableOnlyWithAServer_data()
{
    // Also the expected result of IsAvailable, so a row without a bus must have false here too.
    QTest::addColumn<bool>("serverThere");
    QTest::addColumn<bool>("busThere");
    QTest::newRow("a server answers") << true << true;
    QTest::newRow("no server on the bus") << false << true;
    QTest::newRow("no bus") << false << false;
}

void TestDesktopNotifier::availableOnlyWithAServer()
{
    QFETCH(bool, serverThere);
    QFETCH(bool, busThere);
    if (!serverThere)
        QVERIFY(QDBusConnection(m_serverConnection)
                    .unregisterService(QStringLiteral("org.freedesktop.Notifications")));
    // Nothing listens at the made-up path, so connectToBus returns a connection that is not
    // connected. The notifier is built on it all the same and has to answer false.
    const QDBusConnection bus =
        busThere ? clientBus()
                 : QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                 QStringLiteral("nobus"));
    DesktopNotifier notifier(bus, QStringLiteral("Postlark"), QStringLiteral("postlark"));
    QCOMPARE(notifier.IsAvailable(), serverThere);
}

void TestDesktopNotifier::showsTheNoticeWithItsActions()
{
    DesktopNotifier notifier(clientBus(), QStringLiteral("Postlark"), QStringLiteral("postlark"));
    notifier.Show(notice(QStringLiteral("New mail"), QStringLiteral("ann@example.org: <b>Lunch</b> & more")));
    QTRY_COMPARE(m_server->calls.size(), 1);
    const FakeNotificationServer::Call call = m_server->calls.first();
    QCOMPARE(call.appName, QStringLiteral("Postlark"));
    QCOMPARE(call.appIcon, QStringLiteral("postlark"));
    // Zero means that no earlier notice is replaced.
    QCOMPARE(call.replacesId, 0u);
    QCOMPARE(call.summary, QStringLiteral("New mail"));
    // Servers read the body as markup: a text that looks like it shows as written.
    QCOMPARE(call.body, QStringLiteral("ann@example.org: &lt;b&gt;Lunch&lt;/b&gt; &amp; more"));
    QCOMPARE(call.actions, QStringList({QStringLiteral("summary"), QStringLiteral("Show summary"),
                                        QStringLiteral("mailer"), QStringLiteral("Open mail program")}));
    QCOMPARE(call.hints.value(QStringLiteral("category")).toString(), QStringLiteral("email.arrived"));
    // The desktop entry's id, as the desktop file is named: the icon's name is another.
    QCOMPARE(call.hints.value(QStringLiteral("desktop-entry")).toString(),
             QStringLiteral("example.postlark.Postlark"));
    // Minus one leaves the time on screen to the server.
    QCOMPARE(call.expireTimeout, -1);
    // The server records the call before its reply travels back, so the identifier needs a wait of
    // its own.
    QTRY_COMPARE(notifier.lastId(), call.id);
}

void TestDesktopNotifier::aNoticeReplacesTheOneBefore()
{
    DesktopNotifier notifier(clientBus(), QStringLiteral("Postlark"), QStringLiteral("postlark"));
    notifier.Show(notice(QStringLiteral("first")));
    // Without this wait the second notice would be held back until the first answer, which is
    // another test's case.
    QTRY_VERIFY(notifier.lastId() != 0);
    const uint first = notifier.lastId();
    notifier.Show(notice(QStringLiteral("second")));
    QTRY_COMPARE(m_server->calls.size(), 2);
    QCOMPARE(m_server->calls.at(1).replacesId, first);
    QCOMPARE(m_server->calls.at(1).id, first);
    // The replacement kept its identifier, so two Notify calls leave one open notice.
    QCOMPARE(m_server->open, QList<uint>{first});
}

void TestDesktopNotifier::aNoticeClosedByTheUserIsNotReplaced()
{
    DesktopNotifier notifier(clientBus(), QStringLiteral("Postlark"), QStringLiteral("postlark"));
    notifier.Show(notice(QStringLiteral("first")));
    QTRY_VERIFY(notifier.lastId() != 0);
    const uint first = notifier.lastId();
    m_server->closeByUser(first);
    // The server's closing signal has to arrive before the next Show, or that call would still
    // name the closed notice.
    QTRY_COMPARE(notifier.lastId(), 0u);
    notifier.Show(notice(QStringLiteral("second")));
    QTRY_COMPARE(m_server->calls.size(), 2);
    QCOMPARE(m_server->calls.at(1).replacesId, 0u);
    QVERIFY(m_server->calls.at(1).id != first);
}

void TestDesktopNotifier::noticesAskedForMeanwhileWaitAndOnlyTheNewestShows()
{
    DesktopNotifier notifier(clientBus(), QStringLiteral("Postlark"), QStringLiteral("postlark"));
    // No event loop turns between the calls: the server's first answer
    // cannot have come yet.
    notifier.Show(notice(QStringLiteral("first")));
    notifier.Show(notice(QStringLiteral("second")));
    notifier.Show(notice(QStringLiteral("third")));
    // Three requests make two calls: the first goes out at once, the second waits, and the third
    // takes its place. The first answer then releases the third, which replaces the first by its
    // identifier.
    QTRY_COMPARE(m_server->calls.size(), 2);
    QTRY_VERIFY(notifier.lastId() != 0);
    QCOMPARE(m_server->calls.at(0).summary, QStringLiteral("first"));
    QCOMPARE(m_server->calls.at(1).summary, QStringLiteral("third"));
    QCOMPARE(m_server->calls.at(1).replacesId, m_server->calls.at(0).id);
    QCOMPARE(m_server->open.size(), 1);
}

void TestDesktopNotifier::tellsTheActionsOfItsOwnNotice_data()
{
    QTest::addColumn<bool>("ownNotice");
    QTest::newRow("its own notice") << true;
    QTest::newRow("another program's notice") << false;
}

void TestDesktopNotifier::tellsTheActionsOfItsOwnNotice()
{
    QFETCH(bool, ownNotice);
    DesktopNotifier notifier(clientBus(), QStringLiteral("Postlark"), QStringLiteral("postlark"));
    QSignalSpy actions(&notifier, &INotifier::ActionInvoked);
    notifier.Show(notice(QStringLiteral("New mail")));
    QTRY_VERIFY(notifier.lastId() != 0);
    // A second notice, as another program's, to have an identifier that is not ours.
    const uint other =
        m_server->Notify(QStringLiteral("other"), 0, QString(), QStringLiteral("x"), QString(), {}, {}, -1);
    m_server->invokeAction(ownNotice ? notifier.lastId() : other, QStringLiteral("summary"));
    // A marker after it: once that arrives, the action would have too.
    m_server->invokeAction(notifier.lastId(), QStringLiteral("marker"));
    QTRY_VERIFY(!actions.isEmpty() && actions.last().at(0).toString() == QLatin1String("marker"));
    // Its own notice gives summary and marker, two signals; the other identifier gives the marker
    // alone. D-Bus keeps the order of one sender's messages, so a summary cannot turn up after the
    // marker.
    QCOMPARE(actions.size(), ownNotice ? 2 : 1);
    if (ownNotice)
        QCOMPARE(actions.first().at(0).toString(), QStringLiteral("summary"));
}

void TestDesktopNotifier::aClickOnTheNoticeChoosesItsDefaultAction_data()
{
    QTest::addColumn<QString>("defaultAction");
    QTest::newRow("the summary") << QStringLiteral("summary");
    QTest::newRow("none") << QString();
}

void TestDesktopNotifier::aClickOnTheNoticeChoosesItsDefaultAction()
{
    QFETCH(QString, defaultAction);
    DesktopNotifier notifier(clientBus(), QStringLiteral("Postlark"), QStringLiteral("postlark"));
    QSignalSpy actions(&notifier, &INotifier::ActionInvoked);
    Notice shown = notice(QStringLiteral("New mail"));
    shown.defaultAction = defaultAction;
    notifier.Show(shown);
    QTRY_VERIFY(notifier.lastId() != 0);
    // A default action adds a pair in front, the key default with the label of the action it
    // stands for. That action also stays in its usual place, so four entries become six.
    const QStringList offered = m_server->calls.last().actions;
    if (defaultAction.isEmpty())
        QCOMPARE(offered, (QStringList{"summary", "Show summary", "mailer", "Open mail program"}));
    else
        QCOMPARE(offered, (QStringList{"default", "Show summary", "summary", "Show summary", "mailer",
                                       "Open mail program"}));

    // The server's word for a click on the body.
    m_server->invokeAction(notifier.lastId(), QStringLiteral("default"));
    m_server->invokeAction(notifier.lastId(), QStringLiteral("marker"));
    QTRY_VERIFY(!actions.isEmpty() && actions.last().at(0).toString() == QLatin1String("marker"));
    // With a default action the click arrives as summary and the marker follows, two signals. With
    // none the server's default key is dropped and the marker comes alone.
    QCOMPARE(actions.size(), defaultAction.isEmpty() ? 1 : 2);
    if (!defaultAction.isEmpty())
        QCOMPARE(actions.first().at(0).toString(), defaultAction);
}

void TestDesktopNotifier::theNoticeGoesWhenClosed_data()
{
    QTest::addColumn<bool>("atExit");
    QTest::addColumn<bool>("beforeTheAnswer");
    QTest::newRow("closed") << false << false;
    QTest::newRow("closed before the server answered") << false << true;
    QTest::newRow("at exit") << true << false;
}

void TestDesktopNotifier::theNoticeGoesWhenClosed()
{
    QFETCH(bool, atExit);
    QFETCH(bool, beforeTheAnswer);
    DesktopNotifier notifier(clientBus(), QStringLiteral("Postlark"), QStringLiteral("postlark"));
    notifier.Show(notice(QStringLiteral("New mail")));
    // In the early row Close follows Show with no turn of the event loop, so the notifier has no
    // identifier to close yet. It has to close the notice once the answer brings one.
    if (!beforeTheAnswer) {
        QTRY_VERIFY(notifier.lastId() != 0);
        QTRY_COMPARE(m_server->open.size(), 1);
    }
    // The signal is private to QCoreApplication, so it is invoked by name; this runs what is
    // connected to it without ending the test program.
    if (atExit)
        QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
    else
        notifier.Close();
    // Waited for first, because in the early row the list of open notices is also empty before the
    // Notify call arrives, and the next check would pass too soon.
    QTRY_COMPARE(m_server->calls.size(), 1);
    QTRY_VERIFY(m_server->open.isEmpty());
    QCOMPARE(notifier.lastId(), 0u);
}

// No display is needed, but there is still an application object, whose event loop the D-Bus
// traffic and the waits depend on.
QTEST_GUILESS_MAIN(TestDesktopNotifier)
#include "tst_desktopnotifier.moc"
