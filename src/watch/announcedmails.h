// AnnouncedMails: the mails this run has announced, by the servers' unique ids.
#pragma once

#include "watch/mail.h"

#include <QHashFunctions>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <cstring>
#include <optional>

// The mails announced, by the servers' unique ids (UIDL), and the last few
// hundred of them that went from the server (a mail a server shows again is
// not new); for a server without ids, the digests of the announced mails'
// header blocks, the latest last. An AnnouncedStore keeps them between runs.
class AnnouncedMails
{
public:
    // A header digest as kept in memory: its 32 bytes (SHA-256). The file
    // holds them as hex; tens of thousands of them cost a third of that here.
    using Digest = std::array<char, 32>;
    // The digest of raw bytes, or of 64 hex digits; nothing for anything else.
    static std::optional<Digest> DigestOf(const QByteArray& raw);
    static std::optional<Digest> DigestOfHex(const QString& hex);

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
        if (!m_digests.isEmpty())
            ++m_digestChanges;
        m_digests.clear();
        m_digestSet.clear();
    }
    // A mail of a server without ids, announced: its header digest is kept,
    // with at most keep of them (the oldest go first).
    void AddDigest(const QByteArray& digest, qsizetype keep);
    bool ContainsDigest(const QByteArray& digest) const;
    // The digests kept, in hex, the latest last (as the file holds them).
    QStringList Digests() const;
    qsizetype DigestCount() const { return m_digests.size(); }
    // Goes up with every change of the digests kept.
    quint64 DigestChanges() const { return m_digestChanges; }
    qsizetype Size() const { return m_announced.size(); }

    // What an earlier run left: ids announced, and ids gone (the latest last).
    void Restore(const QStringList& announced, const QStringList& gone, const QStringList& digests = {});
    QStringList Announced() const;
    const QStringList& Gone() const { return m_gone; }

private:
    QSet<QString> m_announced;
    QStringList m_gone;      // at most AnnouncedStore::MaxGone, the latest last
    QList<Digest> m_digests; // the latest last
    QSet<Digest> m_digestSet;
    quint64 m_digestChanges = 0;
};

inline size_t qHash(const AnnouncedMails::Digest& digest, size_t seed = 0) noexcept
{
    return qHashBits(digest.data(), digest.size(), seed);
}
