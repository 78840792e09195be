// LineReader: one line assembled from a byte stream, within a length bound.
#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

// Assembles one line from a byte stream as it arrives: a CR is dropped
// wherever it occurs, an LF ends the line and is not kept, and bytes after
// the line stay in the device. At most keep characters are kept: in Cut mode
// a longer line ends there (its rest is the next line), in Discard mode the
// rest of the line is read and dropped up to its LF, so an endless line
// never grows memory. A line of exactly keep characters is whole in both.
// With a length bound, a line that goes on beyond it is given up there:
// the reader ends, overlong and not complete, so that an endless line costs
// neither time nor memory.
class LineReader
{
public:
    enum class Overflow
    {
        Cut,
        Discard
    };

    LineReader(int keep, Overflow overflow, qint64 bound = -1);

    // Takes what the device holds of the line; true once the line has ended.
    bool takeFrom(QIODevice& device);
    bool isComplete() const { return m_complete; }
    // Whether the line was ended by force at keep characters (Cut mode).
    bool wasCut() const { return m_cut; }
    // Whether the line went on beyond the length bound and was given up.
    bool isOverlong() const { return m_overlong; }
    // The line so far, one character per byte.
    QString text() const { return QString::fromLatin1(m_text); }

private:
    int m_keep;
    Overflow m_overflow;
    qint64 m_bound;
    qint64 m_length = 0; // bytes of the line read so far, CRs included
    QByteArray m_text;
    bool m_complete = false;
    bool m_cut = false;
    bool m_overlong = false;
};
