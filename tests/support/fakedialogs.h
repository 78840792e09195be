// FakeDialogs: records every box and question, and answers from a script.
#pragma once

#include "platform/dialogs.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// Records every box and question and answers from a script.
class FakeDialogs : public IDialogs
{
public:
    struct Shown
    {
        enum Kind
        {
            Message,
            Confirm,
            ConfirmRisk,
            OpenFile
        } kind;
        QString text;
    };

    void Message(const QString& text) override
    {
        shown.append({Shown::Message, text});
        messages.append(text);
        if (onShow)
            onShow(text);
    }

    bool Confirm(const QString& text) override
    {
        shown.append({Shown::Confirm, text});
        questions.append(text);
        if (onShow)
            onShow(text);
        return confirmAnswers.isEmpty() ? defaultAnswer : confirmAnswers.takeFirst();
    }

    // Answers as a user who only presses Enter would, unless told otherwise.
    bool ConfirmRisk(const QString& text) override
    {
        shown.append({Shown::ConfirmRisk, text});
        riskQuestions.append(text);
        if (onShow)
            onShow(text);
        return riskAnswers.isEmpty() ? false : riskAnswers.takeFirst();
    }

    std::optional<QString> OpenFile(const QString& initialPath, const QString& defaultSuffix) override
    {
        shown.append({Shown::OpenFile, initialPath});
        openFileStarts.append(initialPath);
        lastSuffix = defaultSuffix;
        if (fileAnswers.isEmpty())
            return std::nullopt;
        return fileAnswers.takeFirst();
    }

    QList<Shown> shown;
    QStringList messages;
    QStringList questions;
    QStringList riskQuestions;
    QStringList openFileStarts;
    QString lastSuffix;
    QList<bool> confirmAnswers; // consumed in order; then defaultAnswer
    bool defaultAnswer = true;
    QList<bool> riskAnswers;                    // consumed in order; then No
    QList<std::optional<QString>> fileAnswers;  // consumed in order; then cancel
    std::function<void(const QString&)> onShow; // runs while the "box" is open
};
