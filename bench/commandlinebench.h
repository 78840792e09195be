// runCommand and peakResidentKiB: a command-line program run and measured as a shell starts it.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

// One run of a program from the command line, as a shell would start it:
// standard input from a pipe already filled, output thrown away.
struct CommandRun
{
    std::int64_t wallNanoseconds = 0; // from the spawn to the exit
    int exitCode = -1;                // -1 when a signal ended it
};

// Runs program with arguments and input on its standard input; false with
// error set when it could not be started or did not exit with status 0.
bool runCommand(const QString& program, const QStringList& arguments, const QByteArray& input,
                CommandRun& run, QString& error);

// The peak resident memory of one such run, in KiB, as GNU time reports it.
// Our own child's ru_maxrss would not do: the spawn shares this process's
// memory until the exec, and the kernel counts that peak for the child.
bool peakResidentKiB(const QString& program, const QStringList& arguments, const QByteArray& input, long& kib,
                     QString& error);
