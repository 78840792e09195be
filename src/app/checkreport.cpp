/*
 * Builds the texts about a mail check by joining a translated opening, a reason or user ID, and
 * optional further words. Most of them pass through Fit last, which holds them to the length of
 * their box or tooltip. LoginFailedBox skips that step and returns its text at full length.
 */
#include "app/checkreport.h"

#include "platform/textcut.h"

#include <algorithm>

namespace {
const QLatin1StringView Ellipsis{"..."};
}

QString CheckReport::Fit(const QString& text, int max)
{
    if (text.size() <= max)
        return text;
    return leftWhole(text, max - int(Ellipsis.size())) + Ellipsis;
}

QString CheckReport::NothingNew(const QString& userId, int msgCount, const QString& hintPrefix,
                                const QString& hintSuffix)
{
    const QString head = tr("No new mails for : ");
    QString oldLine;
    if (msgCount > 0)
        oldLine =
            QLatin1String("\r\n") + hintPrefix + QString::number(msgCount) + tr(" ] Old") + hintSuffix.mid(2);
    // Room left for the user ID once the fixed parts are counted. Untranslated and without old
    // mails that is 100 - 19 - 3 = 78 characters. Long translations can make it negative; the ID
    // is then dropped and Fit shortens the rest.
    const int room = MaxBoxText - int(head.size()) - int(Ellipsis.size()) - int(oldLine.size());
    // The line ends in "..." already, so a shortened user ID needs no mark of
    // its own: the dots then also say that it goes on.
    const QString shownId = userId.size() <= room ? userId : leftWhole(userId, std::max(room, 0));
    return Fit(head + shownId + Ellipsis + oldLine, MaxBoxText);
}

namespace {
QString withServerWords(const QString& text, const QString& serverWords)
{
    // The server's words go last, so Fit cuts them before the reason.
    return serverWords.isEmpty() ? text : text + QLatin1String("\r\n") + serverWords;
}
} // namespace

QString CheckReport::FailedBox(const QString& reason, const QString& serverWords)
{
    return Fit(withServerWords(tr(FailedPrefix) + reason, serverWords), MaxBoxText);
}

QString CheckReport::FailedHint(const QString& reason)
{
    return Fit(tr(FailedPrefix) + reason, MaxHint);
}

QString CheckReport::PassFailedBox(const QString& reason, const QString& serverWords)
{
    return Fit(withServerWords(tr(PassFailedPrefix) + reason, serverWords), MaxBoxText);
}

QString CheckReport::LoginFailedBox(const QString& reason, const QString& serverWords)
{
    return tr("Login failed : ") + reason +
           (serverWords.isEmpty() ? QString() : QLatin1String("\r\n") + serverWords);
}

QString CheckReport::PassFailedHint(const QString& reason)
{
    return Fit(tr(PassFailedPrefix) + reason, MaxHint);
}
