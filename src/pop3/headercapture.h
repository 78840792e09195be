// HeaderCapture: the "From:" and "Subject:" fields taken out of a TOP reply.
#pragma once

#include <QString>

// Takes a mail's "From:" and "Subject:" fields out of a TOP reply, line by
// line: case-sensitive at the line's start, at most two fields in all.
//
// A line that begins with a blank or a tab continues the field above it
// (a folded line): when that field was taken, the line is joined to it
// without the line break between them, so each taken field is held unfolded.
// A field grows to at most MaxFieldLength characters; a continuation line
// that would take it further is dropped whole, with every later one of the
// same field, so an encoded word is never cut in two.
class HeaderCapture
{
public:
    static constexpr int MaxFieldLength = 998; // the longest line a mail may hold

    void Reset();                   // before each mail
    void Take(const QString& line); // each data line of the reply

    int HeaderLineCount() const { return m_headerLineCount; }
    QString HeaderText() const { return m_headerText; } // taken fields, unfolded, each + CR LF
    QString FromLine() const { return m_fromLine; }
    QString SubjectLine() const { return m_subjectLine; }
    QString FromPart() const { return m_fromLine.mid(5); }       // all after "From:"
    QString SubjectPart() const { return m_subjectLine.mid(8); } // all after "Subject:"

private:
    enum class Field : unsigned char
    {
        None, // the line above was not taken
        From,
        Subject,
    };

    void Continue(const QString& line);

    int m_headerLineCount = 1;
    Field m_above = Field::None;
    bool m_aboveFull = false; // a continuation of the field above was dropped
    QString m_headerText, m_fromLine, m_subjectLine;
};
