#include "app/popuptext.h"

#include "pop3/headertext.h"

#include <QStringList>

namespace {
// UTF-16 units taken by the first points characters (code points) of text,
// and whether the text has more than that.
qsizetype unitsOfFirst(const QString& text, int points, bool* more)
{
    qsizetype units = 0;
    for (int taken = 0; taken < points && units < text.size(); ++taken) {
        const bool pair = text.at(units).isHighSurrogate() && units + 1 < text.size() &&
                          text.at(units + 1).isLowSurrogate();
        units += pair ? 2 : 1;
    }
    *more = units < text.size();
    return units;
}
} // namespace

QString PopUpText::Build(const QString& countText, const QString& headerText)
{
    const QLatin1StringView crlf{"\r\n"};
    QString text = countText + crlf + crlf + QLatin1String("A new mail has arrived...") + crlf;
    // Wire lines never hold CR or LF (the reader ends a line there), so the
    // separators are exactly the ones the capture added.
    const QStringList lines = headerText.split(crlf, Qt::SkipEmptyParts);
    for (const QString& line : lines)
        text += VisibleText(DecodeHeaderText(line)) + crlf;
    return Shorten(text);
}

QString PopUpText::Shorten(const QString& text)
{
    // Counted in characters of the decoded text; never cut inside one.
    bool more = false;
    unitsOfFirst(text, MaxText, &more);
    if (!more)
        return text;
    return text.left(unitsOfFirst(text, KeptOfLongText, &more)) + QLatin1String("....");
}
