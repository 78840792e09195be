#include "summary/summaryrow.h"

#include "summary/summarykeys.h"

#include <QLocale>

SummaryRow SummaryRow::of(const Mail& mail, const QString& number)
{
    SummaryRow row;
    row.mail = mail;
    row.mail.headerText = QString(); // the pop-up's text; the list keeps none
    row.mail.number = number.trimmed().toInt();
    row.ownCaption = number != QString::number(row.mail.number);
    if (row.ownCaption)
        row.caption = number;
    return row;
}

void SummaryRow::renumber(int number)
{
    mail.number = number;
    caption = QString();
    ownCaption = false;
}

bool isNumericSummaryColumn(int column)
{
    return column == 0 || column == 3;
}

SummaryRowKey summaryRowKey(const SummaryRow& row, int column, const QString& mailboxName)
{
    SummaryRowKey key;
    switch (column) {
    case 0:
        // A decimal caption's key is its number times 100, exactly (an int
        // times 100 stays far inside the key's 40 bits).
        if (row.ownCaption) {
            // The user's decimal separator; QLocale() follows QLocale::setDefault(),
            // which is the system's locale unless the program changes it.
            key.number = NumericSortKey(row.caption, QLocale());
        } else {
            key.number = static_cast<long double>(row.mail.number) * 100;
        }
        break;
    case 1:
        key.text = row.mail.from;
        break;
    case 2:
        key.text = row.mail.subject;
        break;
    case 3:
        // The size cell's number times 100: its hundredths of a Kb.
        key.number = static_cast<long double>(SizeHundredths(row.mail.octets));
        break;
    case 4:
        key.text = mailboxName;
        break;
    default:
        break;
    }
    return key;
}

int compareSummaryRowKeys(const SummaryRowKey& a, const SummaryRowKey& b, int column)
{
    if (isNumericSummaryColumn(column))
        return a.number < b.number ? -1 : (b.number < a.number ? 1 : 0);
    return CompareByCodePoint(a.text, b.text);
}
