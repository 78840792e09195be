// runTool: runs the built postlark-pop3 for a test and collects what it printed.
#pragma once

// Runs the built postlark-pop3 (POSTLARK_POP3_TOOL) for a test.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QStringList>

struct ToolRun
{
    int exitCode = -1; // -1 when the tool crashed or did not finish in time
    QByteArray out;
    QByteArray err;
};

// Runs the tool with arguments and input on standard input; a server in the
// test's own process keeps being served by the event loop that the spy's wait
// turns.
inline ToolRun runTool(const QStringList& arguments, const QByteArray& input,
                       const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(QStringLiteral(POSTLARK_POP3_TOOL), arguments);
    process.write(input);
    process.closeWriteChannel();
    ToolRun run;
    if (!finished.wait(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}
