// PopUpText: the text of a new mail's box.
#pragma once

#include <QCoreApplication>
#include <QString>

// The text of a new mail's box: the count text, an empty line, the
// announcement, then each taken header line decoded for reading, each on a
// line of its own; shortened by the box's length rule (ShortenForBox). With
// several mailboxes watched, a line after the announcement names the
// mailbox the mail came to ("To: ann@pop.example.org").
class PopUpText
{
    Q_DECLARE_TR_FUNCTIONS(PopUpText)

public:
    // headerText: the taken wire lines, each followed by CR LF.
    // mailbox: its name; empty when only one is watched.
    static QString Build(const QString& countText, const QString& headerText, const QString& mailbox = {});
    // The question before several new mails pop up, for count of them (at
    // least two); mailboxes, when several are watched, names those they came
    // to on a line of its own ("To: ann@pop.example.org (2), Work (1)").
    static QString Question(qint64 count, const QString& mailboxes = {});
    // The line that names the mailbox, in boxes and notices.
    static QString ToLine(const QString& mailbox) { return tr("To: %1").arg(mailbox); }
};
