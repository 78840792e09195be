#include "app/popuptext.h"

#include "pop3/headertext.h"

#include <QStringList>

QString PopUpText::Build(const QString& countText, const QString& headerText, const QString& mailbox)
{
    const QLatin1StringView crlf{"\r\n"};
    QString text = countText + crlf + crlf + tr("A new mail has arrived...") + crlf;
    if (!mailbox.isEmpty())
        text += VisibleText(ToLine(mailbox)) + crlf;
    // Wire lines never hold CR or LF (the reader ends a line there), so the
    // separators are exactly the ones the capture added.
    const QStringList lines = headerText.split(crlf, Qt::SkipEmptyParts);
    for (const QString& line : lines)
        text += VisibleText(DecodeHeaderText(line)) + crlf;
    // Counted in characters of the decoded text; never cut inside one.
    return ShortenForBox(text);
}

QString PopUpText::Question(qint64 count, const QString& mailboxes)
{
    const QLatin1StringView crlf{"\r\n"};
    QString text = QCoreApplication::translate("TStart", "There are [ ") + QString::number(count) +
                   QCoreApplication::translate("TStart", " ] mails waiting for POP UP ") + crlf;
    if (!mailboxes.isEmpty())
        text += VisibleText(ToLine(mailboxes)) + crlf;
    return text + QCoreApplication::translate("TStart", " Do you want all mails to pop up ?");
}
