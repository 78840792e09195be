// A mailbox of more mails than a pass takes is told by the count; the ids of
// the last mails announced say whether mails went below them. A listing that
// shows those mails higher up than they stood is not the mailbox they were
// read in (mails only go below, new ones come at the end): the marks that
// moved up are not followed, so no mail that came is passed over. Scripted
// server in mailbox mode, with ids from each mail's X-UIDL line.

#include "platform/wait.h"
#include "pop3/pop3client.h"
#include "scriptedpop3server.h"
#include "watch/mailboxwatch.h"

#include <QtTest/QTest>
#include <memory>

namespace {

QByteArray mail(const QByteArray& name)
{
    return "X-UIDL: " + name + "\r\nFrom: Zed <zed@example.org>\r\nSubject: " + name + "\r\n\r\nHello.\r\n";
}

QByteArray numbered(int number)
{
    return mail("Mail" + QByteArray::number(number));
}

} // namespace

class TestBigMailboxListing : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void listingWithMarksHigherUp_data();
    void listingWithMarksHigherUp();

private:
    // One check and its pass, every mail read marked announced; the
    // subjects read, and the check's count of new mails.
    QStringList checkAndAnnounce(qint64* newMails = nullptr);

    std::unique_ptr<ScriptedPop3Server> m_server;
    std::unique_ptr<TWait> m_wait;
    std::unique_ptr<MailboxWatch> m_watch;
};

void TestBigMailboxListing::init()
{
    m_server = std::make_unique<ScriptedPop3Server>();
    m_server->serveMailbox(QStringLiteral("ann"), QStringLiteral("secret"));
    m_server->serveUidl(true);
    QVERIFY(m_server->listen());
    m_wait = std::make_unique<TWait>();
    m_wait->setInterval(10);
    m_watch = std::make_unique<MailboxWatch>(*m_wait);
    m_watch->client().setTimeOut(2000);
    m_watch->setAccount({m_server->address(), QStringLiteral("ann"), QStringLiteral("secret"), {}, false});
}

QStringList TestBigMailboxListing::checkAndAnnounce(qint64* newMails)
{
    const MailboxExchange::Turn turn = m_watch->exchange().begin(MailboxExchange::Purpose::Tick);
    const MailboxWatch::CheckResult checked = m_watch->check();
    if (newMails)
        *newMails = checked.newMails;
    if (!checked.queried)
        return {checked.failure};
    QStringList subjects;
    for (int round = 0; round < 10; ++round) {
        const MailboxWatch::FetchResult read = m_watch->fetchNewMails(100);
        for (const Mail& mail : read.mails) {
            subjects << mail.subject.trimmed();
            m_watch->markAnnounced(mail);
        }
        if (read.mails.isEmpty() || read.complete)
            break;
    }
    return subjects;
}

void TestBigMailboxListing::listingWithMarksHigherUp_data()
{
    // The mailbox as the next listing shows it, by where new mails come in
    // among the mails Mail1..Mail<big+1>, all announced; and the subjects the
    // check then reads.
    QTest::addColumn<int>("insertedAt"); // index into the mailbox (0: first)
    QTest::addColumn<QList<QByteArray>>("inserted");
    QTest::addColumn<QStringList>("told");
    const int big = MailboxWatch::MaxMailsPerPass + 1;
    // Every mark moved up: the count decides, and it has two more mails.
    QTest::newRow("two below every mark")
        << 0 << QList<QByteArray>{mail("New1"), mail("New2")}
        << QStringList{"Mail" + QString::number(big), "Mail" + QString::number(big + 1)};
    // Only the last mail announced moved up: the count goes on after the
    // mark that stood, so the new mail is told (the one after it again).
    QTest::newRow("one below the last announced")
        << big << QList<QByteArray>{mail("New")} << QStringList{"New", "Mail" + QString::number(big + 1)};
}

void TestBigMailboxListing::listingWithMarksHigherUp()
{
    QFETCH(int, insertedAt);
    QFETCH(QList<QByteArray>, inserted);
    QFETCH(QStringList, told);
    const int big = MailboxWatch::MaxMailsPerPass + 1;
    QList<QByteArray> mails;
    for (int number = 1; number <= big; ++number)
        mails << numbered(number);
    m_server->setMessages(mails);
    {
        // Every mail there is announced by the count, without being read.
        const MailboxExchange::Turn turn = m_watch->exchange().begin(MailboxExchange::Purpose::Tick);
        const MailboxWatch::CheckResult checked = m_watch->check();
        QVERIFY2(checked.queried, qPrintable(checked.failure));
        QCOMPARE(checked.newMails, big);
        for (int number = 1; number <= big; ++number)
            m_watch->markAnnounced(Mail::at(number));
    }
    // One more is read: the ids of the last few become the marks.
    mails << numbered(big + 1);
    m_server->setMessages(mails);
    QCOMPARE(checkAndAnnounce(), QStringList({"Mail" + QString::number(big + 1)}));
    qint64 newMails = -1;
    QCOMPARE(checkAndAnnounce(&newMails), QStringList());
    QCOMPARE(newMails, 0);

    for (qsizetype i = 0; i < inserted.size(); ++i)
        mails.insert(insertedAt + i, inserted[i]);
    m_server->setMessages(mails);
    QCOMPARE(checkAndAnnounce(&newMails), told);
    QCOMPARE(newMails, told.size());
    // Told once: the next check finds nothing new.
    QCOMPARE(checkAndAnnounce(&newMails), QStringList());
    QCOMPARE(newMails, 0);
}

QTEST_GUILESS_MAIN(TestBigMailboxListing)
#include "tst_bigmailboxlisting.moc"
