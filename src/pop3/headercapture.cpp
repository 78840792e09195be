#include "pop3/headercapture.h"

void THeaderCapture::Reset()
{
    m_headerText.clear();
    m_fromLine.clear();
    m_subjectLine.clear();
    m_headerLineCount = 1;
}

void THeaderCapture::Take(const QString& line)
{
    if (m_headerLineCount > 2)
        return;
    QString* taken = nullptr;
    if (line.startsWith(QLatin1String("From:")))
        taken = &m_fromLine;
    else if (line.startsWith(QLatin1String("Subject:")))
        taken = &m_subjectLine;
    else
        return;
    *taken = line;
    ++m_headerLineCount;
    m_headerText += line + QLatin1String("\r\n");
}
