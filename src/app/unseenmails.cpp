/*
 * Keeps the mails to tell in two lists matched by index, with exact counts beside them that go on
 * rising once a mailbox's listed share is full.
 */
#include "app/unseenmails.h"

void UnseenMails::add(const NewMailNotice::Mail& mail, const QString& mailboxKey)
{
    qint64& ofMailbox = m_counts[mailboxKey];
    if (ofMailbox < NewMailNotice::MaxListed) {
        m_first << mail;
        m_firstKeys << mailboxKey;
    }
    ++ofMailbox;
    ++m_count;
}

void UnseenMails::clear()
{
    m_first.clear();
    m_firstKeys.clear();
    m_counts.clear();
    m_count = 0;
}

void UnseenMails::clear(const QString& mailboxKey)
{
    // Runs backwards, so that removeAt shifts no entry still to be looked at.
    for (qsizetype i = m_first.size() - 1; i >= 0; --i) {
        if (m_firstKeys[i] == mailboxKey) {
            m_first.removeAt(i);
            m_firstKeys.removeAt(i);
        }
    }
    m_count -= m_counts.take(mailboxKey);
}

Notice UnseenMails::notice(bool mailerSet) const
{
    return NewMailNotice::Build(m_first, m_count, mailerSet);
}
