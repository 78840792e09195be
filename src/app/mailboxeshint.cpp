#include "app/mailboxeshint.h"

#include "app/checkreport.h"

#include <QStringList>

QString MailboxesHint::countText(qint64 total)
{
    if (total == 0)
        return QCoreApplication::translate("TStart", "No mails waiting");
    if (total == 1)
        return QCoreApplication::translate("TStart", "There is [ ") + QString::number(total) +
               QCoreApplication::translate("TStart", " ] mail waiting for you");
    return QCoreApplication::translate("TStart", "There are [ ") + QString::number(total) +
           QCoreApplication::translate("TStart", " ] mails waiting for you");
}

QString MailboxesHint::build(const QList<Mailbox>& mailboxes, int maxLength)
{
    qint64 total = 0;
    int failing = 0;
    int withoutBox = 0;
    bool heldBack = false;
    for (const Mailbox& mailbox : mailboxes) {
        total += mailbox.count;
        // Each line tells one thing, as the tooltip of one mailbox does.
        if (mailbox.heldBack)
            heldBack = true;
        else if (!mailbox.failure.isEmpty())
            ++failing;
        else
            withoutBox += mailbox.withoutBox;
    }
    const auto withoutBoxText = [](int mails) {
        return QCoreApplication::translate("TStart", "; %n new without a box", nullptr, mails);
    };
    const QString first = countText(total);
    QStringList lines{first};
    for (const Mailbox& mailbox : mailboxes) {
        QString line;
        // Its count stays in the total.
        if (mailbox.heldBack)
            line = tr("%1: no network, no mail check").arg(mailbox.name);
        else if (!mailbox.failure.isEmpty())
            line = mailbox.name + QStringLiteral(": ") +
                   QCoreApplication::translate("CheckReport", CheckReport::FailedPrefix) + mailbox.failure;
        else if (!mailbox.checked)
            line = tr("%1: not checked yet").arg(mailbox.name);
        else
            line = tr("%1: %n waiting", nullptr, mailbox.count).arg(mailbox.name) +
                   (mailbox.withoutBox > 0 ? withoutBoxText(mailbox.withoutBox) : QString());
        lines << CheckReport::Fit(line, MaxLine);
    }
    const QString all = lines.join(QLatin1Char('\n'));
    if (all.size() <= maxLength)
        return all;
    // As many mailboxes as there is room for, and how many more there are.
    QString shown = first;
    qsizetype taken = 1;
    const qsizetype room = maxLength - MaxMoreLine;
    while (taken < lines.size() && shown.size() + 1 + lines[taken].size() <= room)
        shown += QLatin1Char('\n') + lines[taken++];
    if (taken > 1)
        return shown + QLatin1Char('\n') + tr("and %n more", nullptr, int(lines.size() - taken));
    // One line only: the total, and how many mailboxes could not be asked.
    // The mails without a box only where they fit whole: a failure comes first.
    QString text = first;
    if (failing > 0)
        text += tr("; %n failed", nullptr, failing);
    if (heldBack)
        text += tr("; no network");
    if (withoutBox > 0 && text.size() + withoutBoxText(withoutBox).size() <= maxLength)
        text += withoutBoxText(withoutBox);
    return CheckReport::Fit(text, maxLength);
}
