// SingleBoxDialogs: never a second box with the text of one still open.
#pragma once

#include "platform/dialogs.h"

#include <QStringList>

// Passes everything on to the dialogs it wraps, but never opens a second box
// with the text of one still open: a failure that repeats while its first
// box waits for the user (each tick of a timer, say) adds no pile of boxes.
class SingleBoxDialogs : public IDialogs
{
public:
    explicit SingleBoxDialogs(IDialogs& dialogs) : m_dialogs(dialogs) {}

    void Message(const QString& text) override;
    bool Confirm(const QString& text) override { return m_dialogs.Confirm(text); }
    bool ConfirmRisk(const QString& text) override { return m_dialogs.ConfirmRisk(text); }
    std::optional<QString> OpenFile(const QString& initialPath, const QString& defaultSuffix) override
    {
        return m_dialogs.OpenFile(initialPath, defaultSuffix);
    }

    // The texts of the boxes open now, the oldest first.
    QStringList OpenTexts() const { return m_open; }

private:
    IDialogs& m_dialogs;
    QStringList m_open;
};
