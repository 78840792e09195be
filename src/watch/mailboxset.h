// MailboxSet: the mailboxes besides the login window's, one runner each, and when each is checked.
#pragma once

#include "watch/mailboxrunner.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QTimer;

// One mailbox of the list besides the login window's, as the settings have it.
struct MailboxEntry
{
    MailboxAccount account;
    QString name;        // the user's name for it; empty: "user@host"
    bool enabled = true; // switched off: not watched
    // Where an account that signs in gets its access tokens.
    std::shared_ptr<ITokenService> tokens = nullptr;
};

// The mailboxes watched besides the login window's: one MailboxRunner per
// mailbox that is on, following the list as it changes (a new one starts,
// a changed one takes its new account, one switched off or removed ends,
// a check of it that runs included, and nothing of it is told afterwards).
// Two entries for one mailbox (the same server and user), or an entry for
// the login window's mailbox, get no second runner: the first one holds.
//
// The periodic checks are spread over the interval: with the login
// window's mailbox at its start, mailbox k of n in all is checked k/n of an
// interval later, and every interval from then on.
class MailboxSet : public QObject
{
    Q_OBJECT
public:
    struct Watched
    {
        QString key; // AnnouncedStore::mailboxKey
        QString name;
        std::unique_ptr<MailboxRunner> runner;
        QTimer* timer = nullptr; // its periodic check
        // Its last periodic check was held back (no network), and no check
        // has ended since.
        bool heldBack = false;
    };

    explicit MailboxSet(QObject* parent = nullptr);
    ~MailboxSet() override;

    // The name a mailbox is shown by: the user's own, else its user at its
    // server's host (the user alone when it is a mail address already).
    static QString nameOf(const MailboxAccount& account, const QString& name = {});
    // When mailbox index (0 for the login window's) of count is first
    // checked after the interval's start, in milliseconds.
    static int firstCheckAfter(int index, int count, int intervalMs);

    // The login window's mailbox, and the user's name for it: an entry for
    // it gets no runner.
    void setFirst(const MailboxAccount& account, const QString& name = {});
    QString firstName() const { return m_firstName; }
    void setEntries(const QList<MailboxEntry>& entries);
    // Set up each runner before its first check (time-outs, trust), and
    // where the announced ids are kept (empty: in memory only).
    // The runners watched already are set up too, before their next request.
    void setConfigure(std::function<void(MailboxWatch& watch)> setUp);
    void setStateFolder(const QString& folder) { m_stateFolder = folder; }
    // Whether a login may go out in the clear at the account's server.
    void setClearTextAllowed(std::function<bool(const MailboxAccount&)> allowed)
    {
        m_clearText = std::move(allowed);
    }
    // How many mails each check reads with its headers in its own session.
    void setPrefetch(std::function<int()> prefetch) { m_prefetch = std::move(prefetch); }

    // Whether a periodic check of the account may run now (not while the
    // network is known to be down); a tick it refuses is skipped.
    void setTickAllowed(std::function<bool(const MailboxAccount&)> allowed)
    {
        m_tickAllowed = std::move(allowed);
    }
    // The periodic checks: every intervalMs, spread, while on.
    void setSchedule(bool on, int intervalMs);
    bool scheduled() const { return m_scheduled; }
    // The periodic checks wait until as many resumes as holds have come (the
    // summary's delete holds them); a check that runs goes on.
    void holdChecks();
    void resumeChecks();

    // Checks every mailbox at once (Check Now); those whose check runs
    // already go on with it. roundDone comes when all have answered.
    void checkAll();
    // Whether a checkAll has mailboxes not answered yet.
    bool roundRunning() const { return !m_round.isEmpty(); }

    const std::vector<Watched>& watched() const { return m_watched; }
    const Watched* find(const QString& key) const;

signals:
    // The mailboxes watched, or their names, have changed.
    void entriesChanged();
    // One mailbox's check has ended: runner->lastCheck().
    void checked(const QString& key, MailboxRunner* runner);
    // Every mailbox of the last checkAll has answered (or gone).
    void roundDone();
    // A mailbox's periodic check was held back, or no longer is (Watched::heldBack).
    void heldBackChanged(const QString& key);

private:
    void start(const MailboxEntry& entry, const QString& key);
    void runnerChecked(const QString& key);
    void armTimers();
    void tick(const QString& key);
    void leaveRound(const QString& key);
    void setHeldBack(const QString& key, bool held);

    QString m_firstKey;
    QString m_firstName;
    std::vector<Watched> m_watched;
    std::function<void(MailboxWatch&)> m_configure;
    std::function<bool(const MailboxAccount&)> m_clearText;
    std::function<int()> m_prefetch;
    std::function<bool(const MailboxAccount&)> m_tickAllowed;
    QString m_stateFolder;
    bool m_scheduled = false;
    int m_holds = 0;
    int m_interval = 0;
    QStringList m_round; // the keys a checkAll still waits for
};
