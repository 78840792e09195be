// The pop-up pass where it can go wrong: its own session fails after a good
// check, a server claims more mails than it has (up to the count that
// saturates at INT_MAX), and more new mails come than one pass announces.
#include "appfixture.h"
#include "watch/mailboxwatch.h"

#include "app/newmailannouncer.h"
#include "app/start.h"
#include "app/startup.h"
#include "settings/form1.h"
#include "summary/summary.h"
#include "tray/trayicon.h"

#include <QCheckBox>
#include <QSignalSpy>
#include <QtTest/QtTest>
#include <climits>

namespace {

// Every connection asks CAPA first; this server knows none.
const QString Greeting = QStringLiteral("S: +OK ready\nC: CAPA\nS: -ERR unknown command\n");
const QString Login = QStringLiteral("C: USER ann\nS: +OK\nC: PASS secret\nS: +OK\n");
const QString Quit = QStringLiteral("C: QUIT\nS: +OK bye\n");
// The check that finds mail 3 new; the pass's own session comes after it.
// (The server has no UIDL, as the login found.)
const QString CheckFindsThree = Greeting + Login + QStringLiteral("C: STAT\nS: +OK 3 300\n") + Quit;
const QString PassLoggedIn = Greeting + Login + QStringLiteral("C: STAT\nS: +OK 3 300\n");
const QString NotRead = QStringLiteral("Could not read new mail : ");

} // namespace

class TestPassBounds : public QObject
{
    Q_OBJECT

private slots:
    void passFailsAfterAGoodCheck_data();
    void passFailsAfterAGoodCheck();
    void lyingCountEndsThePass_data();
    void lyingCountEndsThePass();
    void announcesAtMostTenMailsAPass();
    void passKeepsItsMailsInFewWrites_data();
    void passKeepsItsMailsInFewWrites();
};

void TestPassBounds::passFailsAfterAGoodCheck_data()
{
    QTest::addColumn<QString>("passScript");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("serverWords"); // on a line of their own in the box
    QTest::addColumn<bool>("checkNow");

    QTest::newRow("login refused") << Greeting +
                                          QStringLiteral("C: USER ann\nS: +OK\nC: PASS secret\n"
                                                         "S: -ERR [IN-USE] Mailbox is locked\n") +
                                          Quit
                                   << "the server refused the login"
                                   << "-ERR [IN-USE] Mailbox is locked" << false;
    QTest::newRow("LIST refused") << PassLoggedIn + QStringLiteral("C: LIST 3\nS: -ERR no such message\n") +
                                         Quit
                                  << "the server refused the request"
                                  << "-ERR no such message" << false;
    QTest::newRow("TOP refused")
        << PassLoggedIn + QStringLiteral("C: LIST 3\nS: +OK 3 100\nC: TOP 3 0\nS: -ERR busy\n") + Quit
        << "the server refused the request"
        << "-ERR busy" << false;
    QTest::newRow("line dropped in TOP")
        << PassLoggedIn + QStringLiteral("C: LIST 3\nS: +OK 3 100\nC: TOP 3 0\nS: +OK\nS: From: Ann\nCLOSE\n")
        << "the connection broke off" << QString() << false;
    QTest::newRow("TOP refused, Check Now")
        << PassLoggedIn + QStringLiteral("C: LIST 3\nS: +OK 3 100\nC: TOP 3 0\nS: -ERR busy\n") + Quit
        << "the server refused the request"
        << "-ERR busy" << true;
}

void TestPassBounds::passFailsAfterAGoodCheck()
{
    QFETCH(QString, passScript);
    QFETCH(QString, reason);
    QFETCH(QString, serverWords);
    QFETCH(bool, checkNow);

    AppFixture f;
    f.create();
    f.form1().ask->setChecked(false);
    QVERIFY(f.loginToMailbox(AppFixture::mails(2)));
    f.dialogs.messages.clear();
    const int beeps = f.beeper.beeps;

    f.server.setMessages(AppFixture::mails(3));
    f.server.addScript(CheckFindsThree);
    f.server.addScript(passScript);
    if (checkNow)
        f.start().CheckNow1Click();
    else
        f.start().Timer1Timer();

    // Not announced: no row, no empty box, no beep; the tooltip says what
    // failed, and "&Check Now" says it in a box.
    QCOMPARE(f.summary().RowCount(), 2);
    QCOMPARE(f.beeper.beeps, beeps);
    const QString box = NotRead + reason + (serverWords.isEmpty() ? QString() : "\r\n" + serverWords);
    QCOMPARE(f.dialogs.messages, checkNow ? QStringList{box} : QStringList());
    QCOMPARE(f.start().Tray->Hint(), NotRead + reason);
    QCOMPARE(f.start().LastPassFailure(), reason);
    QVERIFY(!f.start().watch().lastCheckFailed());
    QTRY_VERIFY(f.server.scriptsDone());
    QVERIFY2(f.server.errors().isEmpty(), qPrintable(f.server.errors().join(u'\n')));

    // The next check reads it again, and announces it once.
    f.start().Timer1Timer();
    QCOMPARE(f.summary().RowCount(), 3);
    QCOMPARE(f.summary().cellText(2, 2), QStringLiteral(" Subject 3"));
    QCOMPARE(f.dialogs.messages.size(), checkNow ? 2 : 1);
    QVERIFY(f.dialogs.messages.last().contains(QStringLiteral("Subject: Subject 3")));
    QCOMPARE(f.start().Tray->Hint(), QStringLiteral("There are [ 3 ] mails waiting for you"));
    f.start().Timer1Timer();
    QCOMPARE(f.dialogs.messages.size(), checkNow ? 2 : 1);
}

void TestPassBounds::lyingCountEndsThePass_data()
{
    QTest::addColumn<bool>("uidl");
    QTest::addColumn<QByteArray>("statReply");
    QTest::newRow("4294967296, no UIDL") << false << QByteArray("+OK 4294967296 1");
    QTest::newRow("4294967296, with UIDL") << true << QByteArray("+OK 4294967296 1");
    QTest::newRow("INT_MAX") << false << "+OK " + QByteArray::number(INT_MAX) + " 1";
}

void TestPassBounds::lyingCountEndsThePass()
{
    QFETCH(bool, uidl);
    QFETCH(QByteArray, statReply);

    AppFixture f;
    f.create();
    f.form1().ask->setChecked(false);
    f.server.serveUidl(uidl);
    f.server.setStatReply(statReply);
    // A pass that never ended would go on giving boxes: after 20 the
    // server tells the truth, so that such a pass stops and the test fails.
    f.dialogs.onShow = [&f](const QString&) {
        if (f.dialogs.messages.size() > 20)
            f.server.setStatReply({});
    };
    QVERIFY(f.loginToMailbox(AppFixture::mails(2)));

    // The two mails there are announced; the third, which the count
    // claims, cannot be read, and the pass ends there.
    QCOMPARE(f.dialogs.messages.size(), 2);
    QCOMPARE(f.summary().RowCount(), 2);
    QCOMPARE(f.start().watch().MailCount(), INT_MAX);
    QCOMPARE(f.start().watch().NextToPop(), 3);
    QCOMPARE(f.start().Tray->Hint(), NotRead + QStringLiteral("the server refused the request"));

    // The next check tries once more, in one session of its own, and
    // announces nothing again.
    int before = f.server.connectionCount();
    f.start().Timer1Timer();
    QCOMPARE(f.server.connectionCount(), before + 2);
    QCOMPARE(f.dialogs.messages.size(), 2);
    QCOMPARE(f.summary().RowCount(), 2);
    QCOMPARE(f.start().watch().NextToPop(), 3);

    // At its third failed try mail 3 is given up: told once, as a mail that
    // could not be read; the pass goes on to mail 4, whose first try fails.
    static_assert(MailboxWatch::MaxReadTries == 3);
    before = f.server.connectionCount();
    f.start().Timer1Timer();
    QCOMPARE(f.server.connectionCount(), before + 3);
    QCOMPARE(f.dialogs.messages.size(), 3);
    QVERIFY2(f.dialogs.messages.last().contains(QStringLiteral("(this mail could not be read)")),
             qPrintable(f.dialogs.messages.last()));
    QCOMPARE(f.summary().RowCount(), 3);
    QCOMPARE(f.summary().cellText(2, 2), QStringLiteral("(this mail could not be read)"));
    QCOMPARE(f.start().watch().NextToPop(), 4);
    QCOMPARE(f.start().Tray->Hint(), NotRead + QStringLiteral("the server refused the request"));
}

void TestPassBounds::announcesAtMostTenMailsAPass()
{
    AppFixture f;
    f.create();
    f.form1().ask->setChecked(false);
    QVERIFY(f.loginToMailbox(AppFixture::mails(1)));
    f.dialogs.messages.clear();
    const int beeps = f.beeper.beeps;

    f.server.setMessages(AppFixture::mails(16));
    const int before = f.server.connectionCount();
    f.start().Timer1Timer();

    QCOMPARE(f.dialogs.messages.size(), NewMailAnnouncer::MaxAnnouncedPerPass);
    QCOMPARE(f.beeper.beeps - beeps, NewMailAnnouncer::MaxAnnouncedPerPass);
    QVERIFY(f.dialogs.messages.last().contains(QStringLiteral("Subject: Subject 11")));
    QCOMPARE(f.summary().RowCount(), 16);
    QCOMPARE(f.summary().cellText(15, 2), QStringLiteral(" Subject 16"));
    QCOMPARE(f.start().Tray->Hint(),
             QStringLiteral("There are [ 16 ] mails waiting for you; 5 new without a box"));
    // The check, one session per box, and one for the five without a box.
    QCOMPARE(f.server.connectionCount(), before + 1 + 10 + 1);
    QCOMPARE(f.server.received(before + 11),
             (QList<QByteArray>{"CAPA\r\n", "USER ann\r\n", "PASS secret\r\n", "STAT\r\n", "LIST 12\r\n",
                                "TOP 12 0\r\n", "LIST 13\r\n", "TOP 13 0\r\n", "LIST 14\r\n", "TOP 14 0\r\n",
                                "LIST 15\r\n", "TOP 15 0\r\n", "LIST 16\r\n", "TOP 16 0\r\n", "QUIT\r\n"}));
    f.start().Timer1Timer();
    QCOMPARE(f.dialogs.messages.size(), NewMailAnnouncer::MaxAnnouncedPerPass);
}

void TestPassBounds::passKeepsItsMailsInFewWrites_data()
{
    QTest::addColumn<bool>("uidl");
    QTest::addColumn<bool>("boxes");
    QTest::newRow("by ids") << true << false;
    QTest::newRow("by headers") << false << false;
    QTest::newRow("by ids, ten boxes") << true << true;
}

void TestPassBounds::passKeepsItsMailsInFewWrites()
{
    QFETCH(bool, uidl);
    QFETCH(bool, boxes);
    constexpr int Mails = 300;

    AppFixture f;
    f.create();
    f.form1().ask->setChecked(false);
    f.form1().PopUpChkBox->setChecked(boxes);
    f.server.serveUidl(uidl);
    QVERIFY(f.loginToMailbox(AppFixture::mails(1)));

    // One pass over many new mails writes the whole file of kept ids a few
    // times (the check's, one per session of the pass), not once a mail.
    f.server.setMessages(AppFixture::mails(Mails));
    QSignalSpy saved(&f.start().watch(), &MailboxWatch::announcedSaved);
    f.start().Timer1Timer();
    QCOMPARE(f.summary().RowCount(), Mails);
    const int sessions = boxes ? NewMailAnnouncer::MaxAnnouncedPerPass + 1 : 1;
    QVERIFY2(saved.size() >= 1 && saved.size() <= sessions + 1, qPrintable(QString::number(saved.size())));

    // And the file holds every mail of the pass.
    const AnnouncedStore::Loaded kept =
        AnnouncedStore(f.stateFolder(), f.server.address(), QStringLiteral("ann")).load();
    QVERIFY(kept.problem.isEmpty());
    QCOMPARE(uidl ? kept.announced.size() : kept.digests.size(), Mails);
}

QTEST_MAIN(TestPassBounds)
#include "tst_passbounds.moc"
