// NewMailNotice: the one desktop notice of a pass's new mails.
#pragma once

#include "platform/desktopnotifier.h"

#include <QList>
#include <QString>

// The one desktop notice for the new mails of a pass: one mail gives its
// sender and subject; several give their count and the first few senders
// and subjects. Actions: the summary window, and the mail program when one
// is set; a click on the notice itself opens the summary. A sender or
// subject longer than a few lines of a notice is cut, ending in "...". With
// several mailboxes watched, each mail's line names its mailbox ("To: ...").
namespace NewMailNotice {

inline constexpr int MaxListed = 3;
inline constexpr int MaxSenderLength = 80;
inline constexpr int MaxSubjectLength = 160;
inline const QString ShowSummaryAction = QStringLiteral("summary");
inline const QString OpenMailerAction = QStringLiteral("mailer");

struct Mail
{
    QString from;
    QString subject;
    QString mailbox = {}; // its name, with several mailboxes watched; else empty
};

Notice Build(const QList<Mail>& mails, bool mailerSet);
// The notice of count mails, of which the first ones are given (at least
// MaxListed of them, where there are that many).
Notice Build(const QList<Mail>& first, qint64 count, bool mailerSet);

} // namespace NewMailNotice
