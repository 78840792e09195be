#include "app/newmailnotice.h"

#include "app/popuptext.h"
#include "platform/textcut.h"

#include <QCoreApplication>
#include <QStringList>
#include <climits>

namespace NewMailNotice {

namespace {
QString tr(const char* text)
{
    return QCoreApplication::translate("NewMailNotice", text);
}

// A value cut to its length, ending in an ellipsis when cut.
QString cut(const QString& text, int length)
{
    if (text.size() <= length)
        return text;
    return leftWhole(text, length - 1) + QChar(0x2026);
}

// The header values as a line of the notice: without the blanks the header
// lines carry after their colons, named when empty, and no longer than a few
// of the notice's lines.
QString fromOf(const Mail& mail)
{
    const QString from = mail.from.simplified();
    return from.isEmpty() ? tr("(no sender)") : cut(from, MaxSenderLength);
}

QString subjectOf(const Mail& mail)
{
    const QString subject = mail.subject.simplified();
    return subject.isEmpty() ? tr("(no subject)") : cut(subject, MaxSubjectLength);
}

QString toOf(const Mail& mail)
{
    return PopUpText::ToLine(cut(mail.mailbox.simplified(), MaxSenderLength));
}

QString line(const Mail& mail)
{
    const QString text = fromOf(mail) + QStringLiteral(": ") + subjectOf(mail);
    return mail.mailbox.isEmpty() ? text : text + QStringLiteral(" (") + toOf(mail) + QLatin1Char(')');
}
} // namespace

Notice Build(const QList<Mail>& mails, bool mailerSet)
{
    return Build(mails, mails.size(), mailerSet);
}

Notice Build(const QList<Mail>& first, qint64 count, bool mailerSet)
{
    Notice notice;
    if (count == 1 && !first.isEmpty()) {
        const Mail& mail = first.first();
        notice.summary = tr("New mail from %1").arg(fromOf(mail));
        notice.body = subjectOf(mail);
        if (!mail.mailbox.isEmpty())
            notice.body += QLatin1Char('\n') + toOf(mail);
    } else {
        // Spelled out, so that lupdate sees the plural forms.
        const int shownCount = count < INT_MAX ? int(count) : INT_MAX;
        notice.summary = QCoreApplication::translate("NewMailNotice", "%n new mails", nullptr, shownCount);
        QStringList lines;
        for (const Mail& mail : first.mid(0, MaxListed))
            lines << line(mail);
        const qint64 more = count - lines.size();
        const int moreCount = more < INT_MAX ? int(more) : INT_MAX;
        if (more > 0)
            lines << QCoreApplication::translate("NewMailNotice", "and %n more", nullptr, moreCount);
        notice.body = lines.join(QLatin1Char('\n'));
    }
    notice.actions << qMakePair(ShowSummaryAction, tr("Show summary"));
    notice.defaultAction = ShowSummaryAction;
    if (mailerSet)
        notice.actions << qMakePair(OpenMailerAction, tr("Open mail program"));
    return notice;
}

} // namespace NewMailNotice
