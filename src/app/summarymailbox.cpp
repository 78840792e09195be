/*
 * Gives the summary window the same calls for two kinds of mailbox. SummaryMailbox works straight
 * on a watch and the check timer it was given. RunnerSummaryMailbox keeps a key and looks its
 * mailbox up in the set at each call that needs it, so one that has left the set shows up as null
 * instead of a dangling pointer.
 */
#include "app/summarymailbox.h"

#include "pop3/pop3client.h"
#include "watch/mailboxset.h"
#include "watch/mailboxwatch.h"

#include <QTimer>

SummaryMailbox::SummaryMailbox(MailboxWatch& watch, QTimer& checkTimer, std::function<bool()> checksEnabled,
                               std::function<void()> recheck)
    : m_watch(watch), m_checkTimer(checkTimer), m_checksEnabled(std::move(checksEnabled)),
      m_recheck(std::move(recheck))
{
}

bool SummaryMailbox::deleteUnderWay() const
{
    return m_watch.exchange().isHeldForDelete();
}

void SummaryMailbox::holdChecks()
{
    m_checkTimer.stop();
}

void SummaryMailbox::resumeChecks()
{
    // An unset m_checksEnabled counts as disabled. A running timer is left alone, because start()
    // would begin its interval anew.
    if (m_checksEnabled && m_checksEnabled() && !m_checkTimer.isActive())
        m_checkTimer.start();
}

void SummaryMailbox::deleteMail(const Mail& mail, const std::function<void(const DeleteOutcome&)>& told)
{
    m_watch.deleteMail(mail, told, m_recheck);
}

qint64 SummaryMailbox::listedSize() const
{
    return m_watch.client().MsgSize();
}

QString SummaryMailbox::name() const
{
    if (!m_name.isEmpty())
        return m_name;
    const MailboxAccount& account = m_watch.account();
    return account.user + QLatin1Char('@') + account.address;
}

MailboxRunner* RunnerSummaryMailbox::runner() const
{
    const MailboxSet::Watched* watched = m_set.find(m_key);
    return watched ? watched->runner.get() : nullptr;
}

bool RunnerSummaryMailbox::deleteUnderWay() const
{
    const MailboxRunner* r = runner();
    return r && r->deleteUnderWay();
}

void RunnerSummaryMailbox::holdChecks()
{
    // The flag lets two holds in a row reach the set once, and a resume without a hold not at all.
    if (!std::exchange(m_holding, true))
        m_set.holdChecks();
}

void RunnerSummaryMailbox::resumeChecks()
{
    if (std::exchange(m_holding, false))
        m_set.resumeChecks();
}

void RunnerSummaryMailbox::deleteMail(const Mail& mail, const std::function<void(const DeleteOutcome&)>& told)
{
    // Gone from the list, or in a check or delete of its own: nothing is asked.
    MailboxRunner* r = runner();
    // Here told runs before this method returns, so a caller must be ready for its answer during
    // the call.
    if (!r || !r->deleteMail(mail, told))
        told({DeleteOutcome::Result::Busy, {}});
}

QString RunnerSummaryMailbox::name() const
{
    const MailboxSet::Watched* watched = m_set.find(m_key);
    return watched ? watched->name : QString();
}
