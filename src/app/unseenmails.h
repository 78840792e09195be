// UnseenMails: the mails the notices have told since the summary was last opened.
#pragma once

#include "app/newmailnotice.h"

#include <QList>

// The mails the desktop notices have told since the user last opened the
// summary. A notice replaces the one before it, so each tells all of these,
// not only its own check's: the first few by sender and subject, the rest
// by their count. Only those first few are kept, so the memory stays
// bounded however many come.
class UnseenMails
{
public:
    void add(const NewMailNotice::Mail& mail);
    void clear();
    qint64 count() const { return m_count; }
    // The notice that tells them all.
    Notice notice(bool mailerSet) const;

private:
    QList<NewMailNotice::Mail> m_first; // at most NewMailNotice::MaxListed
    qint64 m_count = 0;
};
