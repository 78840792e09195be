// leftWhole: a text cut to a length without splitting a character.
#pragma once

#include <QString>

// The first count UTF-16 units of text, one fewer when the cut would split a
// surrogate pair: every shortened text the program shows or passes on is cut
// here, so none ends in half a character.
QString leftWhole(const QString& text, qsizetype count);
