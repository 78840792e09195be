#include "watch/announcedmails.h"

#include "watch/announcedstore.h"

#include <algorithm>

std::optional<QStringList> AnnouncedMails::IdsOf(const QList<QPair<int, QString>>& entries, int count)
{
    // Fewer entries than mails cannot name them all (and a count that a
    // lying STAT inflated is never given room here).
    if (count < 0 || entries.size() < count)
        return std::nullopt;
    QList<QPair<int, QString>> named;
    named.reserve(entries.size());
    for (const auto& entry : entries)
        if (entry.first >= 1 && !entry.second.isEmpty())
            named.append(entry);
    std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // More ids than mails: those beyond the count are left out. In a
    // session that has deleted mails the numbers have gaps, and the mails
    // take the numbers 1.. in this order once it ends.
    if (named.size() > count) {
        qsizetype within = 0;
        while (within < named.size() && named[within].first <= count)
            ++within;
        named.resize(within);
    }
    if (named.size() != count)
        return std::nullopt;
    QStringList ids;
    ids.reserve(count);
    QSet<QString> seen;
    seen.reserve(count);
    for (qsizetype i = 0; i < named.size(); ++i) {
        // One mail twice, or one id for two mails.
        if ((i > 0 && named[i].first == named[i - 1].first) || seen.contains(named[i].second))
            return std::nullopt;
        seen.insert(named[i].second);
        ids.append(named[i].second);
    }
    return ids;
}

QList<Mail> AnnouncedMails::Follow(const QStringList& ids)
{
    const QSet<QString> present(ids.begin(), ids.end());
    for (auto it = m_announced.begin(); it != m_announced.end();) {
        if (present.contains(*it)) {
            ++it;
        } else {
            m_gone.append(*it);
            it = m_announced.erase(it);
        }
    }
    // A gone mail the server shows again was announced already.
    for (qsizetype i = m_gone.size() - 1; i >= 0; --i) {
        if (present.contains(m_gone[i])) {
            m_announced.insert(m_gone[i]);
            m_gone.removeAt(i);
        }
    }
    if (m_gone.size() > AnnouncedStore::MaxGone)
        m_gone.remove(0, m_gone.size() - AnnouncedStore::MaxGone);
    QList<Mail> fresh;
    for (int i = 0; i < ids.size(); ++i)
        if (!m_announced.contains(ids[i]))
            fresh.append(Mail::at(i + 1, ids[i]));
    return fresh;
}

void AnnouncedMails::Restore(const QStringList& announced, const QStringList& gone,
                             const QStringList& digests)
{
    m_announced = QSet<QString>(announced.begin(), announced.end());
    m_gone = gone.mid(qMax<qsizetype>(0, gone.size() - AnnouncedStore::MaxGone));
    m_digests = digests.mid(qMax<qsizetype>(0, digests.size() - AnnouncedStore::MaxDigests));
    m_digestSet = QSet<QString>(m_digests.begin(), m_digests.end());
}

void AnnouncedMails::AddDigest(const QByteArray& digest, qsizetype keep)
{
    const QString hex = QString::fromLatin1(digest.toHex());
    if (m_digestSet.contains(hex))
        m_digests.removeAll(hex);
    m_digests.append(hex);
    m_digestSet.insert(hex);
    keep = qBound<qsizetype>(1, keep, AnnouncedStore::MaxDigests);
    while (m_digests.size() > keep)
        m_digestSet.remove(m_digests.takeFirst());
}

bool AnnouncedMails::ContainsDigest(const QByteArray& digest) const
{
    return m_digestSet.contains(QString::fromLatin1(digest.toHex()));
}

QStringList AnnouncedMails::Announced() const
{
    QStringList ids(m_announced.begin(), m_announced.end());
    ids.sort(); // the file stays the same while the set does
    return ids;
}
