// The summary window's delete against a loopback POP3 server: the exact
// commands of the delete's session, the re-check that commits it, the three
// options around it and the check timer after it, and the refusals: a
// mailbox that changed since the row was listed, a server that will not
// delete, a server that is gone, a client that is busy.

#include "fakedialogs.h"
#include "fakelauncher.h"
#include "minicheck.h"
#include "platform/wait.h"
#include "pop3/pop3client.h"
#include "scriptedpop3server.h"
#include "settings/form1.h"
#include "summary/summary.h"
#include "watch/mailboxexchange.h"

#include <QCheckBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest/QTest>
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
        texts << summary.ListView1->topLevelItem(row)->text(0) +
                     summary.ListView1->topLevelItem(row)->text(2);
    return texts;
}

} // namespace

class TestSummaryDelete : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void nothingToDelete_data();
    void nothingToDelete();
    void confirmedDelete_data();
    void confirmedDelete();
    void mailboxChanged_data();
    void mailboxChanged();
    void recheckThatDoesNotRunStillCommits();
    void failingCheckRestoresOptions();
    void serverRefusesDelete();
    void serverGone();
    void clientBusy();

private:
    // Three mails listed by a first check, the summary sorted as it came.
    void listThreeMails();
    void selectRow(int row);
    QList<QByteArray> deleteSession() const;

    QTemporaryDir m_config;
    FakeDialogs m_dialogs;
    FakeLauncher m_launcher;
    bool m_enabled = true;
    std::unique_ptr<MailboxExchange> m_exchange; // the main window's, shared with the summary
    QList<bool> m_heldAtCheck;                   // whether checks were held off when each re-check ran
    std::unique_ptr<TWait> m_wait;
    std::unique_ptr<TPop3Client> m_pop;
    std::unique_ptr<ScriptedPop3Server> m_server;
    std::unique_ptr<TForm1> m_options;
    std::unique_ptr<TSummary> m_summary;
    std::unique_ptr<MiniCheck> m_check;
    std::unique_ptr<QTimer> m_timer1;
    int m_connectionsBeforeDelete = 0;
};

void TestSummaryDelete::initTestCase()
{
    // The settings window looks for an autostart entry; keep it off the user's.
    QVERIFY(m_config.isValid());
    qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
}

void TestSummaryDelete::init()
{
    m_dialogs = FakeDialogs();
    m_enabled = true;
    m_exchange = std::make_unique<MailboxExchange>();
    m_heldAtCheck.clear();
    m_wait = std::make_unique<TWait>();
    m_wait->setInterval(10);
    m_pop = std::make_unique<TPop3Client>();
    m_pop->setWait(m_wait.get());
    m_pop->setTimeOut(500);
    m_pop->setUserName(QStringLiteral("ann"));
    m_pop->setPassWord(QStringLiteral("s3cret"));
    m_server = std::make_unique<ScriptedPop3Server>();
    QVERIFY(m_server->listen());
    m_pop->setHost(m_server->address());

    m_options = std::make_unique<TForm1>(m_dialogs, m_launcher);
    m_summary = std::make_unique<TSummary>(m_dialogs);
    m_check = std::make_unique<MiniCheck>(*m_pop, *m_summary);
    m_check->setOptionBoxes(m_options->Sound, m_options->PopUpChkBox, m_options->ask);
    m_timer1 = std::make_unique<QTimer>();
    m_timer1->setInterval(600000);

    SummaryHost host;
    host.pop = m_pop.get();
    host.Timer1 = m_timer1.get();
    host.GetAndDisplayMessages = [this] {
        m_heldAtCheck.append(m_exchange->isHeldForDelete());
        m_check->run();
    };
    host.exchange = m_exchange.get();
    host.ForgetAnnounced = [this] {
        m_check->nextToPop = 1;
        m_summary->Clear();
    };
    host.CheckEnabled = [this] { return m_enabled; };
    host.Sound = m_options->Sound;
    host.PopUpChkBox = m_options->PopUpChkBox;
    host.ask = m_options->ask;
    m_summary->setHost(host);
}

void TestSummaryDelete::cleanup()
{
    m_summary.reset();
    m_check.reset();
    m_options.reset();
    m_pop.reset();
    m_server.reset();
    m_wait.reset();
    m_timer1.reset();
}

void TestSummaryDelete::listThreeMails()
{
    m_server->serveMailbox(QStringLiteral("ann"), QStringLiteral("s3cret"), {one, two, three});
    m_check->run();
    QCOMPARE(subjects(*m_summary), QStringList({"1 One", "2 Two", "3 Three"}));
    m_check->optionsSeen.clear();
    m_connectionsBeforeDelete = m_server->connectionCount();
}

void TestSummaryDelete::selectRow(int row)
{
    m_summary->ListView1->setCurrentItem(m_summary->ListView1->topLevelItem(row));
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
    QCOMPARE(m_check->runs, 1);
    QCOMPARE(m_summary->RowCount(), 3);
    QVERIFY(m_dialogs.messages.isEmpty());
}

void TestSummaryDelete::confirmedDelete_data()
{
    QTest::addColumn<bool>("sound");
    QTest::addColumn<bool>("popUp");
    QTest::addColumn<bool>("ask");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("beep and pop-ups on, ask off") << true << true << false << true;
    QTest::newRow("all on") << true << true << true << true;
    QTest::newRow("all off, Enabled unticked") << false << false << false << false;
    QTest::newRow("pop-ups only") << false << true << true << true;
}

void TestSummaryDelete::confirmedDelete()
{
    QFETCH(bool, sound);
    QFETCH(bool, popUp);
    QFETCH(bool, ask);
    QFETCH(bool, enabled);
    listThreeMails();
    m_options->Sound->setChecked(sound);
    m_options->PopUpChkBox->setChecked(popUp);
    m_options->ask->setChecked(ask);
    m_enabled = enabled;
    selectRow(1);

    m_summary->DeleteSelected();

    QCOMPARE(m_dialogs.questions, QStringList({"Are you sure, You want to DELETE mail : 2"}));
    QVERIFY2(m_dialogs.messages.isEmpty(), qPrintable(m_dialogs.messages.join('\n')));
    // One session: the delete makes sure mail 2 is the row's mail, deletes it,
    // and the re-check's STAT and QUIT go over the same connection.
    QCOMPARE(deleteSession(),
             lines({"CAPA", "USER ann", "PASS s3cret", "LIST 2", "TOP 2 0", "DELE 2", "STAT", "QUIT"}));
    QCOMPARE(m_server->messages(), QList<QByteArray>({one, three}));
    // The re-check ran once, with the three options off, and listed the
    // mailbox afresh (mail 3 is now mail 2).
    QCOMPARE(m_check->optionsSeen, QList<MiniCheck::Options>({{false, false, false}}));
    // The main window's own checks were held off for the whole delete.
    QCOMPARE(m_heldAtCheck, QList<bool>({true}));
    QVERIFY(!m_exchange->isRunning() && !m_exchange->isHeldForDelete());
    QCOMPARE(subjects(*m_summary), QStringList({"1 One", "2 Three"}));
    QCOMPARE(m_summary->ListView1->topLevelItem(1)->text(1), QStringLiteral(" Cy <cy@example.org>"));

    QCOMPARE(m_options->Sound->isChecked(), sound);
    QCOMPARE(m_options->PopUpChkBox->isChecked(), popUp);
    QCOMPARE(m_options->ask->isChecked(), ask);
    QCOMPARE(m_options->ask->isEnabled(), popUp);
    QCOMPARE(m_timer1->isActive(), enabled);
    QCOMPARE(m_pop->ProtocolState(), pop3Disconnected);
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
    m_options->Sound->setChecked(true);
    m_options->ask->setChecked(false);
    m_server->setMessages(mailboxNow);
    selectRow(row);

    m_summary->DeleteSelected();

    const QString number = QString::number(row + 1);
    QCOMPARE(m_dialogs.messages, QStringList({"The mailbox has changed since mail " + number +
                                              " was listed; it was not deleted."}));
    QCOMPARE(deleteSession(), commands);
    QVERIFY(!m_server->allReceived().join().contains("DELE"));
    QCOMPARE(m_server->messages(), mailboxNow);
    // The re-check ran with the options off and listed the mailbox afresh,
    // also where the count stayed the same.
    QCOMPARE(m_check->optionsSeen, QList<MiniCheck::Options>({{false, false, false}}));
    QCOMPARE(subjects(*m_summary), rowsAfter);
    QVERIFY(m_options->Sound->isChecked());
    QVERIFY(m_options->PopUpChkBox->isChecked());
    QVERIFY(!m_options->ask->isChecked());
    QVERIFY(m_options->ask->isEnabled());
    QVERIFY(m_timer1->isActive());
}

void TestSummaryDelete::recheckThatDoesNotRunStillCommits()
{
    listThreeMails();
    // The main window refuses a check while one of its own exchanges runs.
    SummaryHost host;
    host.pop = m_pop.get();
    host.Timer1 = m_timer1.get();
    host.GetAndDisplayMessages = [] {};
    host.CheckEnabled = [] { return true; };
    m_summary->setHost(host);
    selectRow(1);

    m_summary->DeleteSelected();

    QCOMPARE(deleteSession(),
             lines({"CAPA", "USER ann", "PASS s3cret", "LIST 2", "TOP 2 0", "DELE 2", "QUIT"}));
    QCOMPARE(m_server->messages(), QList<QByteArray>({one, three}));
    QCOMPARE(subjects(*m_summary), QStringList({"1 One", "3 Three"}));
    QCOMPARE(m_pop->ProtocolState(), pop3Disconnected);
}

void TestSummaryDelete::failingCheckRestoresOptions()
{
    listThreeMails();
    m_options->ask->setChecked(false);
    SummaryHost host;
    host.pop = m_pop.get();
    host.Timer1 = m_timer1.get();
    host.GetAndDisplayMessages = [] { throw std::runtime_error("the line dropped"); };
    host.CheckEnabled = [] { return true; };
    host.Sound = m_options->Sound;
    host.PopUpChkBox = m_options->PopUpChkBox;
    host.ask = m_options->ask;
    m_summary->setHost(host);
    selectRow(1);

    QVERIFY_THROWS_EXCEPTION(std::runtime_error, m_summary->DeleteSelected());

    // The error goes on to the program's handler; nothing of the user's is lost.
    QVERIFY(m_options->Sound->isChecked());
    QVERIFY(m_options->PopUpChkBox->isChecked());
    QVERIFY(!m_options->ask->isChecked());
    QVERIFY(m_timer1->isActive());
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
        C: DELE 2
        S: -ERR [IN-USE] Mailbox is locked
        C: QUIT
        S: +OK bye
        CLOSE
    )")
                           .arg(two.size()));
    refusing.serveMailbox(QStringLiteral("ann"), QStringLiteral("s3cret"), {one, two, three});
    m_pop->setHost(refusing.address());
    selectRow(1);

    m_summary->DeleteSelected();

    QCOMPARE(m_dialogs.messages,
             QStringList({"The server did not delete mail 2 : -ERR [IN-USE] Mailbox is locked"}));
    QTRY_VERIFY(refusing.scriptsDone());
    QVERIFY2(refusing.errors().isEmpty(), qPrintable(refusing.errors().join('\n')));
    // The re-check finds the three mails it knew: the row stays.
    QCOMPARE(refusing.received(1), lines({"CAPA", "USER ann", "PASS s3cret", "STAT", "QUIT"}));
    QCOMPARE(subjects(*m_summary), QStringList({"1 One", "2 Two", "3 Three"}));
    QCOMPARE(m_check->optionsSeen, QList<MiniCheck::Options>({{false, false, false}}));
    QVERIFY(m_options->PopUpChkBox->isChecked());
    QVERIFY(m_options->ask->isChecked());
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
    // The re-check reads no mail, as any failed check does.
    QCOMPARE(m_summary->RowCount(), 0);
    QCOMPARE(m_pop->ProtocolState(), pop3Disconnected);
    QVERIFY(m_options->PopUpChkBox->isChecked());
    QVERIFY(m_timer1->isActive());
}

void TestSummaryDelete::clientBusy()
{
    listThreeMails();
    selectRow(0);
    // A check that is waiting for the server has the session open.
    const MailboxExchange::Turn check = m_exchange->begin(MailboxExchange::Purpose::Tick);
    QVERIFY(m_pop->Connect());
    const int connections = m_server->connectionCount();

    m_summary->DeleteSelected();

    QCOMPARE(
        m_dialogs.messages,
        QStringList({"Mail 1 was not deleted: a mail check is running. Try again when it has finished."}));
    QCOMPARE(m_check->runs, 1);
    QCOMPARE(m_server->connectionCount(), connections);
    QCOMPARE(m_summary->RowCount(), 3);
    QVERIFY(m_timer1->isActive());
    QVERIFY(m_pop->Quit());
    QVERIFY(!m_server->allReceived().join().contains("DELE"));
}

QTEST_MAIN(TestSummaryDelete)
#include "tst_summarydelete.moc"
