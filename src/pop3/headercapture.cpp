/*
 * Picks two fields out of a mail's header lines as they come in. Take files a new field and notes
 * it in m_above; Continue uses that note to join folded lines to the field and to the tail of the
 * header text. Reset has to run between mails, or the texts and the count of the last mail would
 * carry over.
 */
#include "pop3/headercapture.h"

namespace {
const QLatin1StringView kLineEnd{"\r\n"};

bool isContinuation(const QString& line)
{
    return !line.isEmpty() && (line.front() == QLatin1Char(' ') || line.front() == QLatin1Char('\t'));
}
} // namespace

void HeaderCapture::Reset()
{
    m_headerText.clear();
    m_fromLine.clear();
    m_subjectLine.clear();
    m_headerLineCount = 1;
    m_above = Field::None;
    m_aboveFull = false;
}

void HeaderCapture::Take(const QString& line)
{
    if (isContinuation(line)) {
        Continue(line);
        return;
    }
    m_above = Field::None;
    m_aboveFull = false;
    // The count starts at 1, so 3 means two fields are held, even two of the same name.
    if (m_headerLineCount > 2)
        return;
    if (line.startsWith(QLatin1String("From:"))) {
        m_fromLine = line.left(MaxFieldLength);
        m_above = Field::From;
    } else if (line.startsWith(QLatin1String("Subject:"))) {
        m_subjectLine = line.left(MaxFieldLength);
        m_above = Field::Subject;
    } else {
        return;
    }
    ++m_headerLineCount;
    m_headerText += line.left(MaxFieldLength) + kLineEnd;
}

void HeaderCapture::Continue(const QString& line)
{
    if (m_above == Field::None || m_aboveFull)
        return;
    QString& field = m_above == Field::From ? m_fromLine : m_subjectLine;
    if (field.size() + line.size() > MaxFieldLength) {
        m_aboveFull = true;
        return;
    }
    field += line;
    // The field above is the last one taken: its text ends the header text.
    m_headerText.chop(kLineEnd.size());
    m_headerText += line + kLineEnd;
}
