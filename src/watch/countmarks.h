// CountMarks: the ids of the last few mails a big mailbox announced by the count.
#pragma once

#include <QList>
#include <QString>

// A mailbox of more mails than a pass takes is told by the count, without
// its listing: the mails up to a number were announced, those after it are
// new. Where the server gives ids, the ids of the last few mails announced
// (each with its number when it was read) say whether that number still
// holds: a mail that goes below them moves them down, and only then is the
// listing read, to find them again, not to keep it. The marks run in the
// order of their numbers, the latest last.
class CountMarks
{
public:
    // Marks kept; as many of the last mails read in a session are asked.
    static constexpr int Kept = 4;

    struct Mark
    {
        int number = 0;
        QString uidl;
    };

    bool isEmpty() const { return m_marks.isEmpty(); }
    void clear()
    {
        m_marks.clear();
        m_read.clear();
    }
    // Whether the latest mark is the last mail announced: only then does it
    // tell where the count goes on.
    bool marks(int lastAnnounced) const
    {
        return !m_marks.isEmpty() && m_marks.last().number == lastAnnounced;
    }
    const Mark& latest() const { return m_marks.last(); }
    const QList<Mark>& all() const { return m_marks; }

    // Of the mails up to last (the last one a session read), the numbers of
    // the last Kept whose ids are not known yet, the latest first.
    QList<int> unknownUpTo(int last) const;
    // The id of mail number as a session read it: a mark at once when the
    // mail was announced before, else once it is (noteAnnounced).
    void noteRead(int number, const QString& uidl, bool announced);
    void noteAnnounced(int number);

    // The marks where a listing found them (newNumbers[i] for all()[i], 0 for
    // one it does not hold), of a mailbox of count mails: those gone, and
    // those found higher up than they stood, are dropped. The number of the
    // latest left, 0 when none is.
    int relocate(const QList<int>& newNumbers, int count);
    // Mail number was deleted by the program: the marks above it move down.
    void deleted(int number);

private:
    void insert(const Mark& mark);

    QList<Mark> m_marks;
    QList<Mark> m_read; // read, not announced yet
};
