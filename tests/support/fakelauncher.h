// FakeLauncher: records the programs, addresses and help topics it is asked to start.
#pragma once

#include "platform/launcher.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <QUrl>

class FakeLauncher : public ILauncher
{
public:
    bool StartProgram(const QString& commandLine, QString& whyNot) override
    {
        programs.append(commandLine);
        if (realLauncher)
            return realLauncher->StartProgram(commandLine, whyNot);
        if (!startSucceeds)
            whyNot = failureReason;
        return startSucceeds;
    }
    void OpenUrl(const QUrl& url) override { urls.append(url); }
    void ShowHelp(const QString& helpFile, int context) override { help.append({helpFile, context}); }

    QStringList programs;
    QList<QUrl> urls;
    QList<QPair<QString, int>> help;
    // When set, the lines go on to it (a real launcher: the reasons a user sees).
    ILauncher* realLauncher = nullptr;
    bool startSucceeds = true;
    QString failureReason = QStringLiteral("there is no file /nowhere");
};
