// NewMailNotice: the one desktop notice of a pass's new mails.
#pragma once

#include "platform/desktopnotifier.h"

#include <QList>
#include <QString>

// The one desktop notice for the new mails of a pass: one mail gives its
// sender and subject; several give their count and the first few senders
// and subjects. Actions: the summary window, and the mail program when one
// is set.
namespace NewMailNotice {

inline constexpr int MaxListed = 3;
inline const QString ShowSummaryAction = QStringLiteral("summary");
inline const QString OpenMailerAction = QStringLiteral("mailer");

struct Mail
{
    QString from;
    QString subject;
};

Notice Build(const QList<Mail>& mails, bool mailerSet);

} // namespace NewMailNotice
