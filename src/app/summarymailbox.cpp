#include "app/summarymailbox.h"

#include "pop3/pop3client.h"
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
