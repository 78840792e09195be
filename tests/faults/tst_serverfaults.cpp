// Servers that stall, trickle, drop the line, send garbage or flood, met by
// the program's own check and pop-up pass. For each: the event loop keeps
// turning, the exchange ends (by its time-out or its bounds), the trace and
// the tooltip tell what happened, every connection is closed (with QUIT where
// the line still stood), the summary rows and the settings file stay as they
// were, and the next check works.
#include "appfixture.h"
#include "watch/mailboxwatch.h"

#include "app/start.h"
#include "platform/guiapplication.h"
#include "pop3/pop3client.h"
#include "settings/form1.h"
#include "summary/summary.h"
#include "tray/trayicon.h"
#include "watch/mailboxexchange.h"

#include <QCheckBox>
#include <QTimer>
#include <QtTest/QtTest>

namespace {

// Every connection asks CAPA after the greeting; these servers know none.
const QString NoCapa = QStringLiteral("C: CAPA\nS: -ERR unknown command\n");
const QString Greeting = QStringLiteral("S: +OK ready\n") + NoCapa;
const QString Login = QStringLiteral("C: USER ann\nS: +OK\nC: PASS secret\nS: +OK\n");
const QString Quit = QStringLiteral("C: QUIT\nS: +OK bye\n");
// The check that finds mail 3 new; the pass's connection comes after it.
const QString CheckFindsThree = Greeting + Login + QStringLiteral("C: STAT\nS: +OK 3 300\n") + Quit;
const QString PassUpToTop =
    Greeting + Login + QStringLiteral("C: STAT\nS: +OK 3 300\nC: LIST 3\nS: +OK 3 100\nC: TOP 3 0\n");
const QString ThreeWaiting = QStringLiteral("There are [ 3 ] mails waiting for you");

QString failed(const QString& reason)
{
    return QStringLiteral("Mail check failed : ") + reason;
}

// The check worked; the pass could not read the new mail.
QString notRead(const QString& reason)
{
    return QStringLiteral("Could not read new mail : ") + reason;
}

QStringList rowTexts(const TSummary& summary)
{
    QStringList rows;
    for (int i = 0; i < summary.RowCount(); ++i) {
        rows << QStringList{summary.cellText(i, 0), summary.cellText(i, 1), summary.cellText(i, 2),
                            summary.cellText(i, 3)}
                    .join(u'|');
    }
    return rows;
}

bool hasControl(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

// Watches one exchange of the client: keeps its trace (still passing it on to
// the window) and counts the event loop's turns, until released.
class ExchangeWatch
{
public:
    explicit ExchangeWatch(TPop3Client& pop) : m_pop(pop), m_toWindow(pop.OnDisplay)
    {
        m_pop.OnDisplay = [this](QObject* sender, const QString& text) {
            trace << text;
            m_toWindow(sender, text);
        };
        m_heartbeat.setInterval(0);
        QObject::connect(&m_heartbeat, &QTimer::timeout, [this] { ++heartbeats; });
        m_heartbeat.start();
    }
    ~ExchangeWatch() { release(); }

    // The client reports to the window alone again; the counting stops.
    void release()
    {
        m_heartbeat.stop();
        m_pop.OnDisplay = m_toWindow;
    }

    QStringList trace;
    int heartbeats = 0;

private:
    TPop3Client& m_pop;
    const TPop3Display m_toWindow;
    QTimer m_heartbeat;
};

} // namespace

class TestServerFaults : public QObject
{
    Q_OBJECT

private slots:
    void faultyServer_data();
    void faultyServer();
    void garbageInHeaderLinesNeverReachesAWindow();
    void floodedTopReplyIsAbandoned();
};

void TestServerFaults::faultyServer_data()
{
    QTest::addColumn<QStringList>("scripts"); // the connections that misbehave, in order
    QTest::addColumn<QString>("traced");      // one trace text that tells what happened
    QTest::addColumn<QString>("hint");        // the tooltip right after
    QTest::addColumn<int>("quitOn");          // the connection (from 0) that gets QUIT; -1: none

    // Stalls: a line begun and never ended, then silence. Half a line is no
    // reply, and its rest could come as the next one: the connection goes,
    // without QUIT.
    QTest::newRow("stall in the greeting")
        << QStringList{QStringLiteral("R: +OK rea\nSTALL\n")} << "-ERR Receive Timeout"
        << failed("the server did not answer in time") << -1;
    QTest::newRow("stall in the STAT reply")
        << QStringList{Greeting + Login + QStringLiteral("C: STAT\nR: +OK 3\nSTALL\n")} << "< +OK 3"
        << failed("the server did not answer in time") << -1;
    QTest::newRow("stall in a TOP data line")
        << QStringList{CheckFindsThree,
                       PassUpToTop + QStringLiteral("S: +OK\nS: From: Ann\nR: Subject: hal\nSTALL\n")}
        << "-ERR Receive Timeout" << notRead("the server did not answer in time") << -1;

    // Trickles: one byte every few milliseconds, within and beyond the
    // 30-tick time-out of a line.
    QTest::newRow("trickle within the time-out")
        << QStringList{QStringLiteral("SLOW 3: +OK POP3 server ready\n%1").arg(NoCapa) + Login +
                       QStringLiteral("C: STAT\nSLOW 3: +OK 3 300\n") + Quit}
        << "< +OK 3 300" << ThreeWaiting << 0;
    // The greeting begins with "+OK" at once and then trickles on for five
    // seconds, so its time-out always falls inside it (even when a busy
    // machine stretches the ticks): the "+OK" it began with is no greeting.
    QTest::newRow("trickle beyond the time-out")
        << QStringList{QStringLiteral("R: +OK\nSLOW 25: ") +
                       QStringLiteral(" POP3 server ready").leftJustified(200, u'.') +
                       QStringLiteral("\nSTALL\n")}
        << "-ERR Receive Timeout" << failed("the server did not answer in time") << -1;

    // The line dropped while the client waits for each reply.
    QTest::newRow("close during USER") << QStringList{Greeting + QStringLiteral("C: USER ann\nCLOSE\n")}
                                       << "< " << failed("the server closed the connection") << -1;
    QTest::newRow("close during PASS")
        << QStringList{Greeting + QStringLiteral("C: USER ann\nS: +OK\nC: PASS secret\nCLOSE\n")} << "< "
        << failed("the server closed the connection") << -1;
    QTest::newRow("close during STAT") << QStringList{Greeting + Login + QStringLiteral("C: STAT\nCLOSE\n")}
                                       << "< " << failed("the server closed the connection") << -1;
    QTest::newRow("reset during STAT") << QStringList{Greeting + Login + QStringLiteral("C: STAT\nABORT\n")}
                                       << "< " << failed("the server closed the connection") << -1;
    QTest::newRow("close during LIST")
        << QStringList{CheckFindsThree,
                       Greeting + Login + QStringLiteral("C: STAT\nS: +OK 3 300\nC: LIST 3\nCLOSE\n")}
        << "< " << notRead("the server closed the connection") << -1;
    QTest::newRow("close during TOP")
        << QStringList{CheckFindsThree, PassUpToTop + QStringLiteral("S: +OK\nS: From: Ann\nCLOSE\n")}
        << "-ERR Disconneced unexpectedly" << notRead("the connection broke off") << -1;

    // Odd bytes in status lines: a long greeting, an endless one, NUL,
    // invalid UTF-8, bare CR.
    QTest::newRow("32 KiB greeting") << QStringList{QStringLiteral("S: +OK ") + QString(32 * 1024, u'x') +
                                                    u'\n' + NoCapa + Login +
                                                    QStringLiteral("C: STAT\nS: +OK 3 300\n") + Quit}
                                     << "< +OK 3 300" << ThreeWaiting << 0;
    QTest::newRow("endless greeting")
        << QStringList{QStringLiteral("R: +OK \nFLOOD RAW: xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n")}
        << "-ERR Reply too long" << failed("the server's answer was too long") << -1;
    QTest::newRow("greeting cut by the close")
        << QStringList{QStringLiteral("R: +OK \nCLOSE\n")} << "-ERR Disconneced unexpectedly"
        << failed("the connection broke off") << -1;
    QTest::newRow("STAT reply cut by the close")
        << QStringList{Greeting + Login + QStringLiteral("C: STAT\nR: +OK 3 3\nCLOSE\n")} << "< +OK 3 3"
        << failed("the server closed the connection") << -1;
    QTest::newRow("NUL, invalid UTF-8 and bare CR in replies")
        << QStringList{QStringLiteral("R: +OK \\x00\\xff\\xfe\\r\\n\n") + NoCapa +
                       QStringLiteral("C: USER ann\nR: +OK a\\rb\\r\\n\nC: PASS secret\nS: +OK\nC: STAT\nR: "
                                      "+OK 3\\x00 300\\r\\n\n") +
                       Quit}
        << QString::fromLatin1("< +OK ab") << ThreeWaiting << 0;

    // A server that says "+OK" to everything, with numbers that mean nothing.
    QTest::newRow("+OK to everything, garbage numbers")
        << QStringList{QStringLiteral(
                           "S: +OK\nC: CAPA\nS: +OK\nS: .\nC: *\nS: +OK\nC: *\nS: +OK\nC: *\nS: +OK 3 "
                           "99999999999999999999\nC: *\nS: +OK\n"),
                       QStringLiteral("S: +OK\nC: CAPA\nS: +OK\nS: .\nC: *\nS: +OK\nC: *\nS: +OK\nC: *\nS: "
                                      "+OK 3 7\nC: LIST 3\nS: "
                                      "+OK 3 -1\nC: *\nS: +OK\n")}
        << "< +OK 3 -1" << notRead("the server sent an unexpected answer") << 1;
    // A count with a sign is no count: not one mail.
    QTest::newRow("negative count") << QStringList{Greeting + Login +
                                                   QStringLiteral("C: STAT\nS: +OK -1 -1\n") + Quit}
                                    << "< +OK -1 -1" << failed("the server sent an unexpected answer") << 0;
}

void TestServerFaults::faultyServer()
{
    QFETCH(QStringList, scripts);
    QFETCH(QString, traced);
    QFETCH(QString, hint);
    QFETCH(int, quitOn);

    AppFixture f;
    f.create();
    f.form1().ask->setChecked(false);
    QVERIFY(f.loginToMailbox(AppFixture::mails(2)));
    TStart& start = f.start();
    const QStringList rowsBefore = rowTexts(f.summary());
    QCOMPARE(rowsBefore.size(), 2);
    const QString settingsBefore = f.settingsText();
    QVERIFY(!settingsBefore.isEmpty());

    f.server.setMessages(AppFixture::mails(3));
    for (const QString& script : scripts)
        f.server.addScript(script);
    const int first = f.server.connectionCount();

    ExchangeWatch watch(start.watch().client());

    start.Timer1Timer();

    watch.release();
    QVERIFY2(watch.heartbeats > 0, "the event loop stood still during the exchange");
    QVERIFY2(watch.trace.contains(traced), qPrintable(watch.trace.join(QStringLiteral("\n"))));
    QCOMPARE(start.Tray->Hint(), hint);
    QVERIFY(!start.exchange().isRunning());
    QVERIFY(start.Timer1->isActive());
    // Every line is closed, after QUIT where it still stood.
    QTRY_COMPARE(f.server.openConnections(), 0);
    // The client sent nothing the scripts did not expect (TOP for the mail
    // the pass asked about, whatever LIST answered).
    QVERIFY2(f.server.errors().isEmpty(), qPrintable(f.server.errors().join(u'\n')));
    if (quitOn >= 0)
        QCOMPARE(f.server.received(first + quitOn).value(f.server.received(first + quitOn).size() - 1),
                 QByteArray("QUIT\r\n"));
    // Nothing known before is lost; nothing is written to the settings.
    QCOMPARE(rowTexts(f.summary()).mid(0, 2), rowsBefore);
    QVERIFY(f.summary().RowCount() <= 3);
    QCOMPARE(f.settingsText(), settingsBefore);
    for (const QString& message : std::as_const(f.dialogs.messages))
        QVERIFY2(!hasControl(message.simplified()), qPrintable(message));

    // The next check, against a sound server, works.
    start.Timer1Timer();
    QVERIFY2(!start.watch().lastCheckFailed(), qPrintable(start.watch().lastCheckFailure()));
    QCOMPARE(start.watch().MailCount(), 3);
    QCOMPARE(start.Tray->Hint(), ThreeWaiting);
    QCOMPARE(f.summary().RowCount(), 3);
    QCOMPARE(rowTexts(f.summary()).mid(0, 2), rowsBefore);
    QCOMPARE(f.summary().cellText(2, 0), QStringLiteral("3"));
    QTRY_COMPARE(f.server.openConnections(), 0);
}

void TestServerFaults::garbageInHeaderLinesNeverReachesAWindow()
{
    AppFixture f;
    f.create();
    f.form1().ask->setChecked(false);
    QVERIFY(f.loginToMailbox(AppFixture::mails(2)));
    f.dialogs.messages.clear();
    f.server.setMessages(AppFixture::mails(3));
    f.server.addScript(CheckFindsThree);
    f.server.addScript(PassUpToTop + QStringLiteral("S: +OK\n") +
                       QStringLiteral("R: From: A\\x00n\\x1b[31mn\\r\\n\n") +
                       QStringLiteral("R: Subject: \\xff\\xfe\\xc3( bare\\rCR \\xe2\\x80\\xae") +
                       QString(300, u'y') + QStringLiteral("\\r\\n\nS: \nS: .\n") + Quit);
    f.start().Timer1Timer();

    QCOMPARE(f.summary().RowCount(), 3);
    const QString from = f.summary().cellText(2, 1);
    const QString subject = f.summary().cellText(2, 2);
    QVERIFY2(!hasControl(from), qPrintable(from));
    QVERIFY2(!hasControl(subject), qPrintable(subject));
    QVERIFY(!subject.contains(QChar(0x202e))); // no direction override reaches the list
    QCOMPARE(f.dialogs.messages.size(), 1);
    const QString box = f.dialogs.messages.first();
    for (const QString& line : box.split(QStringLiteral("\r\n")))
        QVERIFY2(!hasControl(line), qPrintable(line));
    QVERIFY(!box.contains(QChar(0x202e)));
    QTRY_COMPARE(f.server.openConnections(), 0);
    QVERIFY2(f.server.errors().isEmpty(), qPrintable(f.server.errors().join(u'\n')));
}

void TestServerFaults::floodedTopReplyIsAbandoned()
{
    AppFixture f;
    f.create();
    f.form1().ask->setChecked(false);
    QVERIFY(f.loginToMailbox(AppFixture::mails(2)));
    TStart& start = f.start();
    // Small bounds, so that the flood is abandoned in a moment; the
    // program's own are far above any header.
    start.watch().client().setReplyLimits(64 * 1024, 1000);
    const QString settingsBefore = f.settingsText();
    f.server.setMessages(AppFixture::mails(3));
    f.server.addScript(CheckFindsThree);
    f.server.addScript(PassUpToTop +
                       QStringLiteral("S: +OK\nS: From: Flood\nFLOOD: X-Junk: aaaaaaaaaaaaaaaaaaaaaaaa\n"));
    ExchangeWatch watch(start.watch().client());

    start.Timer1Timer();

    watch.release();
    QVERIFY(watch.heartbeats > 0);
    QVERIFY2(watch.trace.contains(QStringLiteral("-ERR Reply too long")),
             qPrintable(watch.trace.join(u'\n')));
    QTRY_COMPARE(f.server.openConnections(), 0);
    // A header that could not be read gives no row and no box; the tooltip
    // says what failed, and the next check reads the mail again.
    QCOMPARE(f.summary().RowCount(), 2);
    QCOMPARE(f.dialogs.messages.size(), 2);
    QCOMPARE(start.Tray->Hint(), notRead(QStringLiteral("the server's answer was too long")));
    QCOMPARE(f.settingsText(), settingsBefore);

    f.server.addMessage(AppFixture::mail(QStringLiteral("After"), QStringLiteral("the flood")));
    start.Timer1Timer();
    QVERIFY(!start.watch().lastCheckFailed());
    QCOMPARE(f.summary().RowCount(), 4);
    QCOMPARE(f.summary().cellText(2, 0), QStringLiteral("3"));
    QCOMPARE(f.summary().cellText(3, 2), QStringLiteral(" the flood"));
    QCOMPARE(start.Tray->Hint(), QStringLiteral("There are [ 4 ] mails waiting for you"));
}

int main(int argc, char** argv)
{
    // The program's own dispatch, so an error that escapes a tick goes to the
    // default error handling as in the program.
    GuiApplication app(argc, argv);
    TestServerFaults test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_serverfaults.moc"
