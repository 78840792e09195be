#include "app/unseenmails.h"

void UnseenMails::add(const NewMailNotice::Mail& mail)
{
    if (m_first.size() < NewMailNotice::MaxListed)
        m_first << mail;
    ++m_count;
}

void UnseenMails::clear()
{
    m_first.clear();
    m_count = 0;
}

Notice UnseenMails::notice(bool mailerSet) const
{
    return NewMailNotice::Build(m_first, m_count, mailerSet);
}
