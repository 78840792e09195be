// MailboxRunner: one more mailbox's watch, in a thread of its own, so that the checks of several mailboxes
// run side by side.
#pragma once

#include "watch/mailboxwatch.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QThread>
#include <functional>
#include <memory>

class ITokenService;

// What one check of a runner brought back.
struct RunnerCheck
{
    MailboxWatch::CheckResult result;
    bool skipped = false; // the mailbox was held (a delete): nothing was asked
    // The new mails with their headers, read in the check's session (at
    // most the prefetch asked for); rows, boxes or the notice tell them.
    QList<Mail> mails;
    bool allRead = true; // every new mail is among them
    // How many markAnnounced requests the watch had taken when the check
    // began: mails marked after them may still be among its new mails.
    int marksTaken = 0;
    QString readFailure;  // why fewer were read than found; empty when all were
    QString notice;       // MailboxWatch::takeNotice
    QString storeProblem; // MailboxWatch::takeStoreProblem
    bool encrypted = false;
};

// A mailbox besides the login window's: its MailboxWatch, with its own
// client, wait, exchange guard and failure state, lives in a thread of its
// own. A POP3 exchange is synchronous for its caller and waits in a nested
// event loop, so two exchanges in one thread can only end in the reverse
// order of their start; in threads of their own, N mailboxes on a slow
// server take about one check's time. The GUI thread only posts requests
// and hears results on its own thread (checked()); nothing is shared, and
// nothing in the runner's thread shows anything or asks the user.
//
// One exchange at a time: check() does nothing while a check or a delete
// runs. Destroying the runner ends a running check at once (its connection
// is dropped), waits for the thread, and announces nothing of it.
class MailboxRunner : public QObject
{
    Q_OBJECT
public:
    explicit MailboxRunner(const MailboxAccount& account, QObject* parent = nullptr);
    ~MailboxRunner() override;

    const MailboxAccount& account() const { return m_account; }
    // The account the next check uses (a changed password, say).
    void setAccount(const MailboxAccount& account);
    // As MailboxWatch::keepAnnouncedIn.
    void keepAnnouncedIn(const QString& folder);
    // Where an account that signs in gets its access tokens (none: no
    // token); the runner keeps the service while it lives.
    void setTokens(std::shared_ptr<ITokenService> tokens);
    const std::shared_ptr<ITokenService>& tokens() const { return m_tokens; }
    // Whether a login may go out in the clear; nobody is there to be asked,
    // so unless the user allowed it for the server, it is refused.
    void setClearTextAllowed(bool allowed);
    // Runs setUp on the watch, in its thread, before any later request: the
    // client's time-outs and trust settings. It must not outlive the runner's
    // callers' objects it captures.
    void configure(std::function<void(MailboxWatch& watch)> setUp);

    // Starts one check (MailboxWatch::check with prefetch); false, and
    // nothing started, while one runs or a delete holds the mailbox.
    bool check(int prefetch);
    bool isChecking() const { return m_checking; }
    // The mails that have been announced (shown, or listed). They leave
    // lastCheck(), and the new mails of a check that began before the
    // watch took them: a mail is told once, however the checks and the
    // boxes that show it overlap.
    void markAnnounced(const QList<Mail>& mails);
    // Deletes the listed mail as MailboxWatch::deleteMail does, followed by
    // the quiet check that commits it (whose result comes as checked()).
    // told is called later, on this thread; false, with nothing asked, while
    // a check or a delete runs.
    bool deleteMail(const Mail& mail, std::function<void(const DeleteOutcome&)> told);
    bool deleteUnderWay() const { return m_deleting; }

    // The last check's result; until the first, an empty one.
    const RunnerCheck& lastCheck() const { return m_last; }
    bool hasChecked() const { return m_hasChecked; }
    // The mail count of the last good check, and whether the last check failed.
    int mailCount() const { return m_mailCount; }
    bool lastCheckFailed() const { return m_failed; }
    QString lastCheckFailure() const { return m_failure; }

signals:
    // A check has ended (lastCheck(); skipped when it asked nothing); not
    // for a runner being destroyed.
    void checked();

private:
    class Worker;
    void deliver(const RunnerCheck& check, bool committedDelete);
    void toldDelete(const DeleteOutcome& outcome);
    // Drops from check the mails marked announced after it began.
    void dropMarked(RunnerCheck& check) const;
    // What tells one mail from the others here: its id, else its number and header.
    static QString identityOf(const Mail& mail);
    // The worker's requests for the token service, on this thread.
    void askToken(int request);
    void tokenRefused();
    void tokenAccepted();

    MailboxAccount m_account;
    std::shared_ptr<ITokenService> m_tokens; // destroyed after the thread has ended
    int m_tokenAsked = 0;                    // the worker's request that waits for an answer; 0: none
    QThread m_thread;
    Worker* m_worker = nullptr; // lives in m_thread
    bool m_checking = false;
    bool m_deleting = false;
    std::function<void(const DeleteOutcome&)> m_told;
    RunnerCheck m_last;
    // The marks sent to the watch, and the mails of those it may not have
    // taken yet (by the number of the mark).
    int m_marksSent = 0;
    QList<QPair<int, QSet<QString>>> m_marksOpen;
    bool m_hasChecked = false;
    int m_mailCount = 0;
    bool m_failed = false;
    QString m_failure;
};
