// Three mailboxes of a real Dovecot, each in a runner of its own, over TLS
// (STLS): every round tells each mailbox's own new mails only, and a set
// started again on the same state folder, as after a restart, tells only
// what came meanwhile.

#include "dovecotfixture.h"
#include "platform/wait.h"
#include "pop3/pop3client.h"
#include "watch/mailboxset.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <memory>

namespace {

QByteArray mail(const QByteArray& subject)
{
    return "From: Zed <zed@example.org>\nSubject: " + subject + "\n\nHello.\n";
}

const QStringList Users{"ann", "bob", "cy"};

} // namespace

class TestMailboxSetDovecot : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void roundsTellEachMailboxItsOwnAcrossARestart();

private:
    // A set of the three mailboxes keeping its ids in the state folder.
    std::unique_ptr<MailboxSet> startSet();
    // One round: the subjects each mailbox told, in the users' order,
    // every one announced.
    QList<QStringList> round(MailboxSet& set);

    DovecotFixture m_dovecot;
    QTemporaryDir m_state;
};

void TestMailboxSetDovecot::initTestCase()
{
    for (const QString& user : Users)
        m_dovecot.addUser(user, user + QStringLiteral("-pw"));
    POSTLARK_START_DOVECOT(m_dovecot);
}

std::unique_ptr<MailboxSet> TestMailboxSetDovecot::startSet()
{
    auto set = std::make_unique<MailboxSet>();
    set->setConfigure([ca = m_dovecot.caFile()](MailboxWatch& watch) {
        watch.client().Wait()->setInterval(100);
        // Dovecot delays a refusal by 2 s: 10 s for a reply.
        watch.client().setTimeOut(100);
        watch.client().setCaFile(ca);
    });
    set->setStateFolder(m_state.path());
    set->setPrefetch([] { return 100; });
    QList<MailboxEntry> entries;
    for (const QString& user : Users)
        entries.append({{m_dovecot.hostAndPort(), user, user + QStringLiteral("-pw"), {}, false}, {}, true});
    set->setEntries(entries);
    return set;
}

QList<QStringList> TestMailboxSetDovecot::round(MailboxSet& set)
{
    QSignalSpy done(&set, &MailboxSet::roundDone);
    set.checkAll();
    if (!done.wait(30000))
        return {};
    QList<QStringList> told;
    for (const MailboxSet::Watched& watched : set.watched()) {
        const RunnerCheck& check = watched.runner->lastCheck();
        QStringList subjects;
        if (!check.result.queried)
            subjects << QStringLiteral("failed: ") + check.result.failure;
        if (!check.encrypted)
            subjects << QStringLiteral("not encrypted");
        for (const Mail& mail : check.mails)
            subjects << mail.subject.trimmed();
        watched.runner->markAnnounced(check.mails);
        told << subjects;
    }
    return told;
}

void TestMailboxSetDovecot::roundsTellEachMailboxItsOwnAcrossARestart()
{
    QVERIFY(!m_dovecot.addMail(QStringLiteral("ann"), mail("For ann")).isEmpty());
    QVERIFY(!m_dovecot.addMail(QStringLiteral("bob"), mail("For bob")).isEmpty());
    QVERIFY(!m_dovecot.addMail(QStringLiteral("bob"), mail("Also for bob")).isEmpty());
    {
        const auto set = startSet();
        QCOMPARE(round(*set), QList<QStringList>({{"For ann"}, {"For bob", "Also for bob"}, {}}));
        QVERIFY(!m_dovecot.addMail(QStringLiteral("bob"), mail("Later for bob")).isEmpty());
        QCOMPARE(round(*set), QList<QStringList>({{}, {"Later for bob"}, {}}));
    }
    // Started again: what was announced stays announced.
    QVERIFY(!m_dovecot.addMail(QStringLiteral("cy"), mail("For cy")).isEmpty());
    const auto set = startSet();
    QCOMPARE(round(*set), QList<QStringList>({{}, {}, {"For cy"}}));
}

QTEST_GUILESS_MAIN(TestMailboxSetDovecot)
#include "tst_mailboxsetdovecot.moc"
