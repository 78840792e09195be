// SummaryRow: one row of the summary list, its cells and its mail's own texts.
#pragma once

#include "watch/mail.h"

#include <QString>

class QTreeWidgetItem;

// One row of the summary list: the cells it shows and, beside them, the
// mail's own identity and texts, which the shown cells have cleaned of
// control characters.
struct SummaryRow
{
    QString number;     // the caption: the mail's number on the server when it was listed
    Mail mail;          // its identity (mail.number is the caption read as a number, or 0) and header
    quint64 serial = 0; // tells the row apart from every other row ever made
};

// A new list row for the mail; the size cell in the default locale's form.
QTreeWidgetItem* MakeSummaryRow(const SummaryRow& row);
SummaryRow SummaryRowOf(const QTreeWidgetItem* item);
// Gives the row another number, in its cell and its own text.
void SetSummaryRowNumber(QTreeWidgetItem* item, const QString& number);

// A row's key for one column: a number for "No." and "Size", a text for
// "From" and "Subject", nothing (all equal) for any other column.
struct SummaryRowKey
{
    long double number = 0;
    QString text;
};
SummaryRowKey summaryRowKey(const QTreeWidgetItem* item, int column);
// Negative, 0 or positive as a's key is smaller, equal or greater.
int compareSummaryRowKeys(const SummaryRowKey& a, const SummaryRowKey& b, int column);
