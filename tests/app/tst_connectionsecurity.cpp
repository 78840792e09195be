// The connection security of two mailboxes side by side, without a window:
// each ConnectionSecurity works for the one watch it is given, on the one
// ServerTrust of the settings, so what one mailbox's user answered or was
// told holds for that mailbox's server alone.
#include "fakedialogs.h"
#include "scriptedpop3server.h"

#include "app/connectionsecurity.h"
#include "app/passoptions.h"
#include "platform/desktopnotifier.h"
#include "platform/wait.h"
#include "pop3/pop3client.h"
#include "settings/servertrust.h"
#include "settings/settingsstore.h"
#include "watch/mailboxwatch.h"
#include "watch/securitytexts.h"

#include <QTemporaryDir>
#include <QtTest/QtTest>
#include <memory>

namespace {

// A notification server that is always there and keeps what it was shown.
class RecordingNotifier : public INotifier
{
public:
    bool IsAvailable() const override { return true; }
    void Show(const Notice& notice) override { shown.append(notice); }
    QList<Notice> shown;
};

// One mailbox: its scripted server, its watch and the watch's security.
struct Mailbox
{
    Mailbox(ServerTrust& trust, IDialogs& dialogs, const PassOptions& options)
        : watch(wait), security(watch, trust, dialogs, options)
    {
        server.serveMailbox(QStringLiteral("ann"), QStringLiteral("secret"));
        wait.setInterval(10);
        watch.client().setTimeOut(30);
        watch.setReports([](const ServerTrace&) { return TraceFindings{}; });
        watch.setClearTextConsent([this] { return security.clearTextConsent(userWaits); });
    }
    bool listen()
    {
        if (!server.listen())
            return false;
        watch.setAccount({server.address(), QStringLiteral("ann"), QStringLiteral("secret"), {}, false});
        return true;
    }

    ScriptedPop3Server server;
    TWait wait;
    MailboxWatch watch;
    ConnectionSecurity security;
    bool userWaits = true;
};

} // namespace

class TestConnectionSecurity : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void clearTextAnswerHoldsForItsServer();
    void stopToldOnceForEachMailbox();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SettingsStore> m_store;
    std::unique_ptr<ServerTrust> m_trust;
    std::unique_ptr<FakeDialogs> m_dialogs;
    bool m_notify = true;
    PassOptions m_options{[this] { return PassValues{.notify = m_notify}; }};
    std::unique_ptr<Mailbox> m_first, m_second;
};

void TestConnectionSecurity::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_store = std::make_unique<SettingsStore>(m_dir->filePath(QStringLiteral("settings.ini")));
    QVERIFY(m_store->open());
    m_trust = std::make_unique<ServerTrust>(*m_store);
    m_dialogs = std::make_unique<FakeDialogs>();
    m_first = std::make_unique<Mailbox>(*m_trust, *m_dialogs, m_options);
    m_second = std::make_unique<Mailbox>(*m_trust, *m_dialogs, m_options);
    QVERIFY(m_first->listen());
    QVERIFY(m_second->listen());
}

void TestConnectionSecurity::cleanup()
{
    m_first.reset();
    m_second.reset();
    m_dialogs.reset();
    m_trust.reset();
    m_store.reset();
    m_dir.reset();
}

void TestConnectionSecurity::clearTextAnswerHoldsForItsServer()
{
    // Yes for the first mailbox's server, No for the second's.
    m_dialogs->riskAnswers = {true, false};
    QVERIFY(m_first->watch.logIn({}).loggedIn());
    QVERIFY(!m_second->watch.logIn({}).loggedIn());
    QCOMPARE(m_first->watch.client().LastSecurityStop(), SecurityStop::None);
    QCOMPARE(m_second->watch.client().LastSecurityStop(), SecurityStop::ClearTextDeclined);
    const QList<FakeDialogs::Shown> asked = m_dialogs->shown;
    QCOMPARE(asked.size(), 2);
    for (const FakeDialogs::Shown& question : asked) {
        QCOMPARE(question.kind, FakeDialogs::Shown::ConfirmRisk);
        QCOMPARE(question.text, SecurityTexts::ClearTextQuestion());
    }
    QVERIFY(m_trust->ClearTextAllowed(m_first->server.address()));
    QVERIFY(!m_trust->ClearTextAllowed(m_second->server.address()));

    // The first goes on without a question, asked or not; the second is
    // asked again while its user waits, and refused without a question in
    // a timer check.
    m_first->userWaits = false;
    QVERIFY(m_first->watch.logIn({}).loggedIn());
    m_second->userWaits = false;
    QVERIFY(!m_second->watch.logIn({}).loggedIn());
    QCOMPARE(m_dialogs->shown.size(), 2);
    m_second->userWaits = true;
    m_dialogs->riskAnswers = {true};
    QVERIFY(m_second->watch.logIn({}).loggedIn());
    QCOMPARE(m_dialogs->shown.size(), 3);
}

void TestConnectionSecurity::stopToldOnceForEachMailbox()
{
    // Both servers were reached with TLS before and offer none now.
    RecordingNotifier notifier;
    for (Mailbox* mailbox : {m_first.get(), m_second.get()}) {
        QVERIFY(m_trust->MarkTlsReached(mailbox->server.address()));
        mailbox->security.setNotifier(&notifier);
    }
    const auto timerCheck = [](Mailbox& mailbox) {
        mailbox.security.refresh(false);
        const MailboxWatch::CheckResult checked = mailbox.watch.check();
        mailbox.security.checkEnded(!checked.queried && checked.security);
        mailbox.security.noticeStop(checked.failure);
        return checked;
    };

    const MailboxWatch::CheckResult first = timerCheck(*m_first);
    QVERIFY(first.security);
    QVERIFY(m_first->security.lastCheckStopped());
    QVERIFY(!m_second->security.lastCheckStopped());
    QCOMPARE(notifier.shown.size(), 1);
    QCOMPARE(notifier.shown.at(0).body,
             SecurityTexts::StopMessage(SecurityStop::StlsNotOffered, TlsFailure::None,
                                        m_first->watch.client().Host()));
    // The next tick of the same mailbox tells nothing new; the other
    // mailbox's stop is its own news.
    timerCheck(*m_first);
    QCOMPARE(notifier.shown.size(), 1);
    timerCheck(*m_second);
    QCOMPARE(notifier.shown.size(), 2);
    QCOMPARE(notifier.shown.at(1).body,
             SecurityTexts::StopMessage(SecurityStop::StlsNotOffered, TlsFailure::None,
                                        m_second->watch.client().Host()));
    QVERIFY(m_dialogs->shown.isEmpty());

    // With notices off nothing is shown.
    m_notify = false;
    m_second->security.checkEnded(true);
    m_second->security.noticeStop(QStringLiteral("another stop"));
    QCOMPARE(notifier.shown.size(), 2);
}

QTEST_MAIN(TestConnectionSecurity)
#include "tst_connectionsecurity.moc"
