// UnseenMails: the mails the notices have told since the summary was last opened.
#pragma once

#include "app/newmailnotice.h"

#include <QHash>
#include <QList>
#include <QString>

// The mails the desktop notices have told since the user last opened the
// summary. A notice replaces the one before it, so each tells all of these,
// not only its own check's: the first few by sender and subject, the rest
// by their count. Only the first few of each mailbox are kept, so the
// memory stays bounded however many come, and one mailbox's may go alone.
// A mailbox is known by its key, not by the name it is shown by: two
// mailboxes the user gave the same name keep their mails apart.
class UnseenMails
{
public:
    // The key of the login window's mailbox; another's is its
    // AnnouncedStore::mailboxKey, never empty.
    static QString watchKey() { return {}; }

    void add(const NewMailNotice::Mail& mail, const QString& mailboxKey);
    void clear();
    // Forgets the mails of one mailbox, those of the others stay.
    void clear(const QString& mailboxKey);
    qint64 count() const { return m_count; }
    // The notice that tells them all.
    Notice notice(bool mailerSet) const;

private:
    QList<NewMailNotice::Mail> m_first; // at most NewMailNotice::MaxListed of each mailbox
    QList<QString> m_firstKeys;         // the mailbox of each of m_first
    QHash<QString, qint64> m_counts;    // by mailbox key
    qint64 m_count = 0;
};
