/*
 * Keeps one runner with its own timer per watched mailbox, in a vector whose order decides when
 * each is first checked. Timers and runner signals carry the mailbox's key and look the entry up
 * again, since the vector is sorted and erased from while they are connected. A tick or checkAll
 * asks a runner to check, and the end of that check comes back through runnerChecked, which passes
 * it on and then takes the key off the open round. Whatever changes the list also has to take keys
 * that left out of the round and arm the timers anew.
 */
#include "watch/mailboxset.h"

#include "pop3/serveraddress.h"
#include "watch/announcedstore.h"

#include <QSet>
#include <QTimer>
#include <algorithm>

MailboxSet::MailboxSet(QObject* parent) : QObject(parent) {}

// The connections are cut here because the runners die only with m_watched, after this body has
// run. m_round is declared later and so is destroyed earlier: a signal arriving then would reach a
// list that is gone.
MailboxSet::~MailboxSet()
{
    // Each runner ends its thread; no result of theirs comes any more.
    for (Watched& watched : m_watched)
        QObject::disconnect(watched.runner.get(), nullptr, this, nullptr);
}

QString MailboxSet::nameOf(const MailboxAccount& account, const QString& name)
{
    if (!name.trimmed().isEmpty())
        return name.trimmed();
    if (account.user.contains(QLatin1Char('@')))
        return account.user;
    // When no host can be parsed out of the address, the address as entered stands in for it, so
    // the name never ends in a bare "@".
    const QString host = ServerAddress::parse(account.address).host();
    return account.user + QLatin1Char('@') + (host.isEmpty() ? account.address : host);
}

int MailboxSet::firstCheckAfter(int index, int count, int intervalMs)
{
    if (count <= 1 || index <= 0)
        return 0;
    // Multiplied in 64 bits, since a day of 86400000 ms times 25 no longer fits an int. With 60000
    // ms and three mailboxes, index 1 gives 20000 and index 2 gives 40000; an index past the end
    // counts as the last.
    return int(qint64(intervalMs) * std::min(index, count - 1) / count);
}

void MailboxSet::setConfigure(std::function<void(MailboxWatch& watch)> setUp)
{
    m_configure = std::move(setUp);
    // An empty function is kept for runners started later, but those already set up stay as they
    // are.
    if (!m_configure)
        return;
    for (const Watched& watched : m_watched)
        watched.runner->configure(m_configure);
}

// The mailbox that was first until now gets no runner here; it can get one at the next setEntries,
// which compares against the new key.
void MailboxSet::setFirst(const MailboxAccount& account, const QString& name)
{
    m_firstKey = AnnouncedStore::mailboxKey(account.address, account.user);
    m_firstName = name;
    // A runner for the same mailbox would be a second watch of it.
    const auto same = std::find_if(m_watched.begin(), m_watched.end(),
                                   [this](const Watched& watched) { return watched.key == m_firstKey; });
    if (same != m_watched.end()) {
        // Copied, because the erase destroys the string and leaveRound still needs it.
        const QString key = same->key;
        m_watched.erase(same);
        leaveRound(key);
        armTimers();
    }
    emit entriesChanged();
}

// The pointer holds only until m_watched is next changed; null when no runner has the key.
const MailboxSet::Watched* MailboxSet::find(const QString& key) const
{
    const auto found = std::find_if(m_watched.begin(), m_watched.end(),
                                    [&key](const Watched& watched) { return watched.key == key; });
    return found == m_watched.end() ? nullptr : &*found;
}

void MailboxSet::setEntries(const QList<MailboxEntry>& entries)
{
    // The first entry of each mailbox that is on holds; the rest are the
    // same mailbox again.
    QSet<QString> wanted;
    QList<QPair<QString, MailboxEntry>> kept;
    for (const MailboxEntry& entry : entries) {
        const QString key = AnnouncedStore::mailboxKey(entry.account.address, entry.account.user);
        // A switched-off entry is passed over before its key is noted, so a later entry for the
        // same mailbox that is on still gets the runner.
        if (!entry.enabled || key == m_firstKey || wanted.contains(key))
            continue;
        wanted.insert(key);
        kept.append({key, entry});
    }
    // Gone or switched off: the runner ends, with a check that runs.
    QStringList left;
    for (auto it = m_watched.begin(); it != m_watched.end();) {
        if (wanted.contains(it->key)) {
            ++it;
            continue;
        }
        left << it->key;
        it = m_watched.erase(it);
    }
    for (const auto& item : std::as_const(kept)) {
        // Named, not a structured binding: clang cannot capture those.
        const QString& key = item.first;
        const MailboxEntry& entry = item.second;
        const auto found = std::find_if(m_watched.begin(), m_watched.end(),
                                        [&key](const Watched& watched) { return watched.key == key; });
        if (found == m_watched.end()) {
            start(entry, key);
            continue;
        }
        found->name = nameOf(entry.account, entry.name);
        const MailboxAccount& now = found->runner->account();
        // The runner is given an account only when something in it differs; the consent for clear
        // text may depend on the account, so it is asked again with it.
        if (now.password != entry.account.password || now.address != entry.account.address ||
            now.pinnedSha256 != entry.account.pinnedSha256 || now.tlsRequired != entry.account.tlsRequired ||
            now.signIn != entry.account.signIn) {
            found->runner->setAccount(entry.account);
            if (m_clearText)
                found->runner->setClearTextAllowed(m_clearText(entry.account));
        }
        if (found->runner->tokens() != entry.tokens)
            found->runner->setTokens(entry.tokens);
    }
    // In the list's order, so that the spread follows it.
    std::stable_sort(m_watched.begin(), m_watched.end(), [&kept](const Watched& a, const Watched& b) {
        const auto at = [&kept](const QString& key) {
            return std::find_if(kept.begin(), kept.end(), [&key](const auto& k) { return k.first == key; }) -
                   kept.begin();
        };
        return at(a.key) < at(b.key);
    });
    // Left until the list is final, because roundDone may be emitted here and its listeners may
    // read watched().
    for (const QString& key : std::as_const(left))
        leaveRound(key);
    armTimers();
    emit entriesChanged();
}

// Everything is set on the runner before it joins the list, so no check can go out without its
// tokens, set-up or store.
void MailboxSet::start(const MailboxEntry& entry, const QString& key)
{
    Watched watched;
    watched.key = key;
    watched.name = nameOf(entry.account, entry.name);
    watched.runner = std::make_unique<MailboxRunner>(entry.account);
    if (entry.tokens)
        watched.runner->setTokens(entry.tokens);
    if (m_configure)
        watched.runner->configure(m_configure);
    if (!m_stateFolder.isEmpty())
        watched.runner->keepAnnouncedIn(m_stateFolder);
    // Without a function to ask, a login in the clear is refused.
    watched.runner->setClearTextAllowed(m_clearText && m_clearText(entry.account));
    // The timer is the runner's child, so erasing the entry ends both.
    watched.timer = new QTimer(watched.runner.get());
    connect(watched.timer, &QTimer::timeout, this, [this, key] { tick(key); });
    connect(watched.runner.get(), &MailboxRunner::checked, this, [this, key] { runnerChecked(key); });
    m_watched.push_back(std::move(watched));
}

void MailboxSet::setSchedule(bool on, int intervalMs)
{
    m_scheduled = on;
    m_interval = std::max(1, intervalMs);
    armTimers();
}

void MailboxSet::holdChecks()
{
    // Holds nest: only the first stops the timers and only the last resume starts them, so two
    // holds need two resumes. A resume without a hold is ignored.
    if (m_holds++ == 0)
        armTimers();
}

void MailboxSet::resumeChecks()
{
    if (m_holds > 0 && --m_holds == 0)
        armTimers();
}

// Starts the spread over from now, so each call also puts off checks that were nearly due.
void MailboxSet::armTimers()
{
    const int count = int(m_watched.size()) + 1; // the login window's is the first
    for (size_t i = 0; i < m_watched.size(); ++i) {
        QTimer* timer = m_watched[i].timer;
        if (!m_scheduled || m_holds > 0) {
            timer->stop();
            continue;
        }
        // At least 1 ms, as a very short interval can round down to 0 and a timer of 0 fires
        // without pause.
        timer->start(std::max(1, firstCheckAfter(int(i) + 1, count, m_interval)));
    }
}

void MailboxSet::tick(const QString& key)
{
    const Watched* watched = find(key);
    if (!watched)
        return;
    // From the first check on, one every interval.
    if (watched->timer->interval() != m_interval)
        watched->timer->setInterval(m_interval);
    if (m_tickAllowed && !m_tickAllowed(watched->runner->account())) {
        setHeldBack(key, true);
        return;
    }
    // A check or delete that still runs keeps the mailbox: this tick is skipped.
    watched->runner->check(m_prefetch ? m_prefetch() : 0);
}

void MailboxSet::checkAll()
{
    for (const Watched& watched : m_watched) {
        // A second checkAll during a round joins it: no key is listed twice, and one roundDone
        // answers both.
        if (!m_round.contains(watched.key))
            m_round << watched.key;
        // One that runs already answers for this round too; one that a
        // delete holds answers once the delete's re-check is done.
        watched.runner->check(m_prefetch ? m_prefetch() : 0);
    }
    // With no mailbox watched nobody will answer, so the round ends at once.
    if (m_round.isEmpty())
        emit roundDone();
}

void MailboxSet::setHeldBack(const QString& key, bool held)
{
    const auto found = std::find_if(m_watched.begin(), m_watched.end(),
                                    [&key](const Watched& watched) { return watched.key == key; });
    if (found == m_watched.end() || found->heldBack == held)
        return;
    found->heldBack = held;
    emit heldBackChanged(key);
}

void MailboxSet::runnerChecked(const QString& key)
{
    const Watched* watched = find(key);
    if (!watched)
        return;
    // A skipped check asked the server nothing, so it does not lift the held-back state.
    if (!watched->runner->lastCheck().skipped)
        setHeldBack(key, false);
    emit checked(key, watched->runner.get());
    // After checked, so that listeners have the last mailbox's result before roundDone. A failed
    // or skipped check counts as an answer too.
    leaveRound(key);
}

void MailboxSet::leaveRound(const QString& key)
{
    // The removal must have taken something out: periodic checks end here as well, and with no
    // round open they must not announce one.
    if (m_round.removeAll(key) > 0 && m_round.isEmpty())
        emit roundDone();
}
