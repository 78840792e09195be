#include "watch/mailboxrunner.h"

#include "platform/wait.h"
#include "pop3/pop3client.h"
#include "watch/tokenservice.h"
#include "watch/tokensource.h"

#include <QMetaObject>
#include <QPointer>
#include <exception>
#include <memory>

// The runner's half in the mailbox's thread: the wait and the watch, made
// there at the first request, and gone before the thread ends.
class MailboxRunner::Worker : public QObject
{
public:
    explicit Worker(MailboxRunner* runner) : m_runner(runner), m_tokenSource(*this) {}

    // The sign-in's tokens, asked of the runner's service on the GUI thread.
    void setTokens(bool on) { watch().setTokenSource(on ? &m_tokenSource : nullptr); }
    void tokenAnswered(int request, const TokenAnswer& answer)
    {
        if (request != m_tokenRequest)
            return; // an answer to a request given up
        m_tokenAnswer = answer;
        m_tokenAnswered = true;
        if (m_tokenRun != 0)
            m_wait->StopRun(m_tokenRun);
    }

    void setAccount(const MailboxAccount& account) { watch().setAccount(account); }
    void keepAnnouncedIn(const QString& folder) { watch().keepAnnouncedIn(folder); }
    void setClearTextAllowed(bool allowed)
    {
        watch().setClearTextConsent([allowed] { return allowed; });
    }
    void configure(const std::function<void(MailboxWatch&)>& setUp) { setUp(watch()); }

    void check(int prefetch)
    {
        RunnerCheck done = runCheck(MailboxExchange::Purpose::Tick, prefetch);
        post(std::move(done), false);
    }

    void markAnnounced(const QList<Mail>& mails)
    {
        watch().markAnnounced(mails);
        ++m_marksTaken;
    }

    void deleteMail(const Mail& mail)
    {
        m_busy = true;
        bool rechecked = false;
        try {
            deleteAndRecheck(mail, rechecked);
        } catch (const std::exception&) {
            watch().abandonCheck();
        }
        m_busy = false;
        if (!rechecked) {
            RunnerCheck none;
            none.skipped = true;
            post(std::move(none), true);
        }
        finishIfAsked();
    }

    void deleteAndRecheck(const Mail& mail, bool& rechecked)
    {
        watch().deleteMail(
            mail,
            [this](const DeleteOutcome& outcome) {
                QMetaObject::invokeMethod(
                    m_runner, [runner = m_runner, outcome] { runner->toldDelete(outcome); },
                    Qt::QueuedConnection);
            },
            [this, &rechecked] {
                rechecked = true;
                post(runCheck(MailboxExchange::Purpose::Recheck, 0), true);
            });
    }

    // Drops the connection of a check that runs: its waits return at once.
    void abort()
    {
        m_dropped = true;
        if (m_watch)
            m_watch->client().Abort();
        if (m_tokenRun != 0)
            m_wait->StopRun(m_tokenRun);
    }

    // The wait and the watch go, in their thread; after a running check
    // when one runs (this request may come in one of its waits).
    void finish()
    {
        m_finishAsked = true;
        if (!m_busy)
            finishIfAsked();
    }

private:
    // The watch's ITokenSource: each request waits in this thread's wait
    // for the service's answer, which the runner hands on.
    class Tokens : public ITokenSource
    {
    public:
        explicit Tokens(Worker& worker) : m_worker(worker) {}
        QString accessToken(QString* failure) override { return m_worker.accessToken(failure); }
        void tokenRefused() override { m_worker.tellRunner(&MailboxRunner::tokenRefused); }
        void tokenAccepted() override { m_worker.tellRunner(&MailboxRunner::tokenAccepted); }
        bool signInEnded() const override { return m_worker.m_tokenAnswer.signInEnded; }

    private:
        Worker& m_worker;
    };

    QString accessToken(QString* failure)
    {
        const int request = ++m_tokenRequest;
        m_tokenAnswered = false;
        m_tokenAnswer = {};
        if (!m_dropped) {
            QMetaObject::invokeMethod(
                m_runner, [runner = m_runner, request] { runner->askToken(request); }, Qt::QueuedConnection);
            // The service ends each request with the token endpoint's own
            // time-out; the runner's end ends the wait too.
            m_wait->RunOwned([this](int id) { m_tokenRun = id; }, TWait::Limit::Untimed);
            m_tokenRun = 0;
        }
        if (!m_tokenAnswered) {
            ++m_tokenRequest; // a late answer is not taken
            if (failure)
                failure->clear();
            return {};
        }
        if (failure)
            *failure = m_tokenAnswer.failure;
        return m_tokenAnswer.token;
    }

    void tellRunner(void (MailboxRunner::*told)())
    {
        QMetaObject::invokeMethod(
            m_runner, [runner = m_runner, told] { (runner->*told)(); }, Qt::QueuedConnection);
    }

    MailboxWatch& watch()
    {
        if (!m_watch) {
            m_wait = std::make_unique<TWait>();
            m_watch = std::make_unique<MailboxWatch>(*m_wait);
            // Nobody is asked from here: the failure's words come with the result.
            m_watch->setReports([](const ServerTrace&) { return TraceFindings{}; });
            m_watch->setClearTextConsent([] { return false; });
        }
        return *m_watch;
    }

    RunnerCheck runCheck(MailboxExchange::Purpose purpose, int prefetch)
    {
        const bool wasBusy = std::exchange(m_busy, true);
        RunnerCheck done = checkInTurn(purpose, prefetch);
        m_busy = wasBusy;
        // The watch may go now that its turn has ended.
        if (!m_busy)
            finishIfAsked();
        return done;
    }

    RunnerCheck checkInTurn(MailboxExchange::Purpose purpose, int prefetch)
    {
        RunnerCheck done;
        // Counted as it begins: a mark taken in one of its waits may or may
        // not be in its result.
        done.marksTaken = m_marksTaken;
        MailboxWatch& w = watch();
        const MailboxExchange::Turn turn = w.exchange().begin(purpose);
        if (!turn) {
            done.skipped = true;
            return done;
        }
        try {
            done.result = w.check(prefetch);
        } catch (const std::exception&) {
            w.abandonCheck();
            done.result.failure = w.lastCheckFailure();
        }
        if (done.result.queried && done.result.newMails > 0 && prefetch > 0) {
            // Read in the check's own session: no second login.
            const MailboxWatch::FetchResult read = w.fetchNewMails(prefetch);
            done.mails = read.mails;
            done.allRead = read.complete;
            done.readFailure = read.failure;
        }
        done.notice = w.takeNotice();
        done.storeProblem = w.takeStoreProblem();
        done.encrypted = w.lastLoginEncrypted();
        return done;
    }

    void post(RunnerCheck done, bool committedDelete)
    {
        if (m_dropped)
            return; // the runner is going: nothing of this check is told
        QMetaObject::invokeMethod(
            m_runner,
            [runner = m_runner, done = std::move(done), committedDelete] {
                runner->deliver(done, committedDelete);
            },
            Qt::QueuedConnection);
    }

    void finishIfAsked()
    {
        if (!m_finishAsked || m_finished)
            return;
        m_finished = true;
        m_watch.reset();
        m_wait.reset();
        thread()->quit();
    }

    MailboxRunner* m_runner;
    Tokens m_tokenSource;
    int m_tokenRequest = 0;
    int m_tokenRun = 0; // the wait for an answer under way
    bool m_tokenAnswered = false;
    TokenAnswer m_tokenAnswer; // the last one
    std::unique_ptr<TWait> m_wait;
    std::unique_ptr<MailboxWatch> m_watch;
    bool m_busy = false; // a check or a delete is on this thread's stack
    int m_marksTaken = 0;
    bool m_dropped = false;
    bool m_finishAsked = false;
    bool m_finished = false;
};

MailboxRunner::MailboxRunner(const MailboxAccount& account, QObject* parent)
    : QObject(parent), m_account(account), m_worker(new Worker(this))
{
    m_thread.setObjectName(QStringLiteral("mailbox"));
    m_worker->moveToThread(&m_thread);
    m_thread.start();
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker, account] { w->setAccount(account); }, Qt::QueuedConnection);
}

MailboxRunner::~MailboxRunner()
{
    // Posted in this order, the abort may reach a check's wait first; the
    // finish then comes once the check has returned.
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker] { w->abort(); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker] { w->finish(); }, Qt::QueuedConnection);
    m_thread.wait();
    delete std::exchange(m_worker, nullptr);
}

void MailboxRunner::setAccount(const MailboxAccount& account)
{
    m_account = account;
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker, account] { w->setAccount(account); }, Qt::QueuedConnection);
}

void MailboxRunner::setTokens(std::shared_ptr<ITokenService> tokens)
{
    m_tokens = std::move(tokens);
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker, on = bool(m_tokens)] { w->setTokens(on); }, Qt::QueuedConnection);
    // A check waiting for a token would otherwise wait for a service let go,
    // which may never answer: the one the mailbox has now answers it.
    if (m_tokenAsked != 0)
        askToken(m_tokenAsked);
}

void MailboxRunner::askToken(int request)
{
    m_tokenAsked = request;
    ITokenService* const asked = m_tokens.get();
    const auto answered = [runner = QPointer<MailboxRunner>(this), request,
                           asked](const TokenAnswer& answer) {
        // Both on this thread: a runner that has gone has no worker to tell,
        // and a service it has let go answers for it no more.
        if (!runner || !runner->m_worker || runner->m_tokens.get() != asked ||
            runner->m_tokenAsked != request)
            return;
        runner->m_tokenAsked = 0;
        QMetaObject::invokeMethod(
            runner->m_worker, [w = runner->m_worker, request, answer] { w->tokenAnswered(request, answer); },
            Qt::QueuedConnection);
    };
    if (!asked) {
        answered({});
        return;
    }
    asked->requestToken(answered);
}

void MailboxRunner::tokenRefused()
{
    if (m_tokens)
        m_tokens->tokenRefused();
}

void MailboxRunner::tokenAccepted()
{
    if (m_tokens)
        m_tokens->tokenAccepted();
}

void MailboxRunner::keepAnnouncedIn(const QString& folder)
{
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker, folder] { w->keepAnnouncedIn(folder); }, Qt::QueuedConnection);
}

void MailboxRunner::setClearTextAllowed(bool allowed)
{
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker, allowed] { w->setClearTextAllowed(allowed); }, Qt::QueuedConnection);
}

void MailboxRunner::configure(std::function<void(MailboxWatch& watch)> setUp)
{
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker, setUp = std::move(setUp)] { w->configure(setUp); }, Qt::QueuedConnection);
}

bool MailboxRunner::check(int prefetch)
{
    if (m_checking || m_deleting)
        return false;
    m_checking = true;
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker, prefetch] { w->check(prefetch); }, Qt::QueuedConnection);
    return true;
}

QString MailboxRunner::identityOf(const Mail& mail)
{
    if (!mail.uidl.isEmpty())
        return mail.uidl;
    return QString::number(mail.number) + QLatin1Char(' ') + QString::fromLatin1(mail.headerDigest.toHex());
}

void MailboxRunner::dropMarked(RunnerCheck& check) const
{
    QSet<QString> marked;
    for (const auto& [number, identities] : m_marksOpen)
        if (number > check.marksTaken)
            marked.unite(identities);
    if (marked.isEmpty())
        return;
    const qsizetype before = check.mails.size();
    check.mails.removeIf([&marked](const Mail& mail) { return marked.contains(identityOf(mail)); });
    check.result.newMails = qMax<qint64>(0, check.result.newMails - (before - check.mails.size()));
}

void MailboxRunner::markAnnounced(const QList<Mail>& mails)
{
    if (mails.isEmpty())
        return;
    QSet<QString> identities;
    for (const Mail& mail : mails)
        identities.insert(identityOf(mail));
    m_marksOpen.append({++m_marksSent, identities});
    // Sent first: mails may be lastCheck()'s own, which the drop changes.
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker, mails] { w->markAnnounced(mails); }, Qt::QueuedConnection);
    // The last check may have come while these were shown.
    dropMarked(m_last);
}

bool MailboxRunner::deleteMail(const Mail& mail, std::function<void(const DeleteOutcome&)> told)
{
    if (m_checking || m_deleting)
        return false;
    m_deleting = true;
    m_told = std::move(told);
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker, mail] { w->deleteMail(mail); }, Qt::QueuedConnection);
    return true;
}

void MailboxRunner::toldDelete(const DeleteOutcome& outcome)
{
    if (const auto told = std::exchange(m_told, {}))
        told(outcome);
}

void MailboxRunner::deliver(const RunnerCheck& check, bool committedDelete)
{
    if (committedDelete)
        m_deleting = false;
    else
        m_checking = false;
    m_last = check;
    // The marks the watch had taken when this check began are in it.
    m_marksOpen.removeIf([&check](const auto& mark) { return mark.first <= check.marksTaken; });
    dropMarked(m_last);
    // What the sign-in has to tell comes with the check that met it.
    if (m_tokens) {
        QStringList notices = m_tokens->takeNotices();
        if (!notices.isEmpty()) {
            if (!m_last.notice.isEmpty())
                notices.prepend(m_last.notice);
            m_last.notice = notices.join(QStringLiteral("\n\n"));
        }
    }
    if (check.skipped) {
        emit checked();
        return;
    }
    m_hasChecked = true;
    m_failed = !check.result.queried;
    if (check.result.queried) {
        m_mailCount = check.result.count;
        m_failure.clear();
    } else {
        m_failure = check.result.failure;
    }
    emit checked();
}
