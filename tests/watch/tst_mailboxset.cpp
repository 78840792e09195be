// The mailboxes besides the login window's: each in a runner of its own, so
// that a mailbox that never answers holds up none of the others, and the set
// follows its list (the same mailbox twice, one removed while its check runs,
// one whose password is refused later, one whose sign-in changes while its
// check waits for a token). Scripted servers.

#include "platform/wait.h"
#include "pop3/pop3client.h"
#include "scriptedservers.h"
#include "watch/mailboxset.h"
#include "watch/tokenservice.h"

#include <QSignalSpy>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

QByteArray mail(const QByteArray& subject)
{
    return "From: Zed <zed@example.org>\r\nSubject: " + subject + "\r\n\r\nHello.\r\n";
}

MailboxEntry entryFor(const ScriptedPop3Server& server, const QString& user, const QString& password)
{
    return {{server.address(), user, password, {}, false}, {}, true};
}

QStringList subjects(const QList<Mail>& mails)
{
    QStringList texts;
    for (const Mail& mail : mails)
        texts << mail.subject.trimmed();
    return texts;
}

// A provider's sign-in that answers only when the test says so.
class HeldTokens : public ITokenService
{
public:
    void requestToken(std::function<void(const TokenAnswer&)> answer) override
    {
        m_waiting.push_back(std::move(answer));
    }
    void tokenRefused() override {}
    void tokenAccepted() override {}
    QStringList takeNotices() override { return {}; }

    int waiting() const { return int(m_waiting.size()); }
    void answer(const TokenAnswer& answer)
    {
        for (const auto& told : std::exchange(m_waiting, {}))
            told(answer);
    }

private:
    std::vector<std::function<void(const TokenAnswer&)>> m_waiting;
};

} // namespace

class TestMailboxSet : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void stallingMailboxHoldsUpNoOther();
    void removedWhileItsCheckRunsTellsNothing();
    void passwordRefusedLaterIsThatMailboxsFailure();
    void sameMailboxTwiceIsWatchedOnce();
    void signInChangedWhileACheckWaitsForItsToken_data();
    void signInChangedWhileACheckWaitsForItsToken();
    void namesOfMailboxes_data();
    void namesOfMailboxes();
    void checksAreSpreadOverTheInterval_data();
    void checksAreSpreadOverTheInterval();
    void scheduleChecksEachMailbox();

private:
    // A server with the mailbox of user "ann", password "secret".
    ScriptedPop3Server* mailboxServer(const QList<QByteArray>& messages)
    {
        return m_servers.mailbox(messages);
    }
    // A server that greets and then answers nothing.
    ScriptedPop3Server* stallingServer() { return m_servers.stalling(1); }

    ScriptedServers m_servers;
    std::unique_ptr<MailboxSet> m_set;
    QHash<QString, int> m_checks; // per key
};

void TestMailboxSet::init()
{
    m_set = std::make_unique<MailboxSet>();
    // Short waits: a mailbox that never answers has failed after about a second.
    m_set->setConfigure([](MailboxWatch& watch) {
        watch.client().Wait()->setInterval(20);
        watch.client().setTimeOut(50);
    });
    m_set->setClearTextAllowed([](const MailboxAccount&) { return true; });
    m_set->setPrefetch([] { return 100; });
    m_checks.clear();
    connect(m_set.get(), &MailboxSet::checked, this, [this](const QString& key) { ++m_checks[key]; });
}

void TestMailboxSet::cleanup()
{
    m_set.reset();
    m_servers.clear();
}

void TestMailboxSet::stallingMailboxHoldsUpNoOther()
{
    ScriptedPop3Server* first = mailboxServer({mail("One"), mail("Two")});
    ScriptedPop3Server* second = mailboxServer({mail("Three")});
    ScriptedPop3Server* silent = stallingServer();
    QVERIFY(first && second && silent);
    // The silent one last: checks that could only end in the reverse order
    // of their start would hold up the others behind it.
    m_set->setEntries({entryFor(*first, QStringLiteral("ann"), QStringLiteral("secret")),
                       entryFor(*second, QStringLiteral("ann"), QStringLiteral("secret")),
                       entryFor(*silent, QStringLiteral("ann"), QStringLiteral("secret"))});
    QCOMPARE(m_set->watched().size(), size_t(3));
    const MailboxRunner& one = *m_set->watched()[0].runner;
    const MailboxRunner& two = *m_set->watched()[1].runner;
    const MailboxRunner& stalled = *m_set->watched()[2].runner;
    QSignalSpy round(m_set.get(), &MailboxSet::roundDone);

    m_set->checkAll();
    QTRY_VERIFY(one.hasChecked() && two.hasChecked());
    // Both told their mails while the silent one still waits for its server
    // (on a busy machine its thread may reach the server only now).
    QVERIFY(stalled.isChecking());
    QTRY_COMPARE(silent->connectionCount(), 1);
    QCOMPARE(silent->openConnections(), 1);
    QCOMPARE(round.count(), 0);
    QCOMPARE(one.mailCount(), 2);
    QCOMPARE(subjects(one.lastCheck().mails), QStringList({"One", "Two"}));
    QCOMPARE(two.mailCount(), 1);
    QCOMPARE(subjects(two.lastCheck().mails), QStringList({"Three"}));

    // The silent one fails on its own; the round ends with it.
    QTRY_VERIFY_WITH_TIMEOUT(stalled.hasChecked(), 10000);
    QVERIFY(stalled.lastCheckFailed());
    QVERIFY(!stalled.lastCheckFailure().isEmpty());
    QCOMPARE(round.count(), 1);
    QCOMPARE(one.mailCount(), 2);
    QVERIFY(!one.lastCheckFailed());
}

void TestMailboxSet::removedWhileItsCheckRunsTellsNothing()
{
    ScriptedPop3Server* other = mailboxServer({mail("One")});
    ScriptedPop3Server* silent = stallingServer();
    QVERIFY(other && silent);
    const MailboxEntry otherEntry = entryFor(*other, QStringLiteral("ann"), QStringLiteral("secret"));
    const MailboxEntry silentEntry = entryFor(*silent, QStringLiteral("ann"), QStringLiteral("secret"));
    m_set->setEntries({otherEntry, silentEntry});
    const QString silentKey = m_set->watched()[1].key;
    QSignalSpy round(m_set.get(), &MailboxSet::roundDone);
    m_set->checkAll();
    QTRY_COMPARE(silent->openConnections(), 1);
    QTRY_VERIFY(m_set->watched()[0].runner->hasChecked());

    // Removed while it waits for its server: the runner goes at once, its
    // connection with it, and the round does not wait for it.
    m_set->setEntries({otherEntry});
    QCOMPARE(m_set->watched().size(), size_t(1));
    QCOMPARE(round.count(), 1);
    QTRY_COMPARE(silent->openConnections(), 0);
    // Nothing of it comes afterwards, also once its time-out would have passed.
    QTest::qWait(1500);
    QCOMPARE(m_checks.value(silentKey), 0);

    // Switched off the same way; back on, it is watched afresh.
    MailboxEntry off = otherEntry;
    off.enabled = false;
    m_set->setEntries({off});
    QVERIFY(m_set->watched().empty());
    m_set->setEntries({otherEntry});
    QCOMPARE(m_set->watched().size(), size_t(1));
    m_set->checkAll();
    QTRY_VERIFY(m_set->watched()[0].runner->hasChecked());
    QCOMPARE(m_set->watched()[0].runner->mailCount(), 1);
}

void TestMailboxSet::passwordRefusedLaterIsThatMailboxsFailure()
{
    ScriptedPop3Server* changing = mailboxServer({mail("One")});
    ScriptedPop3Server* steady = mailboxServer({mail("Two")});
    QVERIFY(changing && steady);
    const QList<MailboxEntry> entries{entryFor(*changing, QStringLiteral("ann"), QStringLiteral("secret")),
                                      entryFor(*steady, QStringLiteral("ann"), QStringLiteral("secret"))};
    m_set->setEntries(entries);
    const MailboxRunner& refused = *m_set->watched()[0].runner;
    const MailboxRunner& other = *m_set->watched()[1].runner;
    QSignalSpy round(m_set.get(), &MailboxSet::roundDone);
    m_set->checkAll();
    QTRY_COMPARE(round.count(), 1);
    QVERIFY(!refused.lastCheckFailed());
    // Shown: what the user saw is not new again.
    m_set->watched()[0].runner->markAnnounced(refused.lastCheck().mails);
    m_set->watched()[1].runner->markAnnounced(other.lastCheck().mails);

    // The password changed at the server: that mailbox fails, with the
    // server's refusal, and keeps its count; the other goes on.
    changing->serveMailbox(QStringLiteral("ann"), QStringLiteral("changed"), {mail("One")});
    steady->addMessage(mail("Three"));
    m_set->checkAll();
    QTRY_COMPARE(round.count(), 2);
    QVERIFY(refused.lastCheckFailed());
    QVERIFY2(refused.lastCheckFailure() == QLatin1String("the server refused the login"),
             qPrintable(refused.lastCheckFailure()));
    QCOMPARE(refused.mailCount(), 1);
    QVERIFY(!other.lastCheckFailed());
    QCOMPARE(subjects(other.lastCheck().mails), QStringList({"Three"}));

    // The entry changed to the new password: the same runner logs in with it
    // and announces nothing it announced before.
    QList<MailboxEntry> changed = entries;
    changed[0].account.password = QStringLiteral("changed");
    m_set->setEntries(changed);
    QCOMPARE(&*m_set->watched()[0].runner, &refused);
    m_set->checkAll();
    QTRY_COMPARE(round.count(), 3);
    QVERIFY(!refused.lastCheckFailed());
    QCOMPARE(refused.lastCheck().result.newMails, 0);
}

void TestMailboxSet::sameMailboxTwiceIsWatchedOnce()
{
    ScriptedPop3Server* server = mailboxServer({mail("One")});
    ScriptedPop3Server* firstServer = mailboxServer({});
    QVERIFY(server && firstServer);
    MailboxEntry entry = entryFor(*server, QStringLiteral("ann"), QStringLiteral("secret"));
    // The same server written another way, and the same user: one mailbox.
    MailboxEntry again = entry;
    again.account.address = QStringLiteral("pop3://") + server->address();
    again.name = QStringLiteral("Again");
    const MailboxEntry loginWindows = entryFor(*firstServer, QStringLiteral("ann"), QStringLiteral("secret"));
    m_set->setFirst(loginWindows.account);
    m_set->setEntries({loginWindows, entry, again});
    QCOMPARE(m_set->watched().size(), size_t(1));
    QCOMPARE(m_set->watched()[0].name, QStringLiteral("ann@127.0.0.1"));

    QSignalSpy round(m_set.get(), &MailboxSet::roundDone);
    m_set->checkAll();
    QTRY_COMPARE(round.count(), 1);
    QCOMPARE(server->connectionCount(), 1);
    QCOMPARE(firstServer->connectionCount(), 0);

    // The first entry switched off, the second one is the mailbox now.
    entry.enabled = false;
    m_set->setEntries({entry, again});
    QCOMPARE(m_set->watched().size(), size_t(1));
    QCOMPARE(m_set->watched()[0].name, QStringLiteral("Again"));
}

void TestMailboxSet::signInChangedWhileACheckWaitsForItsToken_data()
{
    QTest::addColumn<bool>("backToPassword");
    QTest::newRow("signed in anew") << false;
    QTest::newRow("back to the password") << true;
}

// The user changes a mailbox that signs in while its check waits for an
// access token: the check ends with what the mailbox has now, and the
// sign-in let go speaks for it no more.
void TestMailboxSet::signInChangedWhileACheckWaitsForItsToken()
{
    QFETCH(bool, backToPassword);
    ScriptedPop3Server* server = mailboxServer({mail("One")});
    QVERIFY(server);
    MailboxEntry entry = entryFor(*server, QStringLiteral("ann"), QString());
    entry.account.signIn = true;
    const auto before = std::make_shared<HeldTokens>();
    entry.tokens = before;
    m_set->setEntries({entry});
    const MailboxRunner& runner = *m_set->watched()[0].runner;
    QSignalSpy round(m_set.get(), &MailboxSet::roundDone);
    m_set->checkAll();
    QTRY_COMPARE(before->waiting(), 1);

    const auto after = std::make_shared<HeldTokens>();
    if (backToPassword) {
        entry.account.signIn = false;
        entry.account.password = QStringLiteral("secret");
        entry.tokens = nullptr;
    } else {
        entry.tokens = after;
    }
    m_set->setEntries({entry});
    if (!backToPassword) {
        // Asked of the new sign-in, which cannot give one.
        QTRY_COMPARE(after->waiting(), 1);
        after->answer({{}, QStringLiteral("the provider did not answer"), false});
    }
    QTRY_COMPARE(round.count(), 1);
    QVERIFY(runner.lastCheckFailed());
    if (!backToPassword)
        QCOMPARE(runner.lastCheckFailure(), QStringLiteral("the provider did not answer"));
    QCOMPARE(server->connectionCount(), 0);
    // The sign-in let go answers late: the next check does not ask it.
    before->answer({QStringLiteral("late-token"), {}, false});
    m_set->checkAll();
    if (!backToPassword) {
        QTRY_COMPARE(after->waiting(), 1);
        after->answer({{}, QStringLiteral("the provider did not answer"), false});
    }
    QTRY_COMPARE(round.count(), 2);
    QCOMPARE(before->waiting(), 0);
    if (backToPassword) {
        QVERIFY2(!runner.lastCheckFailed(), qPrintable(runner.lastCheckFailure()));
        QCOMPARE(runner.mailCount(), 1);
    } else {
        QVERIFY(runner.lastCheckFailed());
        QCOMPARE(server->connectionCount(), 0);
    }
}

void TestMailboxSet::namesOfMailboxes_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("user at host") << "pop.example.org"
                                  << "ann"
                                  << ""
                                  << "ann@pop.example.org";
    QTest::newRow("port left out") << "pop.example.org:995"
                                   << "ann"
                                   << ""
                                   << "ann@pop.example.org";
    QTest::newRow("scheme left out") << "pop3s://pop.example.org"
                                     << "ann"
                                     << ""
                                     << "ann@pop.example.org";
    QTest::newRow("mail address as user") << "pop.example.org"
                                          << "ann@example.org"
                                          << ""
                                          << "ann@example.org";
    QTest::newRow("own name") << "pop.example.org"
                              << "ann"
                              << " Work "
                              << "Work";
}

void TestMailboxSet::namesOfMailboxes()
{
    QFETCH(QString, address);
    QFETCH(QString, user);
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QCOMPARE(MailboxSet::nameOf({address, user, {}, {}, false}, name), shown);
}

void TestMailboxSet::checksAreSpreadOverTheInterval_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("after");
    QTest::newRow("login window's mailbox") << 0 << 3 << 0;
    QTest::newRow("second of three") << 1 << 3 << 100000;
    QTest::newRow("third of three") << 2 << 3 << 200000;
    QTest::newRow("second of two") << 1 << 2 << 150000;
    QTest::newRow("last of twenty") << 19 << 20 << 285000;
    QTest::newRow("alone") << 0 << 1 << 0;
    QTest::newRow("past the end") << 5 << 3 << 200000;
}

void TestMailboxSet::checksAreSpreadOverTheInterval()
{
    QFETCH(int, index);
    QFETCH(int, count);
    QFETCH(int, after);
    QCOMPARE(MailboxSet::firstCheckAfter(index, count, 300000), after);
}

void TestMailboxSet::scheduleChecksEachMailbox()
{
    ScriptedPop3Server* first = mailboxServer({mail("One")});
    ScriptedPop3Server* second = mailboxServer({});
    QVERIFY(first && second);
    m_set->setEntries({entryFor(*first, QStringLiteral("ann"), QStringLiteral("secret")),
                       entryFor(*second, QStringLiteral("ann"), QStringLiteral("secret"))});
    // Spread: the second of three mailboxes a third into the interval, the
    // third two thirds; every interval from then on.
    m_set->setSchedule(true, 300);
    QCOMPARE(m_set->watched()[0].timer->interval(), 100);
    QCOMPARE(m_set->watched()[1].timer->interval(), 200);
    QTRY_VERIFY(first->connectionCount() >= 2 && second->connectionCount() >= 2);
    QCOMPARE(m_set->watched()[0].timer->interval(), 300);
    m_set->setSchedule(false, 300);
    QVERIFY(!m_set->watched()[0].timer->isActive());
    QVERIFY(!m_set->watched()[1].timer->isActive());
}

QTEST_GUILESS_MAIN(TestMailboxSet)
#include "tst_mailboxset.moc"
