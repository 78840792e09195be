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
    // Servers list their mails in order; only a listing out of order is sorted.
    const auto byNumber = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (!std::is_sorted(named.cbegin(), named.cend(), byNumber))
        std::sort(named.begin(), named.end(), byNumber);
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
    fresh.reserve(qMax<qsizetype>(0, ids.size() - m_announced.size()));
    for (int i = 0; i < ids.size(); ++i)
        if (!m_announced.contains(ids[i]))
            fresh.append(Mail::at(i + 1, ids[i]));
    return fresh;
}

std::optional<AnnouncedMails::Digest> AnnouncedMails::DigestOf(const QByteArray& raw)
{
    Digest digest{};
    if (raw.size() != qsizetype(digest.size()))
        return std::nullopt;
    std::memcpy(digest.data(), raw.constData(), digest.size());
    return digest;
}

std::optional<AnnouncedMails::Digest> AnnouncedMails::DigestOfHex(const QString& hex)
{
    if (hex.size() != 2 * qsizetype(Digest().size()))
        return std::nullopt;
    for (const QChar c : hex)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return std::nullopt;
    return DigestOf(QByteArray::fromHex(hex.toLatin1()));
}

void AnnouncedMails::Restore(const QStringList& announced, const QStringList& gone,
                             const QStringList& digests)
{
    m_announced = QSet<QString>(announced.begin(), announced.end());
    m_gone = gone.mid(qMax<qsizetype>(0, gone.size() - AnnouncedStore::MaxGone));
    m_digests.clear();
    m_digestSet.clear();
    ++m_digestChanges;
    const qsizetype first = qMax<qsizetype>(0, digests.size() - AnnouncedStore::MaxDigests);
    m_digests.reserve(digests.size() - first);
    for (qsizetype i = first; i < digests.size(); ++i) {
        // What is not a digest of ours can match no mail.
        const std::optional<Digest> digest = DigestOfHex(digests[i]);
        if (!digest || m_digestSet.contains(*digest))
            continue;
        m_digests.append(*digest);
        m_digestSet.insert(*digest);
    }
}

void AnnouncedMails::AddDigest(const QByteArray& raw, qsizetype keep)
{
    const std::optional<Digest> digest = DigestOf(raw);
    if (!digest)
        return;
    if (m_digestSet.contains(*digest))
        m_digests.removeOne(*digest);
    m_digests.append(*digest);
    m_digestSet.insert(*digest);
    ++m_digestChanges;
    keep = qBound<qsizetype>(1, keep, AnnouncedStore::MaxDigests);
    while (m_digests.size() > keep)
        m_digestSet.remove(m_digests.takeFirst());
}

bool AnnouncedMails::ContainsDigest(const QByteArray& raw) const
{
    const std::optional<Digest> digest = DigestOf(raw);
    return digest && m_digestSet.contains(*digest);
}

QStringList AnnouncedMails::Digests() const
{
    QStringList hex;
    hex.reserve(m_digests.size());
    for (const Digest& digest : m_digests)
        hex.append(QString::fromLatin1(QByteArray::fromRawData(digest.data(), digest.size()).toHex()));
    return hex;
}

QStringList AnnouncedMails::Announced() const
{
    QStringList ids(m_announced.begin(), m_announced.end());
    ids.sort(); // the file stays the same while the set does
    return ids;
}
