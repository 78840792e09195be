// The summary window's delete against a loopback POP3 server, through the
// watched mailbox as the program hands it over: the exact commands of the
// delete's session, the re-check that commits it and the check timer after
// it, and the refusals: a mailbox that changed since the row was listed, a
// server that will not delete, a server that is gone, a client that is busy.
// That the re-check runs without beep, boxes or question is the main
// window's part (tests/app/tst_passoptions.cpp).

#include "app/summarymailbox.h"
#include "checkandlist.h"
#include "fakedialogs.h"
#include "platform/wait.h"
#include "pop3/pop3client.h"
#include "scriptedpop3server.h"
#include "summary/summary.h"
#include "watch/mailboxwatch.h"

#include <QTimer>
#include <QtTest/QTest>
#include <functional>
#include <memory>
#include <stdexcept>

namespace {

QByteArray mail(const char* from, const char* subject, int bodyLines = 3)
{
    QByteArray text =
        QByteArray("From: ") + from + "\r\nTo: ann@example.org\r\nSubject: " + subject + "\r\n\r\n";
    for (int i = 0; i < bodyLines; ++i)
        text += "Line " + QByteArray::number(i) + " of " + subject + "\r\n";
    return text;
}

const QByteArray one = mail("Ann <ann@example.org>", "One");
const QByteArray two = mail("Bob <bob@example.org>", "Two");
const QByteArray three = mail("Cy <cy@example.org>", "Three", 7);
// As long as two, with another subject.
const QByteArray twoLookalike = mail("Bob <bob@example.org>", "Owt");

QList<QByteArray> lines(std::initializer_list<const char*> commands)
{
    QList<QByteArray> list;
    for (const char* command : commands)
        list << QByteArray(command) + "\r\n";
    return list;
}

QStringList subjects(const TSummary& summary)
{
    QStringList texts;
    for (int row = 0; row < summary.RowCount(); ++row)
        texts << summary.cellText(row, 0) + summary.cellText(row, 2);
    return texts;
}

} // namespace

class TestSummaryDelete : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void nothingToDelete_data();
    void nothingToDelete();
    void confirmedDelete_data();
    void confirmedDelete();
    void mailboxChanged_data();
    void mailboxChanged();
    void recheckThatDoesNotRunStillCommits();
    void failingRecheckGivesTheChecksBack();
    void serverRefusesDelete();
    void serverGone();
    void clientBusy();
    void deleteGoesToTheRowsMailbox();

private:
    // The main window's check as far as the summary sees it, counted.
    void checkAndList();
    // The summary's mailbox, with the re-check given.
    void useMailbox(std::function<void()> recheck);
    // Three mails listed by a first check, the summary sorted as it came.
    void listThreeMails();
    void selectRow(int row);
    QList<QByteArray> deleteSession() const;
    TPop3Client& pop() const { return m_watch->client(); }

    FakeDialogs m_dialogs;
    bool m_enabled = true;
    int m_checks = 0;          // checks run since the mails were listed, the re-checks included
    QList<bool> m_heldAtCheck; // whether checks were held off when each re-check ran
    std::unique_ptr<TWait> m_wait;
    std::unique_ptr<MailboxWatch> m_watch;
    std::unique_ptr<ScriptedPop3Server> m_server;
    std::unique_ptr<TSummary> m_summary;
    std::unique_ptr<QTimer> m_timer1;
    std::unique_ptr<SummaryMailbox> m_mailbox;
    int m_connectionsBeforeDelete = 0;
};

void TestSummaryDelete::init()
{
    m_dialogs = FakeDialogs();
    m_enabled = true;
    m_checks = 0;
    m_heldAtCheck.clear();
    m_wait = std::make_unique<TWait>();
    m_wait->setInterval(10);
    m_watch = std::make_unique<MailboxWatch>(*m_wait);
    m_watch->client().setTimeOut(500);
    m_server = std::make_unique<ScriptedPop3Server>();
    QVERIFY(m_server->listen());
    m_watch->setAccount({m_server->address(), QStringLiteral("ann"), QStringLiteral("s3cret"), {}, false});

    m_summary = std::make_unique<TSummary>(m_dialogs);
    m_timer1 = std::make_unique<QTimer>();
    m_timer1->setInterval(600000);
    useMailbox([this] {
        m_heldAtCheck.append(m_watch->exchange().isHeldForDelete());
        checkAndList();
    });
}

void TestSummaryDelete::cleanup()
{
    m_summary.reset();
    m_mailbox.reset();
    m_watch.reset();
    m_server.reset();
    m_wait.reset();
    m_timer1.reset();
}

void TestSummaryDelete::useMailbox(std::function<void()> recheck)
{
    m_mailbox = std::make_unique<SummaryMailbox>(
        *m_watch, *m_timer1, [this] { return m_enabled; }, std::move(recheck));
    m_summary->setMailbox(m_mailbox.get());
}

void TestSummaryDelete::checkAndList()
{
    ++m_checks;
    ::checkAndList(*m_watch, *m_summary);
}

void TestSummaryDelete::listThreeMails()
{
    m_server->serveMailbox(QStringLiteral("ann"), QStringLiteral("s3cret"), {one, two, three});
    checkAndList();
    QCOMPARE(subjects(*m_summary), QStringList({"1 One", "2 Two", "3 Three"}));
    m_checks = 0;
    m_connectionsBeforeDelete = m_server->connectionCount();
}

void TestSummaryDelete::selectRow(int row)
{
    m_summary->selectRow(row);
}

QList<QByteArray> TestSummaryDelete::deleteSession() const
{
    return m_server->received(m_connectionsBeforeDelete);
}

void TestSummaryDelete::nothingToDelete_data()
{
    QTest::addColumn<bool>("withRow");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("no row, Enabled ticked") << false << true;
    QTest::newRow("no row, Enabled unticked") << false << false;
    QTest::newRow("No, Enabled ticked") << true << true;
    QTest::newRow("No, Enabled unticked") << true << false;
}

void TestSummaryDelete::nothingToDelete()
{
    QFETCH(bool, withRow);
    QFETCH(bool, enabled);
    listThreeMails();
    m_enabled = enabled;
    m_timer1->start();
    if (withRow)
        selectRow(1);
    m_dialogs.defaultAnswer = false;

    m_summary->DeleteSelected();

    QCOMPARE(m_dialogs.questions,
             withRow ? QStringList({"Are you sure, You want to DELETE mail : 2"}) : QStringList());
    QCOMPARE(m_timer1->isActive(), enabled);
    QCOMPARE(m_server->connectionCount(), m_connectionsBeforeDelete);
    QCOMPARE(m_checks, 0);
    QCOMPARE(m_summary->RowCount(), 3);
    QVERIFY(m_dialogs.messages.isEmpty());
}

void TestSummaryDelete::confirmedDelete_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::newRow("Enabled ticked") << true;
    QTest::newRow("Enabled unticked") << false;
}

void TestSummaryDelete::confirmedDelete()
{
    QFETCH(bool, enabled);
    listThreeMails();
    m_enabled = enabled;
    selectRow(1);

    m_summary->DeleteSelected();

    QCOMPARE(m_dialogs.questions, QStringList({"Are you sure, You want to DELETE mail : 2"}));
    QVERIFY2(m_dialogs.messages.isEmpty(), qPrintable(m_dialogs.messages.join('\n')));
    // One session: the delete makes sure mail 2 is the row's mail (and that
    // mail 1, of the same size, is not its twin), deletes it, and the
    // re-check's STAT and QUIT go over the same connection.
    QCOMPARE(deleteSession(), lines({"CAPA", "USER ann", "PASS s3cret", "LIST 2", "TOP 2 0", "LIST",
                                     "TOP 1 0", "DELE 2", "STAT", "QUIT"}));
    QCOMPARE(m_server->messages(), QList<QByteArray>({one, three}));
    // The re-check ran once and listed the mailbox afresh (mail 3 is now mail 2).
    QCOMPARE(m_checks, 1);
    // The main window's own checks were held off for the whole delete.
    QCOMPARE(m_heldAtCheck, QList<bool>({true}));
    QVERIFY(!m_watch->exchange().isRunning() && !m_watch->exchange().isHeldForDelete());
    QCOMPARE(subjects(*m_summary), QStringList({"1 One", "2 Three"}));
    QCOMPARE(m_summary->cellText(1, 1), QStringLiteral(" Cy <cy@example.org>"));
    QCOMPARE(m_timer1->isActive(), enabled);
    QCOMPARE(pop().ProtocolState(), pop3Disconnected);
}

void TestSummaryDelete::mailboxChanged_data()
{
    QTest::addColumn<QList<QByteArray>>("mailboxNow");
    QTest::addColumn<int>("row");
    QTest::addColumn<QList<QByteArray>>("commands");
    QTest::addColumn<QStringList>("rowsAfter");
    // Another program removed mail 1: mail 2 is now Three, of another size.
    QTest::newRow("size differs") << QList<QByteArray>{two, three} << 1
                                  << lines({"CAPA", "USER ann", "PASS s3cret", "LIST 2", "QUIT"})
                                  << QStringList{"1 Two", "2 Three"};
    // Same size and sender, another subject: only the header tells.
    QTest::newRow("subject differs") << QList<QByteArray>{one, twoLookalike, three} << 1
                                     << lines(
                                            {"CAPA", "USER ann", "PASS s3cret", "LIST 2", "TOP 2 0", "QUIT"})
                                     << QStringList{"1 One", "2 Owt", "3 Three"};
    // Mail 3 is no more.
    QTest::newRow("mail gone") << QList<QByteArray>{one, two} << 2
                               << lines({"CAPA", "USER ann", "PASS s3cret", "LIST 3", "QUIT"})
                               << QStringList{"1 One", "2 Two"};
}

void TestSummaryDelete::mailboxChanged()
{
    QFETCH(QList<QByteArray>, mailboxNow);
    QFETCH(int, row);
    QFETCH(QList<QByteArray>, commands);
    QFETCH(QStringList, rowsAfter);
    listThreeMails();
    m_server->setMessages(mailboxNow);
    selectRow(row);

    m_summary->DeleteSelected();

    const QString number = QString::number(row + 1);
    QCOMPARE(m_dialogs.messages, QStringList({"The mailbox has changed since mail " + number +
                                              " was listed; it was not deleted."}));
    QCOMPARE(deleteSession(), commands);
    QVERIFY(!m_server->allReceived().join().contains("DELE"));
    QCOMPARE(m_server->messages(), mailboxNow);
    // The re-check listed the mailbox afresh, also where the count stayed the same.
    QCOMPARE(m_checks, 1);
    QCOMPARE(subjects(*m_summary), rowsAfter);
    QVERIFY(m_timer1->isActive());
}

void TestSummaryDelete::recheckThatDoesNotRunStillCommits()
{
    listThreeMails();
    // The main window refuses a check while one of its own exchanges runs.
    useMailbox([] {});
    selectRow(1);

    m_summary->DeleteSelected();

    QCOMPARE(deleteSession(), lines({"CAPA", "USER ann", "PASS s3cret", "LIST 2", "TOP 2 0", "LIST",
                                     "TOP 1 0", "DELE 2", "QUIT"}));
    QCOMPARE(m_server->messages(), QList<QByteArray>({one, three}));
    QCOMPARE(subjects(*m_summary), QStringList({"1 One", "3 Three"}));
    QCOMPARE(pop().ProtocolState(), pop3Disconnected);
}

void TestSummaryDelete::failingRecheckGivesTheChecksBack()
{
    listThreeMails();
    useMailbox([] { throw std::runtime_error("the line dropped"); });
    selectRow(1);

    QVERIFY_THROWS_EXCEPTION(std::runtime_error, m_summary->DeleteSelected());

    // The error goes on to the program's handler; the checks come back.
    QVERIFY(m_timer1->isActive());
    QVERIFY(!m_watch->exchange().isHeldForDelete());
    // And Delete works again.
    m_dialogs.defaultAnswer = false;
    selectRow(0);
    m_summary->DeleteSelected();
    QCOMPARE(m_dialogs.questions.size(), 2);
}

void TestSummaryDelete::serverRefusesDelete()
{
    listThreeMails();
    // A second server that lists mail 2 as it was and then refuses to delete it.
    ScriptedPop3Server refusing;
    QVERIFY(refusing.listen());
    refusing.addScript(QStringLiteral(R"(
        S: +OK ready
        C: CAPA
        S: -ERR unknown command
        C: USER ann
        S: +OK
        C: PASS s3cret
        S: +OK
        C: LIST 2
        S: +OK 2 %1
        C: TOP 2 0
        S: +OK
        S: From: Bob <bob@example.org>
        S: To: ann@example.org
        S: Subject: Two
        S:
        S: .
        C: LIST
        S: +OK
        S: 2 %1
        S: .
        C: DELE 2
        S: -ERR [IN-USE] Mailbox is locked
        C: QUIT
        S: +OK bye
        CLOSE
    )")
                           .arg(two.size()));
    refusing.serveMailbox(QStringLiteral("ann"), QStringLiteral("s3cret"), {one, two, three});
    m_watch->setAccount({refusing.address(), QStringLiteral("ann"), QStringLiteral("s3cret"), {}, false});
    selectRow(1);

    m_summary->DeleteSelected();

    QCOMPARE(m_dialogs.messages,
             QStringList({"The server did not delete mail 2 : -ERR [IN-USE] Mailbox is locked"}));
    QTRY_VERIFY(refusing.scriptsDone());
    QVERIFY2(refusing.errors().isEmpty(), qPrintable(refusing.errors().join('\n')));
    // The re-check finds the three mails it knew: the row stays. (This
    // server is new to the watch: it asks it once for the mails' ids.)
    QCOMPARE(refusing.received(1), lines({"CAPA", "USER ann", "PASS s3cret", "STAT", "UIDL", "QUIT"}));
    QCOMPARE(subjects(*m_summary), QStringList({"1 One", "2 Two", "3 Three"}));
    QCOMPARE(m_checks, 1);
    QVERIFY(m_timer1->isActive());
}

void TestSummaryDelete::serverGone()
{
    listThreeMails();
    m_server.reset();
    selectRow(0);

    m_summary->DeleteSelected();

    QCOMPARE(m_dialogs.messages,
             QStringList({"Mail 1 was not deleted: the server could not be asked whether it "
                          "is still the mail listed."}));
    // The re-check fails, and a failed check leaves the rows as they are.
    QCOMPARE(m_checks, 1);
    QVERIFY(m_watch->lastCheckFailed());
    QCOMPARE(m_summary->RowCount(), 3);
    QCOMPARE(pop().ProtocolState(), pop3Disconnected);
    QVERIFY(m_timer1->isActive());
}

void TestSummaryDelete::clientBusy()
{
    listThreeMails();
    selectRow(0);
    // A check that is waiting for the server has the session open.
    const MailboxExchange::Turn check = m_watch->exchange().begin(MailboxExchange::Purpose::Tick);
    QVERIFY(pop().Connect());
    const int connections = m_server->connectionCount();

    m_summary->DeleteSelected();

    QCOMPARE(
        m_dialogs.messages,
        QStringList({"Mail 1 was not deleted: a mail check is running. Try again when it has finished."}));
    QCOMPARE(m_checks, 0);
    QCOMPARE(m_server->connectionCount(), connections);
    QCOMPARE(m_summary->RowCount(), 3);
    QVERIFY(m_timer1->isActive());
    QVERIFY(pop().Quit());
    QVERIFY(!m_server->allReceived().join().contains("DELE"));
}

void TestSummaryDelete::deleteGoesToTheRowsMailbox()
{
    // Two mailboxes on two servers that hold the very same three mails.
    listThreeMails();
    m_mailbox->setName(QStringLiteral("work"));
    TWait homeWait;
    homeWait.setInterval(10);
    MailboxWatch homeWatch(homeWait);
    homeWatch.client().setTimeOut(500);
    ScriptedPop3Server homeServer;
    QVERIFY(homeServer.listen());
    homeServer.serveMailbox(QStringLiteral("ann"), QStringLiteral("s3cret"), {one, two, three});
    homeWatch.setAccount({homeServer.address(), QStringLiteral("ann"), QStringLiteral("s3cret"), {}, false});
    QTimer homeTimer;
    homeTimer.setInterval(600000);
    homeTimer.start();
    m_timer1->start();
    QList<bool> heldAtRecheck; // both mailboxes' timers stopped when the re-check ran
    SummaryMailbox home(
        homeWatch, homeTimer, [] { return true; },
        [&] {
            heldAtRecheck << (!m_timer1->isActive() && !homeTimer.isActive());
            ++m_checks;
            ::checkAndList(homeWatch, *m_summary, &home);
        });
    home.setName(QStringLiteral("home"));
    m_summary->addMailbox(&home);
    ::checkAndList(homeWatch, *m_summary, &home);
    m_checks = 0;
    const int homeConnectionsBefore = homeServer.connectionCount();
    QCOMPARE(m_summary->columnCount(), 5);
    QCOMPARE(subjects(*m_summary), QStringList({"1 One", "2 Two", "3 Three", "1 One", "2 Two", "3 Three"}));
    QCOMPARE(m_summary->cellText(4, 4), QStringLiteral("home"));
    selectRow(4);

    m_summary->DeleteSelected();

    QCOMPARE(m_dialogs.questions,
             QStringList({"Are you sure, You want to DELETE mail : 2 of the mailbox home"}));
    QVERIFY2(m_dialogs.messages.isEmpty(), qPrintable(m_dialogs.messages.join('\n')));
    // Only the second server was asked, in the delete's one session.
    QCOMPARE(m_server->connectionCount(), m_connectionsBeforeDelete);
    QCOMPARE(m_server->messages(), QList<QByteArray>({one, two, three}));
    QCOMPARE(homeServer.received(homeConnectionsBefore),
             lines({"CAPA", "USER ann", "PASS s3cret", "LIST 2", "TOP 2 0", "LIST", "TOP 1 0", "DELE 2",
                    "STAT", "QUIT"}));
    QCOMPARE(homeServer.messages(), QList<QByteArray>({one, three}));
    QCOMPARE(heldAtRecheck, QList<bool>({true}));
    QCOMPARE(m_checks, 1);
    QCOMPARE(subjects(*m_summary), QStringList({"1 One", "2 Two", "3 Three", "1 One", "2 Three"}));
    QCOMPARE(m_summary->cellText(4, 4), QStringLiteral("home"));
    QVERIFY(m_timer1->isActive() && homeTimer.isActive());

    // A mailbox that changed below the listed mail: its rows only are listed afresh.
    homeServer.setMessages({three});
    selectRow(4);
    m_summary->DeleteSelected();
    QCOMPARE(m_dialogs.messages,
             QStringList({"The mailbox has changed since mail 2 was listed; it was not deleted."}));
    QCOMPARE(subjects(*m_summary), QStringList({"1 One", "2 Two", "3 Three", "1 Three"}));
    QCOMPARE(m_server->connectionCount(), m_connectionsBeforeDelete);
    m_summary->removeMailbox(&home);
}

QTEST_MAIN(TestSummaryDelete)
#include "tst_summarydelete.moc"
