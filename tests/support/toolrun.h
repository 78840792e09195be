// runProgram, runTool: run a built program (postlark-pop3, say) for a test and collect what it printed.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QString>
#include <QStringList>

struct ToolRun
{
    int exitCode = -1; // -1 when the program crashed or did not finish in time
    QByteArray out;
    QByteArray err;
};

// Runs program with arguments and input on standard input; a server in the
// test's own process keeps being served by the event loop that the spy's wait
// turns.
inline ToolRun runProgram(const QString& program, const QStringList& arguments, const QByteArray& input = {},
                          const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(program, arguments);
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

#ifdef POSTLARK_POP3_TOOL
// The built postlark-pop3, for the tests that are given its path.
inline ToolRun runTool(const QStringList& arguments, const QByteArray& input,
                       const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    return runProgram(QStringLiteral(POSTLARK_POP3_TOOL), arguments, input, environment);
}
#endif
