// What a watch asks of a real Dovecot, check by check: an unchanged mailbox
// costs one short id line, new mails cost their own ids and headers in the
// check's session, and only a mailbox changed below takes the whole listing.
// A relay counts the connections; the client's trace shows the commands.

#include "dovecotwatch.h"
#include "pop3testclient.h"
#include "recordingproxy.h"

#include <QtTest/QTest>
#include <memory>

namespace {

QByteArray mail(int number)
{
    return "From: Zed <zed@example.org>\nSubject: Mail " + QByteArray::number(number) + "\n\nHello.\n";
}

} // namespace

class TestWatchTraffic : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void unchangedMailboxAsksOneId();
    void newMailsAskTheirIdsAndHeadersInTheCheck_data();
    void newMailsAskTheirIdsAndHeadersInTheCheck();
    void mailboxChangedBelowTakesTheListing();
    void passWithBoxesReadsInItsOwnSession();
    void checkInTheSessionOfADeleteTakesTheListing();
    void firstLoginListsOnceInTwoLogins();

private:
    // Adds count mails to the mailbox, numbered from the next one on.
    void addMails(int count);
    // One check with prefetch, then the pass's read; the subjects read.
    QStringList checkAndRead(int prefetch, MailboxWatch::CheckResult* result = nullptr);
    // The commands the client sent since the trace was last cleared.
    QStringList commands() const;
    // A client of the test's own for the mailbox, not past the relay.
    std::unique_ptr<Pop3TestClient> directClient() const;

    DovecotFixture m_dovecot;
    int m_added = 0;
    std::unique_ptr<RecordingProxy> m_proxy;
    std::unique_ptr<DovecotWatch> m_watched;
};

void TestWatchTraffic::initTestCase()
{
    POSTLARK_START_DOVECOT(m_dovecot);
}

void TestWatchTraffic::init()
{
    // Each test a mailbox of its own: the user's mails go, new ones come.
    m_proxy = std::make_unique<RecordingProxy>();
    QVERIFY(m_proxy->listen(QHostAddress(m_dovecot.address()), m_dovecot.port()));
    m_watched =
        std::make_unique<DovecotWatch>(m_dovecot, m_dovecot.user(), m_dovecot.password(), m_proxy->address());
    // Empties the mailbox from an earlier test.
    const auto direct = directClient();
    TPop3Client& pop = direct->client;
    QVERIFY(pop.Connect() && pop.Stat());
    for (int number = 1; number <= pop.MsgCount(); ++number) {
        pop.setMsgNum(number);
        QVERIFY(pop.Dele());
    }
    QVERIFY(pop.Quit());
    QTRY_COMPARE(m_dovecot.mailCount(m_dovecot.user()), 0);
}

std::unique_ptr<Pop3TestClient> TestWatchTraffic::directClient() const
{
    auto direct = dovecotTestClient();
    direct->client.setCaFile(m_dovecot.caFile());
    direct->client.setHost(m_dovecot.hostAndPort());
    direct->client.setUserName(m_dovecot.user());
    direct->client.setPassWord(m_dovecot.password());
    return direct;
}

void TestWatchTraffic::cleanup()
{
    m_watched.reset();
    m_proxy.reset();
}

void TestWatchTraffic::addMails(int count)
{
    for (int i = 0; i < count; ++i)
        QVERIFY(!m_dovecot.addMail(m_dovecot.user(), mail(++m_added)).isEmpty());
}

QStringList TestWatchTraffic::checkAndRead(int prefetch, MailboxWatch::CheckResult* result)
{
    const MailboxExchange::Turn turn = m_watched->watch->exchange().begin(MailboxExchange::Purpose::Tick);
    const MailboxWatch::CheckResult checked = m_watched->watch->check(prefetch);
    if (result)
        *result = checked;
    if (!checked.queried)
        return {checked.failure};
    QStringList subjects;
    for (;;) {
        const MailboxWatch::FetchResult read = m_watched->watch->fetchNewMails(100);
        for (const Mail& mail : read.mails) {
            subjects << mail.subject.trimmed();
            m_watched->watch->markAnnounced(mail);
        }
        if (read.mails.isEmpty() || read.complete)
            break;
    }
    return subjects;
}

QStringList TestWatchTraffic::commands() const
{
    QStringList sent;
    for (const QString& text : m_watched->traces) {
        if (text.startsWith(QLatin1String("> ")))
            sent << text.mid(2);
    }
    return sent;
}

void TestWatchTraffic::unchangedMailboxAsksOneId()
{
    addMails(3);
    QCOMPARE(checkAndRead(100).size(), 3);
    m_watched->traces.clear();
    MailboxWatch::CheckResult checked;
    QCOMPARE(checkAndRead(100, &checked), QStringList());
    QCOMPARE(checked.newMails, 0);
    QVERIFY(!checked.idsListed); // nothing to follow: no mail went
    const QStringList sent = commands();
    QVERIFY2(sent.contains(QStringLiteral("UIDL 3")), qPrintable(sent.join(u',')));
    QVERIFY(!sent.contains(QStringLiteral("UIDL")));
}

void TestWatchTraffic::newMailsAskTheirIdsAndHeadersInTheCheck_data()
{
    QTest::addColumn<int>("arriving");
    QTest::newRow("one") << 1;
    QTest::newRow("three") << 3;
    QTest::newRow("more than one stream of commands") << MailboxWatch::PipelineWindow + 1;
}

void TestWatchTraffic::newMailsAskTheirIdsAndHeadersInTheCheck()
{
    QFETCH(int, arriving);
    addMails(2);
    QCOMPARE(checkAndRead(100),
             QStringList({"Mail " + QString::number(m_added - 1), "Mail " + QString::number(m_added)}));
    addMails(arriving);
    m_watched->traces.clear();
    const int connections = m_proxy->connectionCount();
    MailboxWatch::CheckResult checked;
    const QStringList read = checkAndRead(100, &checked);
    QCOMPARE(read.size(), arriving);
    QCOMPARE(read.last(), QStringLiteral("Mail %1").arg(m_added));
    QCOMPARE(checked.newMails, arriving);
    // One session for the check and its pass.
    QCOMPARE(m_proxy->connectionCount(), connections + 1);
    const QStringList sent = commands();
    QVERIFY2(sent.contains(QStringLiteral("TOP %1 0").arg(2 + arriving)), qPrintable(sent.join(u',')));
    // The ids of the new numbers alone, while they fit one stream; more take the listing.
    const bool fewNew = arriving <= MailboxWatch::PipelineWindow;
    QCOMPARE(sent.contains(QStringLiteral("UIDL")), !fewNew);
    QCOMPARE(sent.contains(QStringLiteral("UIDL %1").arg(2 + arriving)), fewNew);
    QCOMPARE(checked.idsListed, !fewNew);
}

void TestWatchTraffic::mailboxChangedBelowTakesTheListing()
{
    addMails(3);
    QCOMPARE(checkAndRead(100).size(), 3);
    // The first mail goes, two come: the last one known moved down.
    {
        const auto direct = directClient();
        QVERIFY(direct->client.Connect() && direct->client.Stat());
        direct->client.setMsgNum(1);
        QVERIFY(direct->client.Dele());
        QVERIFY(direct->client.Quit());
    }
    addMails(2);
    m_watched->traces.clear();
    MailboxWatch::CheckResult checked;
    QCOMPARE(checkAndRead(100, &checked),
             QStringList({"Mail " + QString::number(m_added - 1), "Mail " + QString::number(m_added)}));
    QVERIFY(checked.idsListed); // the summary follows: a mail went
    QCOMPARE(checked.ids->size(), 4);
    QVERIFY2(commands().contains(QStringLiteral("UIDL")), qPrintable(commands().join(u',')));
}

void TestWatchTraffic::passWithBoxesReadsInItsOwnSession()
{
    addMails(1);
    QCOMPARE(checkAndRead(100).size(), 1);
    addMails(1);
    const int connections = m_proxy->connectionCount();
    // A pass that shows boxes reads each mail right before its box.
    QCOMPARE(checkAndRead(0), QStringList({"Mail " + QString::number(m_added)}));
    QCOMPARE(m_proxy->connectionCount(), connections + 2);
}

void TestWatchTraffic::checkInTheSessionOfADeleteTakesTheListing()
{
    addMails(3);
    QCOMPARE(checkAndRead(100).size(), 3);
    // The summary's delete: mail 2 marked in a session left open for the check.
    TPop3Client& pop = m_watched->watch->client();
    QVERIFY(pop.Connect() && pop.Stat());
    pop.setMsgNum(2);
    QVERIFY(pop.Dele());
    addMails(1); // not seen in that session
    m_watched->traces.clear();
    MailboxWatch::CheckResult checked;
    QCOMPARE(checkAndRead(100, &checked), QStringList());
    QVERIFY(checked.idsListed); // the numbers there have a gap: the listing tells
    QCOMPARE(checked.ids->size(), 2);
    QVERIFY(commands().contains(QStringLiteral("UIDL")));
    // The next check, in a session of its own, asks the new number alone.
    m_watched->traces.clear();
    QCOMPARE(checkAndRead(100, &checked), QStringList({"Mail " + QString::number(m_added)}));
    QVERIFY(!checked.idsListed);
    QVERIFY2(commands().contains(QStringLiteral("UIDL 3")), qPrintable(commands().join(u',')));
    QCOMPARE(checked.ids->size(), 3);
}

void TestWatchTraffic::firstLoginListsOnceInTwoLogins()
{
    addMails(40);
    QVERIFY2(m_watched->watch->logIn().loggedIn(), qPrintable(m_watched->traces.join(u'\n')));
    QCOMPARE(checkAndRead(MailboxWatch::PipelineWindow * 10).size(), 40);
    QCOMPARE(m_proxy->connectionCount(), 2);
    QCOMPARE(commands().count(QStringLiteral("UIDL")), 1);
    QCOMPARE(commands().count(QStringLiteral("PASS ****")), 2);
}

QTEST_GUILESS_MAIN(TestWatchTraffic)
#include "tst_watchtraffic.moc"
