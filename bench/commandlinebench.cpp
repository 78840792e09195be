/*
 * Runs a command with its input on standard input and its output discarded, and measures its wall
 * time or its peak memory. runCommand fills a pipe first, then times the child from spawn until it
 * is reaped, and takes any exit status but 0 as a failure. peakResidentKiB calls it with GNU time
 * wrapped around the program and reads the figure from a temporary file.
 */
#include "commandlinebench.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Closes a descriptor when it goes out of scope.
struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

bool runCommand(const QString& program, const QStringList& arguments, const QByteArray& input,
                CommandRun& run, QString& error)
{
    // The input is written before the start, so that the time is the
    // program's alone; it must fit into the pipe.
    int ends[2];
    // O_CLOEXEC keeps the pipe's own descriptors out of the child; the copy that adddup2 makes as
    // its standard input stays open.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        error = QStringLiteral("pipe: ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    Descriptor readEnd{ends[0]}, writeEnd{ends[1]};
    // Nobody reads yet, so a write larger than the pipe would block forever; 4096 bytes fit.
    if (input.size() > 4096 ||
        ::write(writeEnd.fd, input.constData(), std::size_t(input.size())) != input.size()) {
        error = QStringLiteral("cannot hand %1 its input").arg(program);
        return false;
    }
    ::close(writeEnd.fd);
    // Marks the end as closed, so the destructor does not close it again. It has to be closed
    // before the wait, or the child would not see the end of its input.
    writeEnd.fd = -1;

    std::vector<QByteArray> words{program.toLocal8Bit()};
    for (const QString& argument : arguments)
        words.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    // argv points into the arrays in words, which must not change or go away before the spawn.
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, readEnd.fd, STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    QElapsedTimer clock;
    clock.start();
    pid_t child = 0;
    // posix_spawn does not search the PATH, so program must be a path. It returns the error number
    // instead of setting errno.
    const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        error = QStringLiteral("cannot start %1: %2")
                    .arg(program, QString::fromLocal8Bit(std::strerror(spawned)));
        return false;
    }
    int status = 0;
    pid_t reaped = 0;
    do
        reaped = ::waitpid(child, &status, 0);
    while (reaped < 0 && errno == EINTR);
    run.wallNanoseconds = clock.nsecsElapsed();
    if (reaped != child) {
        error = QStringLiteral("lost %1: %2").arg(program, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (run.exitCode != 0) {
        error = QStringLiteral("%1 %2 ended with %3")
                    .arg(program, arguments.join(u' '),
                         WIFEXITED(status) ? QStringLiteral("status %1").arg(run.exitCode)
                                           : QStringLiteral("signal %1").arg(WTERMSIG(status)));
        return false;
    }
    return true;
}

bool peakResidentKiB(const QString& program, const QStringList& arguments, const QByteArray& input, long& kib,
                     QString& error)
{
    const QTemporaryDir scratch;
    if (!scratch.isValid()) {
        error = QStringLiteral("no temporary folder: %1").arg(scratch.errorString());
        return false;
    }
    // The figure goes to a file because runCommand sends the child's standard error, where time
    // normally writes, to /dev/null.
    const QString report = scratch.filePath(QStringLiteral("peak"));
    CommandRun run;
    if (!runCommand(
            QStringLiteral("/usr/bin/time"),
            QStringList{QStringLiteral("-f"), QStringLiteral("%M"), QStringLiteral("-o"), report, program} +
                arguments,
            input, run, error))
        return false;
    QFile file(report);
    bool ok = file.open(QIODevice::ReadOnly);
    kib = ok ? file.readAll().trimmed().toLong(&ok) : 0;
    if (!ok || kib <= 0) {
        error = QStringLiteral("GNU time gave no peak for %1").arg(program);
        return false;
    }
    return true;
}
