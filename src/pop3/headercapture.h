#pragma once

#include <QString>

// Takes a mail's "From:" and "Subject:" lines out of a TOP reply, line by
// line: case-sensitive at the line's start, at most two lines in all.
class THeaderCapture
{
public:
    void Reset();                   // before each mail
    void Take(const QString& line); // each data line of the reply

    int HeaderLineCount() const { return m_headerLineCount; }
    QString HeaderText() const { return m_headerText; } // taken lines, each + CR LF
    QString FromLine() const { return m_fromLine; }
    QString SubjectLine() const { return m_subjectLine; }
    QString FromPart() const { return m_fromLine.mid(5); }       // all after "From:"
    QString SubjectPart() const { return m_subjectLine.mid(8); } // all after "Subject:"

private:
    int m_headerLineCount = 1;
    QString m_headerText, m_fromLine, m_subjectLine;
};
