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

const QString BigUser = QStringLiteral("big");

// Deletes mail number of user's mailbox, as another program does.
bool deleteElsewhere(const DovecotFixture& dovecot, const QString& user, const QString& password, int number)
{
    const auto direct = dovecotTestClient();
    TPop3Client& pop = direct->client;
    pop.setCaFile(dovecot.caFile());
    pop.setHost(dovecot.hostAndPort());
    pop.setUserName(user);
    pop.setPassWord(password);
    pop.setMsgNum(number);
    const bool deleted = pop.Connect() && pop.Stat() && pop.Dele();
    return pop.Quit() && deleted;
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
    void bigMailboxKeepsItsMailsAnnouncedByTheCount();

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
    m_dovecot.addUser(QStringLiteral("tester"), QStringLiteral("pw-tester"));
    // A mailbox of more mails than a pass takes, of its own.
    m_dovecot.addUser(BigUser, QStringLiteral("pw-big"));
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

// Above the most mails a pass takes, new mail is told by the count; a mail
// that goes, elsewhere or by the program's own delete, must not make every
// other one new again, a mail that comes while another goes (the count
// unchanged) is still told, and neither is any mail when the mailbox falls
// back below that size and is listed.
void TestWatchTraffic::bigMailboxKeepsItsMailsAnnouncedByTheCount()
{
    const int big = MailboxWatch::MaxMailsPerPass + 3;
    QList<QByteArray> mails;
    for (int number = 1; number <= big; ++number)
        mails << mail(number);
    QVERIFY2(m_dovecot.addMails(BigUser, mails), qPrintable(m_dovecot.errorString()));
    const QString password = QStringLiteral("pw-big");
    DovecotWatch watched(m_dovecot, BigUser, password);
    MailboxWatch& watch = *watched.watch;
    {
        // Every mail there is announced (by number, without reading them all).
        const MailboxExchange::Turn turn = watch.exchange().begin(MailboxExchange::Purpose::Tick);
        const MailboxWatch::CheckResult checked = watch.check();
        QVERIFY2(checked.queried, qPrintable(checked.failure));
        QCOMPARE(checked.newMails, big);
        QVERIFY(!watch.checkedByIds());
        for (int number = 1; number <= big; ++number)
            watch.markAnnounced(Mail::at(number));
    }
    int added = big;
    QVERIFY(!m_dovecot.addMail(BigUser, mail(++added)).isEmpty());
    QCOMPARE(watched.checkAndRead(), QStringList({"Mail " + QString::number(added)}));

    // An old mail goes: nothing is new.
    QVERIFY(deleteElsewhere(m_dovecot, BigUser, password, 1));
    qint64 newMails = -1;
    QCOMPARE(watched.checkAndRead(&newMails), QStringList());
    QCOMPARE(newMails, 0);
    // The newest goes: nothing is new either.
    QVERIFY(deleteElsewhere(m_dovecot, BigUser, password, big));
    QCOMPARE(watched.checkAndRead(&newMails), QStringList());
    QCOMPARE(newMails, 0);

    // One goes and one comes: the same count, and the new one is told.
    QVERIFY(deleteElsewhere(m_dovecot, BigUser, password, 1));
    QVERIFY(!m_dovecot.addMail(BigUser, mail(++added)).isEmpty());
    QList<Mail> read;
    {
        const MailboxExchange::Turn turn = watch.exchange().begin(MailboxExchange::Purpose::Tick);
        QCOMPARE(watch.check().newMails, 1);
        read = watch.fetchNewMails(100).mails;
        QCOMPARE(DovecotWatch::subjects(read), QStringList({"Mail " + QString::number(added)}));
        watch.markAnnounced(read);
    }
    QVERIFY(!watch.checkedByIds());

    // The program deletes it (the summary's delete and its re-check).
    DeleteOutcome outcome;
    MailboxWatch::CheckResult rechecked;
    watch.deleteMail(
        read.first(), [&outcome](const DeleteOutcome& told) { outcome = told; },
        [&watch, &rechecked] { rechecked = watch.check(); });
    QCOMPARE(outcome.result, DeleteOutcome::Result::Deleted);
    QVERIFY(rechecked.queried);
    QCOMPARE(rechecked.newMails, 0);
    QVERIFY(!rechecked.startedOver);

    // Unchanged: the last mail's id alone, no listing.
    watched.traces.clear();
    QCOMPARE(watched.checkAndRead(&newMails), QStringList());
    QCOMPARE(newMails, 0);
    QStringList sent;
    for (const QString& text : std::as_const(watched.traces))
        if (text.startsWith(QLatin1String("> UIDL")))
            sent << text.mid(2);
    QCOMPARE(sent, QStringList({QStringLiteral("UIDL %1").arg(big - 2)}));

    // Two old mails go: few enough to be listed by their ids, all announced.
    QVERIFY(deleteElsewhere(m_dovecot, BigUser, password, 1));
    QVERIFY(deleteElsewhere(m_dovecot, BigUser, password, 1));
    QCOMPARE(watched.checkAndRead(&newMails), QStringList());
    QCOMPARE(newMails, 0);
    QVERIFY(watch.checkedByIds());
}

QTEST_GUILESS_MAIN(TestWatchTraffic)
#include "tst_watchtraffic.moc"
