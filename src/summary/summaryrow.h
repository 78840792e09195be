// The summary list's rows as the window sees them: a row copied for a delete, and the sort keys.
#pragma once

#include "watch/mail.h"

#include <QString>
#include <QtGlobal>

// A row as a delete takes it: copied, so that it does not depend on the row
// surviving the waits of its POP3 exchange.
struct ListedMail
{
    Mail mail;      // without its header lines
    QString number; // the caption, before its control characters are made visible
    quint64 serial = 0;
    quint16 mailbox = 0;
};

// A row's key for one column: a number for "No." and "Size", a text for
// "From", "Subject" and "Mailbox", nothing (all equal) for any other column.
struct SummaryRowKey
{
    long double number = 0;
    QString text;
};
// Whether the column's keys are numbers.
bool isNumericSummaryColumn(int column);
// Negative, 0 or positive as a's key is smaller, equal or greater.
int compareSummaryRowKeys(const SummaryRowKey& a, const SummaryRowKey& b, int column);
