#include "app/unseenmails.h"

void UnseenMails::add(const NewMailNotice::Mail& mail)
{
    qint64& ofMailbox = m_counts[mail.mailbox];
    if (ofMailbox < NewMailNotice::MaxListed)
        m_first << mail;
    ++ofMailbox;
    ++m_count;
}

void UnseenMails::clear()
{
    m_first.clear();
    m_counts.clear();
    m_count = 0;
}

void UnseenMails::clear(const QString& mailbox)
{
    m_first.removeIf([&mailbox](const NewMailNotice::Mail& mail) { return mail.mailbox == mailbox; });
    m_count -= m_counts.take(mailbox);
}

Notice UnseenMails::notice(bool mailerSet) const
{
    return NewMailNotice::Build(m_first, m_count, mailerSet);
}
