// postlark-pop3, the built program, run against the scripted server.

#include "sanitizerbuild.h"
#include "scriptedpop3server.h"
#include "toolrun.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

// Runs the built tool as a separate process and judges it by its output, its exit code and what
// the server received. A test that needs a server makes its own in this process, where it is
// served while the test waits in the event loop, so no state passes from one test to the next.
class TestPop3Tool : public QObject
{
    Q_OBJECT
private slots:
    void runsEveryOperationAndPrintsTheTrace();
    void failedOperationGivesExitOne();
    void controlsAreEscapedOnATerminal_data();
    void controlsAreEscapedOnATerminal();
    void uidlOperations();
    void stlsRequired_data();
    void stlsRequired();
    void usageErrors_data();
    void usageErrors();
    void promptEndedBySignalGivesTheEchoBack_data();
    void promptEndedBySignalGivesTheEchoBack();
    void badBearerTokenFile_data();
    void badBearerTokenFile();
    void passwordIsKeptFromOthers();
};

void TestPop3Tool::runsEveryOperationAndPrintsTheTrace()
{
    ScriptedPop3Server server;
    QVERIFY(server.listen());
    // The dot-stuffed line ".." in the TOP reply stands for a line holding one dot, and the empty
    // line after it belongs to the message; both must come out in the trace, while the lone "."
    // ends the listing.
    server.addScript(QStringLiteral(R"(
        S: +OK ready
        C: CAPA
        S: +OK
        S: USER
        S: .
        C: USER ann
        S: +OK
        C: PASS s3cret
        S: +OK logged in
        C: STAT
        S: +OK 2 320
        C: LIST
        S: +OK 2 messages
        S: 1 120
        S: 2 200
        S: .
        C: LIST 2
        S: +OK 2 200
        C: TOP 1 0
        S: +OK
        S: From: bob
        S: ..
        S:
        S: .
        C: TOP 2 3
        S: -ERR no such message
        C: DELE 1
        S: +OK deleted
        C: QUIT
        S: +OK bye
        CLOSE
    )"));
    // The operations run in the order given, after the login and a STAT that is not asked for
    // here. QUIT follows the last one, even though a TOP before it failed.
    const ToolRun run =
        runTool({"--timeout", "5", server.address(), "ann", "list", "list=2", "top=1", "top=2,3", "dele=1"},
                "s3cret\n");
    // In the trace ">" marks what was sent, "<" a status reply and "|" a line of a listing. The
    // result lines carry values over: LIST leaves size=200 from its last line "2 200", and the TOP
    // and DELE after it change only num, the failed TOP included.
    const QByteArray expected = "Connected with POP3 server\n"
                                "< +OK ready\n"
                                "> CAPA\n"
                                "< +OK\n"
                                "| USER\n"
                                "connect: true count=0 size=0 num=0\n"
                                "> USER ann\n"
                                "< +OK\n"
                                "> PASS ****\n"
                                "< +OK logged in\n"
                                "> STAT\n"
                                "< +OK 2 320\n"
                                "stat: true count=2 size=320 num=0\n"
                                "> LIST\n"
                                "< +OK 2 messages\n"
                                "| 1 120\n"
                                "| 2 200\n"
                                "list: true count=2 size=200 num=2\n"
                                "> LIST 2\n"
                                "< +OK 2 200\n"
                                "list: true count=2 size=200 num=2\n"
                                "> TOP 1 0\n"
                                "< +OK\n"
                                "| From: bob\n"
                                "| .\n"
                                "| \n"
                                "top: true count=2 size=200 num=1\n"
                                "> TOP 2 3\n"
                                "< -ERR no such message\n"
                                "top: false count=2 size=200 num=2\n"
                                "> DELE 1\n"
                                "< +OK deleted\n"
                                "dele: true count=2 size=200 num=1\n"
                                "> QUIT\n"
                                "< +OK bye\n"
                                "quit: true count=2 size=200 num=1\n";
    // The whole output is compared, so a change to the trace's wording or order has to be made
    // here as well.
    QCOMPARE(run.out, expected);
    QCOMPARE(run.exitCode, 1); // one TOP failed
    QVERIFY(!run.err.contains("s3cret"));
    QVERIFY2(server.errors().isEmpty(), qPrintable(server.errors().join(QLatin1Char('\n'))));
}

void TestPop3Tool::failedOperationGivesExitOne()
{
    ScriptedPop3Server server;
    QVERIFY(server.listen());
    server.serveMailbox(QStringLiteral("ann"), QStringLiteral("s3cret"), {"Subject: x\n\nbody\n"});

    // The password line ends in CR LF here; the login works only if the CR is not taken as part of
    // the password.
    const ToolRun good = runTool({server.address(), "ann", "top=1"}, "s3cret\r\n");
    QCOMPARE(good.exitCode, 0);
    QVERIFY(good.out.contains("| Subject: x\n"));
    // The size comes from the message as the server holds it, not from the literal above. With a
    // single message it is also the mailbox's total.
    const QByteArray size = QByteArray::number(server.messages().at(0).size());
    QVERIFY(good.out.endsWith("quit: true count=1 size=" + size + " num=1\n"));

    const ToolRun refused = runTool({server.address(), "ann"}, "wrong\n");
    QCOMPARE(refused.exitCode, 1);
    // After a refused login the result line is STAT's, with its numbers still at zero.
    QVERIFY(refused.out.contains("< -ERR Password failed for ann\nstat: false count=0 size=0 num=0\n"));
    QVERIFY(!refused.out.contains("wrong"));
    QVERIFY(server.errors().isEmpty());
}

namespace {
// Runs the tool with its standard output on a terminal of its own (a pseudo
// terminal in raw mode, so the bytes arrive as written) and gives back what
// reached the terminal.
ToolRun runToolOnTerminal(const QStringList& arguments, const QByteArray& input)
{
    ToolRun run;
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test itself.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0)
        return run;
    // The other end can be opened only after grantpt() and unlockpt() have succeeded, so its name
    // is asked for last.
    const char* name = grantpt(master) == 0 && unlockpt(master) == 0 ? ptsname(master) : nullptr;
    // Kept open until the end of the function, so that the mode set below is in force when the
    // tool's standard output opens the same terminal by name.
    const int terminal = name ? open(name, O_RDWR | O_NOCTTY) : -1;
    termios mode{};
    if (terminal >= 0 && tcgetattr(terminal, &mode) == 0) {
        // Without raw mode the terminal would turn each "\n" into "\r\n", and the comparisons with
        // the expected lines would fail.
        cfmakeraw(&mode);
        tcsetattr(terminal, TCSANOW, &mode);
        QProcess process;
        process.setStandardOutputFile(QString::fromLocal8Bit(name));
        QSignalSpy finished(&process, &QProcess::finished);
        process.start(QStringLiteral(POSTLARK_POP3_TOOL), arguments);
        process.write(input);
        process.closeWriteChannel();
        // Nobody reads the terminal during this wait, so the tool's output has to fit into the
        // terminal's buffer; with more, the tool would block until the time-out.
        if (finished.wait(60000)) {
            run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
            run.err = process.readAllStandardError();
        } else {
            process.kill();
            process.waitForFinished();
        }
        // All the tool wrote is in the terminal's buffer now.
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        // With the descriptor set not to block, read() gives -1 once the buffer is empty, which
        // ends the loop. A blocking read would wait on, because the terminal's other end is still
        // open here.
        char buffer[4096];
        for (ssize_t got; (got = read(master, buffer, sizeof buffer)) > 0;)
            run.out.append(buffer, qsizetype(got));
    }
    if (terminal >= 0)
        close(terminal);
    close(master);
    return run;
}
} // namespace

void TestPop3Tool::controlsAreEscapedOnATerminal_data()
{
    QTest::addColumn<QByteArray>("sent"); // in the greeting, after "+OK "
    QTest::addColumn<QByteArray>("shown");

    // ESC, BEL and DEL are written out as \x and two hex digits; the tab goes through as it is.
    QTest::newRow("C0 controls") << QByteArray("a\x1b[2Jb\x07\x7f\tc")
                                 << QByteArray("a\\x1b[2Jb\\x07\\x7f\tc");
    // The literal is split after \x9b because a hex escape takes in all hex digits that follow:
    // "\x9b31" would be read as one escape.
    QTest::newRow("C1 controls as bytes") << QByteArray("a\x9b"
                                                        "31mb\x90q\x80\x9f")
                                          << QByteArray("a\\x9b31mb\\x90q\\x80\\x9f");
    // U+009B is c2 9b in UTF-8. Both bytes are written out, not just the one in the range 80 to
    // 9f.
    QTest::newRow("C1 controls in UTF-8") << QByteArray("a\xc2\x9b"
                                                        "31m\xc2\x85")
                                          << QByteArray("a\\xc2\\x9b31m\\xc2\\x85");
    // The emoji holds the bytes 9f 98 80, which would be escaped if they stood alone; as parts of
    // a whole character they stay. U+00A0, c2 a0, is the first character after the C1 range.
    QTest::newRow("other UTF-8 text unchanged")
        << QByteArray("\xc3\xa4 \xe2\x82\xac \xf0\x9f\x98\x80 \xc2\xa0")
        << QByteArray("\xc3\xa4 \xe2\x82\xac \xf0\x9f\x98\x80 \xc2\xa0");
    // The bytes e4 and fc are not valid UTF-8 here, but they lie above 9f and so are no controls.
    QTest::newRow("Latin-1 letters unchanged") << QByteArray("\xe4pfel \xfc") << QByteArray("\xe4pfel \xfc");
    // The lead byte e2 lies above 9f and stays. The 82 after it completes no character, so it
    // counts as a C1 control and is escaped.
    QTest::newRow("a cut UTF-8 character")
        << QByteArray("x\xe2\x82 y\xe2\x82") << QByteArray("x\xe2\\x82 y\xe2\\x82");
}

void TestPop3Tool::controlsAreEscapedOnATerminal()
{
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, shown);
    ScriptedPop3Server server;
    QVERIFY(server.listen());
    QByteArray greeting;
    // Spells each byte as \xNN, so that controls and bytes above 7f get through the script's text:
    // BEL becomes \x07, padded to two digits. Without the cast a byte such as 9b would be negative
    // where char is signed.
    for (const char c : std::as_const(sent))
        greeting += "\\x" + QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
    // In the raw string \r\n stays as four characters, an escape for the script to resolve like
    // the \xNN before it.
    server.addScript(QStringLiteral("R: +OK ") + QString::fromLatin1(greeting) + QStringLiteral(R"(\r\n
        C: CAPA
        S: -ERR unknown command
        C: USER ann
        S: -ERR no
        C: QUIT
        S: +OK
        CLOSE
    )"));
    const ToolRun run = runToolOnTerminal({"--timeout", "5", server.address(), "ann"}, "s3cret\n");
    QCOMPARE(run.exitCode, 1);
    // The line is matched from one line break to the next, so an extra or a missing byte in it
    // fails the test.
    QVERIFY2(run.out.contains("\n< +OK " + shown + "\n"), run.out.constData());
}

void TestPop3Tool::uidlOperations()
{
    ScriptedPop3Server server;
    QVERIFY(server.listen());
    // CAPA is refused here, and the tool is expected to go on with USER all the same.
    server.addScript(R"(
        S: +OK ready
        C: CAPA
        S: -ERR unknown command
        C: USER ann
        S: +OK
        C: PASS s3cret
        S: +OK logged in
        C: STAT
        S: +OK 2 320
        C: UIDL
        S: +OK
        S: 1 a!{~}
        S: 2 b-2
        S: .
        C: UIDL 2
        S: +OK 2 b-2
        C: QUIT
        S: +OK bye
        CLOSE
    )");
    const ToolRun run = runTool({"--timeout", "5", server.address(), "ann", "uidl", "uidl=2"}, "s3cret\n");
    // A UIDL reply holds no sizes, so count and size keep STAT's 2 and 320, while num is the last
    // message listed or the one asked for.
    QVERIFY2(run.out.contains("> UIDL\n< +OK\n| 1 a!{~}\n| 2 b-2\nuidl: true count=2 size=320 num=2\n"
                              "> UIDL 2\n< +OK 2 b-2\nuidl: true count=2 size=320 num=2\n"),
             run.out.constData());
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(server.errors().isEmpty(), qPrintable(server.errors().join(QLatin1Char('\n'))));
}

void TestPop3Tool::stlsRequired_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("scheme");
    // The option and the address scheme must demand encryption alike, so both rows share one
    // expected result.
    QTest::newRow("--stls") << QStringList({"--stls"}) << "";
    QTest::newRow("pop3+stls address") << QStringList() << "pop3+stls://";
}

void TestPop3Tool::stlsRequired()
{
    QFETCH(QStringList, options);
    QFETCH(QString, scheme);
    ScriptedPop3Server server;
    QVERIFY(server.listen());
    // The mailbox lists no STLS.
    server.serveMailbox(QStringLiteral("ann"), QStringLiteral("s3cret"));
    const ToolRun run = runTool(options + QStringList({scheme + server.address(), "ann"}), "s3cret\n");
    QCOMPARE(run.exitCode, 1);
    // The refusal has no "<" in front of it, as it is the tool's own message and not a line from
    // the server.
    QVERIFY2(run.out.contains("| PIPELINING\n"
                              "-ERR The server does not offer STLS, so the password is not sent\n"
                              "connect: false "),
             run.out.constData());
    // STAT connects once more and is left the same way: never a USER.
    QCOMPARE(server.allReceived(), QList<QByteArray>({"CAPA\r\n", "CAPA\r\n"}));
}

void TestPop3Tool::usageErrors_data()
{
    // Each row must be refused on its arguments alone. Message numbers start at 1, so 0 is an
    // error, and "1x" must not pass as 1.
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("nothing") << QStringList();
    QTest::newRow("no user") << QStringList({"127.0.0.1"});
    QTest::newRow("unknown operation") << QStringList({"127.0.0.1", "ann", "retr=1"});
    QTest::newRow("message zero") << QStringList({"127.0.0.1", "ann", "top=0"});
    QTest::newRow("negative lines") << QStringList({"127.0.0.1", "ann", "top=1,-1"});
    QTest::newRow("list with junk") << QStringList({"127.0.0.1", "ann", "list=1x"});
    QTest::newRow("uidl of message zero") << QStringList({"127.0.0.1", "ann", "uidl=0"});
    QTest::newRow("time-out not a number") << QStringList({"--timeout", "soon", "127.0.0.1", "ann"});
    QTest::newRow("time-out missing") << QStringList({"--timeout"});
    QTest::newRow("unknown option") << QStringList({"--password", "x", "127.0.0.1", "ann"});
    QTest::newRow("token file missing") << QStringList({"--bearer-token-file"});
    // An option given an empty value, unlike the row above, where the value is missing altogether.
    QTest::newRow("token file empty") << QStringList({"--bearer-token-file=", "127.0.0.1", "ann"});
    QTest::newRow("stls with a value") << QStringList({"--stls=yes", "127.0.0.1", "ann"});
}

void TestPop3Tool::usageErrors()
{
    QFETCH(QStringList, arguments);
    const ToolRun run = runTool(arguments, "s3cret\n");
    // Exit code 2 stands for a wrong call, 1 for an operation that failed; scripts can tell them
    // apart.
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.out.isEmpty());
    QVERIFY(run.err.contains("Usage: postlark-pop3"));
}

namespace {
// Reads the settings through either end of the pair. A failed query gives false as well, which is
// why the test first checks that the echo is on before the tool starts.
bool echoOn(int terminal)
{
    termios settings{};
    return tcgetattr(terminal, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
}
} // namespace

void TestPop3Tool::promptEndedBySignalGivesTheEchoBack_data()
{
    QTest::addColumn<bool>("interrupt"); // Ctrl+C typed, or SIGTERM sent
    QTest::addColumn<int>("signal");
    QTest::newRow("Ctrl+C") << true << SIGINT;
    QTest::newRow("SIGTERM") << false << SIGTERM;
}

void TestPop3Tool::promptEndedBySignalGivesTheEchoBack()
{
    QFETCH(bool, interrupt);
    QFETCH(int, signal);
    // The tool on a terminal of its own, as a user starts it.
    int master = -1;
    int slave = -1;
    QVERIFY(openpty(&master, &slave, nullptr, nullptr, nullptr) == 0);
    QVERIFY(echoOn(master));
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // A new session has no controlling terminal, which TIOCSCTTY requires. Once the terminal
        // is the child's own, a typed Ctrl+C reaches it as SIGINT.
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        dup2(slave, STDERR_FILENO);
        close(master);
        close(slave);
        // No server is started for this test: it needs the tool only as far as its password
        // prompt.
        execl(POSTLARK_POP3_TOOL, POSTLARK_POP3_TOOL, "127.0.0.1:1", "ann", static_cast<char*>(nullptr));
        // Reached only if execl() fails. _exit() leaves out the exit handlers and buffers copied
        // from the test process, and a plain exit fails the WIFSIGNALED check below.
        _exit(127);
    }
    // The prompt has switched the echo off.
    QTRY_VERIFY_WITH_TIMEOUT(!echoOn(master), 20000);
    if (interrupt) {
        // Byte 03 is the terminal's default interrupt character. The terminal makes the SIGINT
        // from it, so this also shows that the prompt leaves signal keys working.
        QCOMPARE(write(master, "\x03", 1), 1);
    } else {
        QCOMPARE(kill(child, SIGTERM), 0);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    // The tool has to die of the signal itself and not exit with a code, so that a calling shell
    // sees it was interrupted.
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), signal);
    // The test's own slave descriptor is still open, so the terminal's settings outlive the tool
    // and can be read here.
    QVERIFY(echoOn(master));
    close(master);
    close(slave);
}

void TestPop3Tool::badBearerTokenFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("reason");
    // Empty content means that the test creates no file at all.
    QTest::newRow("no such file") << QByteArray() << QByteArray("cannot read ");
    QTest::newRow("empty") << QByteArray("\n \n") << QByteArray("holds no access token");
    QTest::newRow("two lines") << QByteArray("tok-1\ntok-2\n") << QByteArray("holds more than one line");
    // 65 * 1024 bytes on a single line, so the size is the only reason to refuse it.
    QTest::newRow("too large") << QByteArray(65 * 1024, 'x')
                               << QByteArray("is too large for an access token");
}

void TestPop3Tool::badBearerTokenFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, reason);
    // A server that notes any connection: none may be made.
    ScriptedPop3Server server;
    QVERIFY(server.listen());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("token"));
    if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const ToolRun run = runTool({"--bearer-token-file", path, server.address(), "ann"}, {});
    // A bad token file counts as a wrong call, like the usage errors, and not as a failed
    // operation.
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.contains("postlark-pop3: ") && run.err.contains(reason), run.err.constData());
    // The message may name the file but must not quote its content; "tok-" is how both lines of
    // the two-line row begin.
    QVERIFY(!run.err.contains("tok-"));
    QVERIFY(server.errors().isEmpty());
}

namespace {

// Whether the process's writable memory holds needle anywhere; read as
// root can read any process's memory.
[[maybe_unused]] bool memoryHolds(qint64 pid, const QByteArray& needle)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    const int mem = ::open(QStringLiteral("/proc/%1/mem").arg(pid).toLocal8Bit().constData(), O_RDONLY);
    if (!maps.open(QIODevice::ReadOnly) || mem < 0)
        return false;
    bool found = false;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        // A line of maps begins like "7f10a000-7f10c000 rw-p": the address range, then the
        // permissions. The empty piece after the last line break has one field and is skipped.
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 2 || !fields[1].startsWith("rw"))
            continue;
        // The bounds are hexadecimal and the end is exclusive: 7f10a000-7f10c000 is 0x2000, or
        // 8192 bytes.
        const QList<QByteArray> range = fields[0].split('-');
        const quint64 begin = range.value(0).toULongLong(nullptr, 16),
                      end = range.value(1).toULongLong(nullptr, 16);
        // The sanitizer's shadow memory is vast and holds no data of ours.
        if (end - begin > 512ull * 1024 * 1024)
            continue;
        QByteArray region(qsizetype(end - begin), '\0');
        // In /proc/<pid>/mem the file offset is the address in that process. A read may come back
        // short, so only the first n bytes are searched; the rest are the zeros the buffer was
        // filled with.
        const ssize_t n = ::pread(mem, region.data(), std::size_t(region.size()), off_t(begin));
        if (n > 0 && region.left(n).contains(needle))
            found = true;
    }
    ::close(mem);
    return found;
}

} // namespace

void TestPop3Tool::passwordIsKeptFromOthers()
{
    // Logged in, the tool waits for a listing that never comes.
    ScriptedPop3Server server;
    QVERIFY(server.listen());
    server.addScript(QStringLiteral(R"(
        S: +OK ready
        C: CAPA
        S: -ERR unknown command
        C: USER ann
        S: +OK
        C: PASS pw-8c1f0e77-unusual
        S: +OK logged in
        C: STAT
        S: +OK 1 10
        C: LIST
        STALL
    )"));
    const bool asRoot = ::geteuid() == 0;
    QProcess tool;
    // As root, the tool runs as another user: the owner of its /proc entries
    // then tells whether it may be dumped.
    if (asRoot)
        tool.setChildProcessModifier([] {
            // The group has to change first: once the user is no longer root, the process may not
            // change its group.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(126);
        });
    tool.start(QStringLiteral(POSTLARK_POP3_TOOL), {"--timeout", "60", server.address(), "ann", "list"});
    QVERIFY(tool.waitForStarted());
    tool.write("pw-8c1f0e77-unusual\n");
    // Waits in the event loop, which the server needs to answer. When LIST has arrived the login
    // is over, and the tool stays in this state for the checks below.
    QTRY_VERIFY(server.received(0).contains("LIST\r\n"));
    const qint64 pid = tool.processId();

    // Not dumpable: its /proc entries belong to root, not to the user it runs as.
    QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/status").arg(pid)).ownerId(), 0u);
    // Root's ownership tells something only if the tool does not run as root itself: either it was
    // switched to user 65534 or the test runs as an ordinary user.
    QVERIFY(asRoot || ::getuid() != 0);

    // Logged in, it holds the password no more, in any of its forms. (The
    // sanitizer keeps what is freed from being used again, so a copy that
    // Qt made and let go would still show there: the normal build counts.)
    if (asRoot && !AddressSanitizerBuild) {
        const QString password = QStringLiteral("pw-8c1f0e77-unusual");
        // Looks for the bytes as they were typed and sent; the next check looks for the UTF-16
        // form that a QString holds, 19 characters in 38 bytes.
        QVERIFY(!memoryHolds(pid, password.toUtf8()));
        QVERIFY(!memoryHolds(
            pid, QByteArray(reinterpret_cast<const char*>(password.utf16()), password.size() * 2)));
    }
    // The listing never comes, so the tool would otherwise wait out its 60 seconds.
    tool.kill();
    tool.waitForFinished();
}

QTEST_GUILESS_MAIN(TestPop3Tool)

#include "tst_pop3tool.moc"
