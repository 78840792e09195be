// Hostile servers met by the program's periodic check: each check ends
// within the bound of what it asked, memory comes back near where it was,
// the next check works, and the tray menu's Exit ends the program in the
// middle of any of these exchanges.
#include "appfixture.h"
#include "sanitizerbuild.h"

#include "app/popmenu.h"
#include "app/start.h"
#include "platform/application.h"
#include "platform/guiapplication.h"
#include "pop3/pop3client.h"
#include "settings/form1.h"
#include "summary/summary.h"
#include "tray/trayicon.h"
#include "watch/mailboxwatch.h"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QtTest/QtTest>

namespace {

const QString Greeting = QStringLiteral("S: +OK ready\nC: CAPA\nS: -ERR unknown command\n");
const QString Login = QStringLiteral("C: USER ann\nS: +OK\nC: PASS secret\nS: +OK\n");

// Lines that each come in time, 68 ms apart, far longer all together than
// any reply they belong to may take.
QString crawl(const QString& format, int lines)
{
    QString steps;
    for (int i = 1; i <= lines; ++i)
        steps += QStringLiteral("SLOW 4: ") + format.arg(i, 4, 10, QLatin1Char('0')) + u'\n';
    return steps;
}

// The resident memory of this process in KiB.
qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The program logged in to a mailbox of two mails whose ids the server
// lists; no question comes before a pass.
bool logInToTwoMails(AppFixture& f)
{
    f.create();
    f.form1().ask->setChecked(false);
    f.server.serveUidl(true);
    return f.loginToMailbox(AppFixture::mails(2));
}

} // namespace

class TestHostileServers : public QObject
{
    Q_OBJECT

private slots:
    void checkEndsWithinItsBound_data();
    void checkEndsWithinItsBound();
    void exitEndsAnyExchange_data();
    void exitEndsAnyExchange();
    void unreadableMailIsGivenUp_data();
    void unreadableMailIsGivenUp();
};

void TestHostileServers::checkEndsWithinItsBound_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("traced"); // a trace text that tells what happened
    QTest::addColumn<QString>("told");   // the tooltip's words for it, after "Mail check failed : "
    // Each line has 300 ms; every reply here is one that its bound ends in
    // about that time, where the line's time-out alone would let it go on
    // for 14 s or, flooding, until 64 MiB.
    const QString capa = QStringLiteral("S: +OK ready\nC: CAPA\nS: +OK\n");
    const QString stat = Greeting + Login + QStringLiteral("C: STAT\nS: +OK 3 300\n");
    // The last mail known has another id now, so the whole listing is asked.
    const QString uidl = stat + QStringLiteral("C: UIDL 2\nS: +OK 2 other\nC: UIDL\nS: +OK\n");
    const QString noAnswer = QStringLiteral("the server did not answer in time");
    const QString tooLong = QStringLiteral("the server's answer was too long");
    QTest::newRow("crawling CAPA") << capa + crawl(QStringLiteral("X-CRAWL-%1"), 200)
                                   << "-ERR Receive Timeout" << noAnswer;
    QTest::newRow("flooding CAPA") << capa + QStringLiteral("FLOOD: X-FLOOD\n") << "-ERR Reply too long"
                                   << tooLong;
    QTest::newRow("crawling UIDL listing")
        << uidl + crawl(QStringLiteral("%1 id"), 200) << "-ERR Receive Timeout" << noAnswer;
    QTest::newRow("flooding UIDL listing")
        << uidl + QStringLiteral("FLOOD: 1 same\n") << "-ERR Reply too long" << tooLong;
    QTest::newRow("endless greeting")
        << QStringLiteral("R: +OK \nFLOOD RAW: xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n") << "-ERR Reply too long"
        << tooLong;
    QTest::newRow("endless STAT line")
        << Greeting + Login + QStringLiteral("C: STAT\nR: +OK 3 \nFLOOD RAW: 3333333333333333\n")
        << "-ERR Reply too long" << tooLong;
    QTest::newRow("greeting cut off")
        << QStringLiteral("R: +OK \nSTALL\n") << "-ERR Receive Timeout" << noAnswer;
    QTest::newRow("STAT cut off by the close")
        << Greeting + Login + QStringLiteral("C: STAT\nR: +OK 3 3\nCLOSE\n") << "< +OK 3 3"
        << "the server closed the connection";
    // A listing of far more mails than the count said.
    QTest::newRow("lying count")
        << stat + QStringLiteral(
                      "C: UIDL 2\nS: +OK 2 other\nC: UIDL\nS: +OK\nFLOOD: 7 id-of-a-mail-that-is-not-there\n")
        << "-ERR Reply too long" << tooLong;
    QTest::newRow("negative count") << Greeting + Login +
                                           QStringLiteral("C: STAT\nS: +OK -1 -1\nC: QUIT\nS: +OK\n")
                                    << "< +OK -1 -1"
                                    << "the server sent an unexpected answer";
    QTest::newRow("refused STAT") << Greeting + Login +
                                         QStringLiteral("C: STAT\nS: -ERR [SYS/TEMP] Error -1 in "
                                                        "function mailbox_open: EIO\n")
                                  << "< -ERR [SYS/TEMP] Error -1 in function mailbox_open: EIO"
                                  << "the server refused the request";
}

void TestHostileServers::checkEndsWithinItsBound()
{
    QFETCH(QString, script);
    QFETCH(QString, traced);
    QFETCH(QString, told);
    AppFixture f;
    QVERIFY(logInToTwoMails(f));
    TStart& start = f.start();
    QStringList trace;
    const TPop3Display toWindow = start.watch().client().OnDisplay;
    start.watch().client().OnDisplay = [&](QObject* sender, const QString& text) {
        trace << text.left(80);
        toWindow(sender, text);
    };
    f.server.setMessages(AppFixture::mails(3));
    f.server.addScript(script);
    const qint64 before = residentKiB();

    QElapsedTimer spent;
    spent.start();
    start.Timer1Timer();
    const qint64 elapsed = spent.elapsed();

    start.watch().client().OnDisplay = toWindow;
    QVERIFY2(trace.contains(traced), qPrintable(trace.join(u'\n')));
    QVERIFY(start.watch().lastCheckFailed());
    // Told in the user's words, whole: the trace keeps the client's and the server's.
    QCOMPARE(start.Tray->Hint(), QStringLiteral("Mail check failed : ") + told);
    // About one time-out of 300 ms; the margin is for a busy machine.
    QVERIFY2(elapsed < 3000, qPrintable(QString::number(elapsed)));
    QVERIFY(start.Timer1->isActive());
    QTRY_COMPARE(f.server.openConnections(), 0);
    // What the reply took is given back (the sanitizer keeps freed memory).
    if (!AddressSanitizerBuild) {
        const qint64 after = residentKiB();
        QVERIFY2(after - before < 32 * 1024,
                 qPrintable(QStringLiteral("%1 KiB to %2 KiB").arg(before).arg(after)));
    }

    // The next check, against a sound server, works.
    start.Timer1Timer();
    QVERIFY2(!start.watch().lastCheckFailed(), qPrintable(start.watch().lastCheckFailure()));
    QCOMPARE(start.watch().MailCount(), 3);
    QCOMPARE(start.Tray->Hint(), QStringLiteral("There are [ 3 ] mails waiting for you"));
}

void TestHostileServers::exitEndsAnyExchange_data()
{
    QTest::addColumn<QString>("script");
    const QString capa = QStringLiteral("S: +OK ready\nC: CAPA\nS: +OK\n");
    const QString stat = Greeting + Login + QStringLiteral("C: STAT\nS: +OK 3 300\n");
    QTest::newRow("silent greeting") << QStringLiteral("STALL\n");
    QTest::newRow("crawling CAPA") << capa + crawl(QStringLiteral("X-CRAWL-%1"), 200);
    QTest::newRow("crawling UIDL listing")
        << stat + QStringLiteral("C: UIDL 2\nS: +OK 2 other\nC: UIDL\nS: +OK\n") +
               crawl(QStringLiteral("%1 id"), 200);
    QTest::newRow("silent STAT") << Greeting + Login + QStringLiteral("C: STAT\nSTALL\n");
}

void TestHostileServers::exitEndsAnyExchange()
{
    QFETCH(QString, script);
    AppFixture f;
    QVERIFY(logInToTwoMails(f));
    TStart& start = f.start();
    // A long time-out: only Exit can end these exchanges soon.
    start.watch().client().setTimeOut(3000);
    f.server.setMessages(AppFixture::mails(3));
    f.server.addScript(script);

    QTimer exit;
    exit.setSingleShot(true);
    QObject::connect(&exit, &QTimer::timeout, [&start] { start.popmenu->Exit1->trigger(); });
    exit.start(150);
    QElapsedTimer spent;
    spent.start();
    start.Timer1Timer();
    const qint64 elapsed = spent.elapsed();

    QVERIFY(f.app().Terminated());
    QVERIFY2(elapsed < 3000, qPrintable(QString::number(elapsed)));
    QTRY_COMPARE(f.server.openConnections(), 0);
}

void TestHostileServers::unreadableMailIsGivenUp_data()
{
    QTest::addColumn<bool>("uidl");
    QTest::addColumn<bool>("lyingCount"); // STAT counts two mails that are not there
    QTest::newRow("damaged mail, by the ids") << true << false;
    QTest::newRow("damaged mail, by the count") << false << false;
    QTest::newRow("lying count") << false << true;
}

// A new mail the server never hands out is tried a few times, then given up
// for the run and told once; the question about the new mails is asked once.
void TestHostileServers::unreadableMailIsGivenUp()
{
    QFETCH(bool, uidl);
    QFETCH(bool, lyingCount);
    AppFixture f;
    f.create();
    f.form1().ask->setChecked(true);
    f.server.serveUidl(uidl);
    QVERIFY(f.loginToMailbox(AppFixture::mails(2)));
    TStart& start = f.start();
    f.dialogs.messages.clear();
    f.dialogs.questions.clear();

    QList<QByteArray> waiting = AppFixture::mails(2);
    if (lyingCount) {
        f.server.setStatReply("+OK 4 400");
    } else {
        waiting << AppFixture::mail(
                       {"From: Damaged <d@example.org>", "Subject: Never read", "X-Unreadable: yes"})
                << AppFixture::mail(QStringLiteral("Sender 4"), QStringLiteral("Subject 4"));
        f.server.setMessages(waiting);
    }
    const int tries = MailboxWatch::MaxReadTries;
    // Mails 3 and 4 are new: asked once, then tried at each check; with the
    // count lying, mail 4 takes its own tries after mail 3 is given up.
    const int checks = lyingCount ? 2 * tries - 1 : tries;
    for (int check = 1; check <= checks; ++check) {
        start.Timer1Timer();
        QCOMPARE(f.dialogs.questions.size(), 1);
        if (check < tries) {
            QVERIFY(f.dialogs.messages.isEmpty());
            QVERIFY2(start.Tray->Hint().startsWith(QStringLiteral("Could not read new mail : ")),
                     qPrintable(start.Tray->Hint()));
            QCOMPARE(f.summary().RowCount(), 2);
        }
    }
    // Told once each: a row and a box saying the mail could not be read, and
    // the good mail after it announced as usual.
    const QString unreadable = QStringLiteral("(this mail could not be read)");
    QCOMPARE(f.summary().RowCount(), 4);
    QCOMPARE(f.summary().cellText(2, 2), unreadable);
    QCOMPARE(f.dialogs.messages.size(), 2);
    QVERIFY2(f.dialogs.messages.first().contains(unreadable), qPrintable(f.dialogs.messages.first()));
    if (lyingCount) {
        QCOMPARE(f.summary().cellText(3, 2), unreadable);
    } else {
        QCOMPARE(f.summary().cellText(3, 2), QStringLiteral(" Subject 4"));
        QVERIFY(f.dialogs.messages.last().contains(QStringLiteral("Subject: Subject 4")));
    }
    QCOMPARE(start.Tray->Hint(), QStringLiteral("There are [ 4 ] mails waiting for you"));

    // Nothing of it comes again: no question, no box, no more tries.
    const int tops = f.server.commandCount("TOP") + f.server.commandCount("LIST");
    for (int check = 0; check < 2; ++check)
        start.Timer1Timer();
    QCOMPARE(f.dialogs.questions.size(), 1);
    QCOMPARE(f.dialogs.messages.size(), 2);
    QCOMPARE(f.summary().RowCount(), 4);
    QCOMPARE(f.server.commandCount("TOP") + f.server.commandCount("LIST"), tops);
}

int main(int argc, char** argv)
{
    GuiApplication app(argc, argv);
    TestHostileServers test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hostileservers.moc"
