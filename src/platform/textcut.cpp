/*
 * Shortens text by UTF-16 units; a surrogate pair cut at 1 gives empty text.
 */
#include "platform/textcut.h"

QString leftWhole(const QString& text, qsizetype count)
{
    if (count <= 0)
        return {};
    if (count >= text.size())
        return text;
    QString left = text.left(count);
    if (left.back().isHighSurrogate())
        left.chop(1);
    return left;
}
