#include "platform/launcher.h"

#include "platform/helpviewer.h"
#include "platform/shellwords.h"

#include <QDesktopServices>
#include <QProcess>

QtLauncher::QtLauncher() = default;

QtLauncher::~QtLauncher() = default;

bool QtLauncher::StartProgram(const QString& commandLine)
{
    const std::optional<QStringList> words = ShellWords::split(commandLine.left(MaxCommandLine));
    if (!words || words->isEmpty())
        return false;
    QStringList arguments = *words;
    const QString program = arguments.takeFirst();
    // Started directly, never through a shell: no text in the line can start
    // a second command.
    return QProcess::startDetached(program, arguments);
}

void QtLauncher::OpenUrl(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

void QtLauncher::ShowHelp(const QString& helpFile, int context)
{
    if (!m_helpViewer)
        m_helpViewer = std::make_unique<HelpViewer>();
    m_helpViewer->showTopic(helpFile, context);
}
