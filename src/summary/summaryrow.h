// SummaryRow: one mail of the summary list, as compact as the list can keep it.
#pragma once

#include "watch/mail.h"

#include <QString>
#include <QtGlobal>

// One row of the summary list: the mail (its identity, sender, subject and
// size; no header lines), the mailbox it is of, and its caption. The list
// keeps one of these per mail whether the window shows or not, so it holds
// nothing a shown cell can work out again.
struct SummaryRow
{
    Mail mail;           // mail.number is the caption read as a number, or 0
    QString caption;     // the number as given, only where it is not mail.number's decimal text
    quint64 serial = 0;  // tells the row apart from every other row ever made
    quint16 mailbox = 0; // the window's mailbox the mail is of
    bool ownCaption = false;

    // A row with the caption number: the mail's number as decimal text unless it says otherwise.
    static SummaryRow of(const Mail& mail, const QString& number);
    // The number as the row shows it, before its control characters are made visible.
    QString number() const { return ownCaption ? caption : QString::number(mail.number); }
    // Gives the row another number.
    void renumber(int number);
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
// The key of "No.", "From", "Subject" or "Size"; mailboxName is the key of "Mailbox".
SummaryRowKey summaryRowKey(const SummaryRow& row, int column, const QString& mailboxName = {});
// Negative, 0 or positive as a's key is smaller, equal or greater.
int compareSummaryRowKeys(const SummaryRowKey& a, const SummaryRowKey& b, int column);
