/*
 * Turns a typed command line into a detached process, hands web addresses to the desktop and shows
 * help in one window made on first use. StartProgram cuts the line, splits it, resolves a leading
 * "~/" and checks the program before starting it; a failure on the way leaves its reason in
 * whyNot.
 */
#include "platform/launcher.h"

#include "platform/helpviewer.h"
#include "platform/shellwords.h"
#include "platform/textcut.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>

namespace {

// Reads the raw line, because splitting removes quotes: a bare ~/bin/mail counts, while the same
// path in quotes begins with the quote and stays literal.
bool beginsWithHomeFolder(const QString& commandLine)
{
    const auto first = std::find_if(commandLine.cbegin(), commandLine.cend(), [](QChar c) {
        return c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n');
    });
    return QStringView(first, commandLine.cend()).startsWith(QLatin1String("~/"));
}

// Why program cannot be run, in words for the user; empty when it looks as
// if it can.
QString cannotRun(const QString& program)
{
    if (!program.contains(QLatin1Char('/'))) {
        if (QStandardPaths::findExecutable(program).isEmpty())
            return QCoreApplication::translate("QtLauncher", "no program %1 was found in the folders of PATH")
                .arg(program);
        return {};
    }
    const QFileInfo file(program);
    if (!file.exists())
        return QCoreApplication::translate("QtLauncher", "there is no file %1").arg(program);
    // Folders normally carry the execute bit too, so this test must come before the last one.
    if (file.isDir())
        return QCoreApplication::translate("QtLauncher", "%1 is a folder, not a program").arg(program);
    if (!file.isExecutable())
        return QCoreApplication::translate("QtLauncher", "%1 is not marked as a program that may be run")
            .arg(program);
    return {};
}

} // namespace

QtLauncher::QtLauncher() = default;

// Defined here, where HelpViewer is a complete type: unique_ptr cannot delete a type that is only
// declared.
QtLauncher::~QtLauncher() = default;

bool QtLauncher::StartProgram(const QString& commandLine, QString& whyNot)
{
    const QString used = leftWhole(commandLine, MaxCommandLine);
    const std::optional<QStringList> words = ShellWords::split(used);
    if (!words) {
        // The cut can fall inside a quoted word and leave its quote open, so a shortened line gets
        // its own message.
        whyNot =
            used.size() < commandLine.size()
                ? QCoreApplication::translate("QtLauncher",
                                              "only the first %1 characters of its command line "
                                              "are used, and they leave a quote open")
                      .arg(MaxCommandLine)
                : QCoreApplication::translate("QtLauncher", "a quote in its command line is not closed, or "
                                                            "the line ends in a lone backslash");
        return false;
    }
    // takeFirst below needs at least one word.
    if (words->isEmpty()) {
        whyNot = QCoreApplication::translate("QtLauncher", "its command line names no program");
        return false;
    }
    QStringList arguments = *words;
    QString program = arguments.takeFirst();
    // Only the tilde is dropped: with the home folder /home/me, ~/bin/mail becomes
    // /home/me/bin/mail.
    if (beginsWithHomeFolder(used))
        program = QDir::homePath() + program.mid(1);

    whyNot = cannotRun(program);
    if (!whyNot.isEmpty()) {
        // A path with blanks typed without quotes splits into words.
        const QString whole = used.trimmed();
        // The line /opt/My Mail/run gives the program /opt/My; when the whole line names a file,
        // the hint shows it quoted.
        if (whole != program && QFileInfo(whole).isFile())
            whyNot += QCoreApplication::translate("QtLauncher", " (a path with blanks needs quotes: %1)")
                          .arg(ShellWords::quote(whole));
        return false;
    }
    // Started directly, never through a shell: no text in the line can start
    // a second command.
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // The detached program outlives this local QProcess.
    if (!process.startDetached()) {
        whyNot = process.errorString();
        return false;
    }
    return true;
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
