/*
 * Orders two sort keys by number or by text, whichever of the two the column's index calls for.
 */
#include "summary/summaryrow.h"

#include "summary/summarykeys.h"

bool isNumericSummaryColumn(int column)
{
    return column == 0 || column == 3;
}

int compareSummaryRowKeys(const SummaryRowKey& a, const SummaryRowKey& b, int column)
{
    if (isNumericSummaryColumn(column))
        return a.number < b.number ? -1 : (b.number < a.number ? 1 : 0);
    return CompareByCodePoint(a.text, b.text);
}
