// The summary list's size cell and sort keys.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringView>

// The size cell and the sort keys of the summary list, kept apart from the
// window so that their rounding and ordering rules can be checked on their own.

// octets / 1024 with exactly two decimals and the locale's decimal separator,
// halves away from zero, then " Kb": 5000 gives "4.88 Kb". Worked in integers,
// because binary doubles would round some halves the wrong way.
QString SizeText(qint64 octets, const QLocale& locale);
// The number SizeText shows, in hundredths: 5000 octets give 488.
qint64 SizeHundredths(qint64 octets);

// Orders texts by Unicode code point, case significant; a text that begins
// the other is the smaller. Negative, 0 or positive.
int CompareByCodePoint(QStringView a, QStringView b);

// A numeric sort key: text read as a decimal number with the locale's decimal
// separator, times 100, rounded to a binary value with a 40-bit significand
// (ties away from zero). For every number and size text the list shows this
// is their exact numeric order. Text that is no number gives 0, so that the
// order stays total.
long double NumericSortKey(QStringView text, const QLocale& locale);
