#include "app/announcedmails.h"

std::optional<QStringList> TAnnouncedMails::IdsOf(const QList<QPair<int, QString>>& entries, int count)
{
    // Fewer entries than mails cannot name them all (and a count that a
    // lying STAT inflated is never given room here).
    if (count < 0 || entries.size() < count)
        return std::nullopt;
    QStringList ids(count);
    QSet<QString> seen;
    seen.reserve(qMin<qsizetype>(entries.size(), count));
    int named = 0;
    for (const auto& [number, uidl] : entries) {
        if (number < 1 || number > count || uidl.isEmpty())
            continue;
        QString& slot = ids[number - 1];
        if (!slot.isEmpty() || seen.contains(uidl))
            return std::nullopt; // one mail twice, or one id for two mails
        slot = uidl;
        seen.insert(uidl);
        ++named;
    }
    if (named != count)
        return std::nullopt;
    return ids;
}

QList<TNewMail> TAnnouncedMails::Follow(const QStringList& ids)
{
    const QSet<QString> present(ids.begin(), ids.end());
    for (auto it = m_announced.begin(); it != m_announced.end();) {
        if (present.contains(*it))
            ++it;
        else
            it = m_announced.erase(it);
    }
    QList<TNewMail> fresh;
    for (int i = 0; i < ids.size(); ++i)
        if (!m_announced.contains(ids[i]))
            fresh.append({i + 1, ids[i]});
    return fresh;
}
