/*
 * Ids read but not yet announced wait in m_read and move to m_marks once announced. Single marks
 * enter through insert(), which keeps m_marks sorted by number, without duplicates and at most
 * Kept long. relocate() and deleted() change the numbering, so both empty m_read, whose numbers
 * may no longer hold.
 */
#include "watch/countmarks.h"

#include <algorithm>

QList<int> CountMarks::unknownUpTo(int last) const
{
    QList<int> numbers;
    // With last 10 and Kept 4 this tries 10, 9, 8 and 7; with last 2 it stops at 1.
    for (int number = last; number >= 1 && number > last - Kept; --number) {
        const auto known = [number](const Mark& mark) { return mark.number == number; };
        if (std::none_of(m_marks.cbegin(), m_marks.cend(), known) &&
            std::none_of(m_read.cbegin(), m_read.cend(), known))
            numbers.append(number);
    }
    return numbers;
}

void CountMarks::noteRead(int number, const QString& uidl, bool announced)
{
    if (announced) {
        insert({number, uidl});
        return;
    }
    m_read.removeIf([number](const Mark& mark) { return mark.number == number; });
    m_read.append({number, uidl});
}

void CountMarks::noteAnnounced(int number)
{
    const auto read = std::find_if(m_read.cbegin(), m_read.cend(),
                                   [number](const Mark& mark) { return mark.number == number; });
    if (read == m_read.cend())
        return;
    // Copied first, as the erase invalidates the iterator.
    const Mark mark = *read;
    m_read.erase(read);
    insert(mark);
}

void CountMarks::insert(const Mark& mark)
{
    m_marks.removeIf([&mark](const Mark& kept) { return kept.number == mark.number; });
    const auto after = std::find_if(m_marks.begin(), m_marks.end(),
                                    [&mark](const Mark& kept) { return kept.number > mark.number; });
    m_marks.insert(after, mark);
    // The lowest numbers go, which may be the mark just inserted.
    if (m_marks.size() > Kept)
        m_marks.remove(0, m_marks.size() - Kept);
}

// Marks 5, 6, 7 found at 4, 0, 5 become 4 and 5, and 5 is returned.
int CountMarks::relocate(const QList<int>& newNumbers, int count)
{
    m_read.clear();
    QList<Mark> left;
    for (qsizetype i = 0; i < m_marks.size() && i < newNumbers.size(); ++i) {
        const int number = newNumbers[i];
        // Mails keep their order and only go below: a mark found before one
        // it followed, or higher up than it stood, says the listing is not
        // the mailbox it was; the count must not go on after it, past mails
        // that came meanwhile.
        if (number < 1 || number > count || number > m_marks[i].number ||
            (!left.isEmpty() && number <= left.last().number))
            continue;
        left.append({number, m_marks[i].uidl});
    }
    m_marks = left;
    return m_marks.isEmpty() ? 0 : m_marks.last().number;
}

void CountMarks::deleted(int number)
{
    m_read.clear();
    // Removed before the others move down: with 5 deleted, a mark at 6 becomes 5 and must stay.
    m_marks.removeIf([number](const Mark& mark) { return mark.number == number; });
    for (Mark& mark : m_marks)
        if (mark.number > number)
            --mark.number;
}
