// A server without UIDL: the announced mails are kept by the digest of their
// header block, so a restart announces only the mails that came meanwhile;
// a mailbox whose headers cannot tell two mails apart keeps the count rule.
// Scripted server in mailbox mode, without UIDL.

#include "platform/wait.h"
#include "pop3/pop3client.h"
#include "scriptedpop3server.h"
#include "watch/mailboxwatch.h"

#include <QTemporaryDir>
#include <QtTest/QTest>
#include <memory>

namespace {

QByteArray mail(const QByteArray& subject)
{
    return "From: Zed <zed@example.org>\r\nSubject: " + subject + "\r\nMessage-ID: <" + subject +
           "@example.org>\r\n\r\nHello.\r\n";
}

} // namespace

class TestAnnouncedByHeaders : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void restartAnnouncesOnlyNewMail_data();
    void restartAnnouncesOnlyNewMail();
    void sameHeadersKeepTheCountRule();

private:
    // A run: a watch on the server's mailbox that keeps its ids in the folder.
    std::unique_ptr<MailboxWatch> startRun();
    // One check and its pass, every mail read marked announced; the
    // subjects the pass read, and the check's count of new mails.
    QStringList checkAndAnnounce(MailboxWatch& watch, int prefetch, qint64* newMails = nullptr);

    std::unique_ptr<ScriptedPop3Server> m_server;
    std::unique_ptr<QTemporaryDir> m_state;
    std::unique_ptr<TWait> m_wait;
};

void TestAnnouncedByHeaders::init()
{
    m_server = std::make_unique<ScriptedPop3Server>();
    m_server->serveMailbox(QStringLiteral("ann"), QStringLiteral("secret"));
    QVERIFY(m_server->listen());
    m_state = std::make_unique<QTemporaryDir>();
    m_wait = std::make_unique<TWait>();
    m_wait->setInterval(10);
}

std::unique_ptr<MailboxWatch> TestAnnouncedByHeaders::startRun()
{
    auto watch = std::make_unique<MailboxWatch>(*m_wait);
    watch->client().setTimeOut(100);
    watch->keepAnnouncedIn(m_state->path());
    watch->setAccount({m_server->address(), QStringLiteral("ann"), QStringLiteral("secret"), {}, false});
    return watch;
}

QStringList TestAnnouncedByHeaders::checkAndAnnounce(MailboxWatch& watch, int prefetch, qint64* newMails)
{
    const MailboxWatch::CheckResult checked = watch.check(prefetch);
    if (newMails)
        *newMails = checked.newMails;
    if (!checked.queried)
        return {checked.failure};
    QStringList subjects;
    // As the pass with boxes reads them: one at a time, each in a session.
    for (int round = 0; round < 10; ++round) {
        const MailboxWatch::FetchResult read = watch.fetchNewMails(prefetch > 0 ? 100 : 1);
        for (const Mail& mail : read.mails) {
            subjects << mail.subject.trimmed();
            watch.markAnnounced(mail);
        }
        watch.saveAnnounced(); // as the pass does after each session
        if (read.mails.isEmpty() || read.complete)
            break;
    }
    return subjects;
}

void TestAnnouncedByHeaders::restartAnnouncesOnlyNewMail_data()
{
    QTest::addColumn<int>("prefetch");
    QTest::newRow("read in the check's session") << 100;
    QTest::newRow("read one by one, as for boxes") << 0;
}

void TestAnnouncedByHeaders::restartAnnouncesOnlyNewMail()
{
    QFETCH(int, prefetch);
    m_server->setMessages({mail("One"), mail("Two")});
    {
        const auto run = startRun();
        QCOMPARE(checkAndAnnounce(*run, prefetch), QStringList({"One", "Two"}));
        QVERIFY(run->serverLacksUidl(m_server->address()));
    }
    // Restarted, with one mail come meanwhile and one gone: only that one.
    m_server->setMessages({mail("Two"), mail("Three")});
    const auto run = startRun();
    qint64 newMails = 0;
    QCOMPARE(checkAndAnnounce(*run, prefetch, &newMails), QStringList({"Three"}));
    QCOMPARE(newMails, 1); // the mail announced before is not counted
    // And the next check of that run finds nothing new.
    QCOMPARE(checkAndAnnounce(*run, prefetch), QStringList());
}

void TestAnnouncedByHeaders::sameHeadersKeepTheCountRule()
{
    // Two mails with the very same header block: their headers cannot tell
    // them apart, so the mailbox is told by the count, as without kept ids.
    m_server->setMessages({mail("Same"), mail("Same")});
    {
        const auto run = startRun();
        QCOMPARE(checkAndAnnounce(*run, 100), QStringList({"Same", "Same"}));
    }
    const auto run = startRun();
    QCOMPARE(checkAndAnnounce(*run, 100), QStringList({"Same", "Same"}));
}

QTEST_GUILESS_MAIN(TestAnnouncedByHeaders)
#include "tst_announcedbyheaders.moc"
