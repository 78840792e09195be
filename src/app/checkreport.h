// CheckReport: the texts that tell how a mail check went, in a box or in the tooltip.
#pragma once

#include <QCoreApplication>
#include <QString>

// The texts that tell the user how a mail check went, each within the room
// its window gives it: the "&Check Now" box holds 100 characters, the
// tooltip 63.
class CheckReport
{
    Q_DECLARE_TR_FUNCTIONS(CheckReport)

public:
    static constexpr int MaxBoxText = 100;
    static constexpr int MaxHint = 63;
    static constexpr const char* FailedPrefix = QT_TRANSLATE_NOOP("CheckReport", "Mail check failed : ");

    // "No new mails for : " + userId + "...", and with old mails a second line
    // " ] Old" line. A text over MaxBoxText is shortened in the user ID.
    static QString NothingNew(const QString& userId, int msgCount, const QString& hintPrefix,
                              const QString& hintSuffix);
    // "Mail check failed : " + reason, within MaxBoxText or MaxHint; the box
    // gives the server's own words a line of their own, as far as they fit.
    static QString FailedBox(const QString& reason, const QString& serverWords = {});
    static QString FailedHint(const QString& reason);
    // The check worked, but a new mail could not be read: "Could not read
    // new mail : " + reason.
    static constexpr const char* PassFailedPrefix =
        QT_TRANSLATE_NOOP("CheckReport", "Could not read new mail : ");
    static QString PassFailedBox(const QString& reason, const QString& serverWords = {});
    static QString PassFailedHint(const QString& reason);

    // A login that failed in words no report told: "Login failed : " +
    // reason, and the server's own words on a line of their own.
    static QString LoginFailedBox(const QString& reason, const QString& serverWords = {});

    // At most max characters: a longer text keeps what fits before "..."; it
    // is never cut inside a character.
    static QString Fit(const QString& text, int max);
};
