// PopUpText: the text of a new mail's box.
#pragma once

#include <QCoreApplication>
#include <QString>

// The text of a new mail's box: the count text, an empty line, the
// announcement, then each taken header line decoded for reading, each on a
// line of its own; shortened by the box's length rule (ShortenForBox).
class PopUpText
{
    Q_DECLARE_TR_FUNCTIONS(PopUpText)

public:
    // headerText: the taken wire lines, each followed by CR LF.
    static QString Build(const QString& countText, const QString& headerText);
};
