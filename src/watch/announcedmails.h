// AnnouncedMails: the mails this run has announced, by the servers' unique ids.
#pragma once

#include "watch/mail.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// The mails announced, by the servers' unique ids (UIDL), and the last few
// hundred of them that went from the server (a mail a server shows again is
// not new); for a server without ids, the digests of the announced mails'
// header blocks, the latest last. An AnnouncedStore keeps them between runs.
class AnnouncedMails
{
public:
    // The ids of mails 1..count, in their order, from the entries (number,
    // id) of one UIDL listing; nothing when the listing cannot be trusted: a
    // mail without an id, or two mails with one id. Entries beyond count are
    // left out, unless the session's deletions left gaps in the numbers.
    static std::optional<QStringList> IdsOf(const QList<QPair<int, QString>>& entries, int count);

    // Takes the mailbox's ids (of mails 1, 2, ...): ids announced earlier that
    // it no longer holds are forgotten. Returns the mails not announced yet,
    // in mailbox order, each with its number and id.
    QList<Mail> Follow(const QStringList& ids);

    void Add(const QString& uidl) { m_announced.insert(uidl); }
    bool Contains(const QString& uidl) const { return m_announced.contains(uidl) || m_gone.contains(uidl); }
    void Clear()
    {
        m_announced.clear();
        m_gone.clear();
        m_digests.clear();
        m_digestSet.clear();
    }
    // A mail of a server without ids, announced: its header digest is kept,
    // with at most keep of them (the oldest go first).
    void AddDigest(const QByteArray& digest, qsizetype keep);
    bool ContainsDigest(const QByteArray& digest) const;
    const QStringList& Digests() const { return m_digests; }
    qsizetype Size() const { return m_announced.size(); }

    // What an earlier run left: ids announced, and ids gone (the latest last).
    void Restore(const QStringList& announced, const QStringList& gone, const QStringList& digests = {});
    QStringList Announced() const;
    const QStringList& Gone() const { return m_gone; }

private:
    QSet<QString> m_announced;
    QStringList m_gone;    // at most AnnouncedStore::MaxGone, the latest last
    QStringList m_digests; // hex, the latest last
    QSet<QString> m_digestSet;
};
