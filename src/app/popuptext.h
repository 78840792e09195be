#pragma once

#include <QString>

// The text of a new mail's box: the count text, an empty line, the
// announcement, then each taken header line decoded for reading, each on a
// line of its own. A text over 253 characters shows its first 251 and "....".
class PopUpText
{
public:
    static constexpr int MaxText = 253;
    static constexpr int KeptOfLongText = 251;

    // headerText: the taken wire lines, each followed by CR LF.
    static QString Build(const QString& countText, const QString& headerText);
    static QString Shorten(const QString& text);
};
