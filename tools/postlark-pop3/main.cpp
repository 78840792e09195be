// postlark-pop3: runs the POP3 client against a server and prints what it
// does, for users whose server does not behave and for our own measurements.

#include "findserver.h"
#include "platform/wait.h"
#include "platform/wsocket.h"
#include "pop3/pop3client.h"
#include "terminaltext.h"

#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <array>
#include <climits>
#include <csignal>
#include <cstdio>
#include <exception>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;
constexpr int MaxTimeoutSeconds = 86400;
// Far beyond any access token; a larger file is not one.
constexpr qint64 MaxTokenFileBytes = 64 * 1024;
// A longer password line is cut here.
constexpr std::size_t MaxPasswordBytes = 1024;

const char usageText[] =
    "Usage: postlark-pop3 [--timeout SECONDS] [--cafile PEM] [--stls] [--bearer-token-file FILE]\n"
    "                     ADDRESS USER [OP ...]\n"
    "       postlark-pop3 [--cafile PEM] --find MAIL-ADDRESS\n"
    "\n"
    "Connects to the POP3 server at ADDRESS, logs in as USER with the password\n"
    "read as one line from standard input, runs STAT, then each OP in order,\n"
    "then QUIT, and prints every command, reply and error.\n"
    "\n"
    "ADDRESS   host, host:port, [IPv6]:port, pop3://host[:port], pop3s://host[:port],\n"
    "          pop3+stls://host[:port] (pop3s and port 995 use TLS from the start; the\n"
    "          others turn to TLS with STLS when the server offers it)\n"
    "OP        list | list=N | uidl | uidl=N | top=N | top=N,LINES | dele=N\n"
    "--timeout seconds to wait for the connection and for each reply line (15)\n"
    "--cafile  PEM file of certificate authorities trusted besides the system's\n"
    "--stls    log in only after STLS (as pop3+stls:// does)\n"
    "--bearer-token-file FILE\n"
    "          log in with the OAuth 2.0 access token in FILE instead of USER/PASS\n"
    "          (SASL XOAUTH2 when the server's CAPA lists it, else OAUTHBEARER);\n"
    "          no password is read\n"
    "--find    look up the POP3 server of MAIL-ADDRESS as the login window does\n"
    "          (provider list, DNS SRV and MX, the domain's autoconfiguration file,\n"
    "          pop/mail names), print every step and what was found; no login\n"
    "\n"
    "Exit status: 0 when every operation succeeded (with --find: a server was found),\n"
    "1 otherwise, 2 for usage errors.\n";

// One OP argument in parsed form. A number of 0 means that none was given, which the parser keeps
// unambiguous by refusing 0 as a message number; lines stays 0 for a plain top=N.
struct Operation
{
    enum Kind
    {
        List,
        Uidl,
        Top,
        Dele
    } kind;
    int number = 0;
    int lines = 0;
};

struct Options
{
    int timeout = 15;
    QString caFile;
    QString bearerTokenFile;
    QString find;
    bool stls = false;
    QString address;
    QString user;
    QList<Operation> operations;
};

// Accepts plain decimal digits only: no sign, blank or empty text. value is written before the
// range is checked, so it may hold a refused number when the result is false.
bool parseNumber(const QString& text, int minimum, int maximum, int& value)
{
    // Nine digits at most, so toInt() cannot overflow: 999999999 is below INT_MAX. Callers that
    // pass INT_MAX as the maximum therefore really stop at 999999999.
    if (text.isEmpty() || text.size() > 9)
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    value = text.toInt();
    return value >= minimum && value <= maximum;
}

// Splits at the first equals sign. list and uidl may stand alone, top and dele need a number. A
// sign with nothing after it, as in "list=", is refused because parseNumber() rejects empty text.
bool parseOperation(const QString& text, Operation& operation)
{
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    const QString name = equals < 0 ? text : text.left(equals);
    const QString value = equals < 0 ? QString() : text.mid(equals + 1);
    if (name == QLatin1String("list")) {
        operation.kind = Operation::List;
        return equals < 0 || parseNumber(value, 1, INT_MAX, operation.number);
    }
    if (name == QLatin1String("uidl")) {
        operation.kind = Operation::Uidl;
        return equals < 0 || parseNumber(value, 1, INT_MAX, operation.number);
    }
    if (equals < 0)
        return false;
    if (name == QLatin1String("dele")) {
        operation.kind = Operation::Dele;
        return parseNumber(value, 1, INT_MAX, operation.number);
    }
    if (name == QLatin1String("top")) {
        operation.kind = Operation::Top;
        const QStringList parts = value.split(QLatin1Char(','));
        // "top=3,5" gives message 3 with 5 lines and "top=3" gives 0 lines; "top=3,5,1" has three
        // parts and is refused. split() returns at least one part, so parts[0] exists even for
        // "top=".
        if (parts.size() > 2 || !parseNumber(parts[0], 1, INT_MAX, operation.number))
            return false;
        return parts.size() == 1 || parseNumber(parts[1], 0, INT_MAX, operation.lines);
    }
    return false;
}

// Fills options from the arguments; false (with a reason) for a usage error.
bool parseArguments(const QStringList& arguments, Options& options, QString& problem)
{
    QStringList positional;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (!positional.isEmpty() || !argument.startsWith(QLatin1String("--"))) {
            positional << argument;
            continue;
        }
        QString name = argument, value;
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        if (equals >= 0) {
            name = argument.left(equals);
            value = argument.mid(equals + 1);
        } else if (name == QLatin1String("--timeout") || name == QLatin1String("--cafile") ||
                   name == QLatin1String("--bearer-token-file") || name == QLatin1String("--find")) {
            if (++i == arguments.size()) {
                problem = name + QStringLiteral(" needs a value");
                return false;
            }
            value = arguments[i];
        }
        if (name == QLatin1String("--stls") && equals < 0) {
            options.stls = true;
        } else if (name == QLatin1String("--timeout")) {
            if (!parseNumber(value, 1, MaxTimeoutSeconds, options.timeout)) {
                problem = QStringLiteral("--timeout wants whole seconds from 1 to %1").arg(MaxTimeoutSeconds);
                return false;
            }
        } else if (name == QLatin1String("--cafile")) {
            if (value.isEmpty()) {
                problem = QStringLiteral("--cafile needs a file");
                return false;
            }
            options.caFile = value;
        } else if (name == QLatin1String("--find")) {
            if (value.isEmpty()) {
                problem = QStringLiteral("--find needs a mail address");
                return false;
            }
            options.find = value;
        } else if (name == QLatin1String("--bearer-token-file")) {
            if (value.isEmpty()) {
                problem = QStringLiteral("--bearer-token-file needs a file");
                return false;
            }
            options.bearerTokenFile = value;
        } else {
            problem = QStringLiteral("unknown option ") + name;
            return false;
        }
    }
    if (!options.find.isEmpty()) {
        if (!positional.isEmpty() || options.stls || !options.bearerTokenFile.isEmpty()) {
            problem = QStringLiteral("--find takes only --cafile besides its mail address");
            return false;
        }
        return true;
    }
    if (positional.size() < 2) {
        problem = QStringLiteral("ADDRESS and USER are required");
        return false;
    }
    options.address = positional[0];
    options.user = positional[1];
    for (qsizetype i = 2; i < positional.size(); ++i) {
        Operation operation{};
        if (!parseOperation(positional[i], operation)) {
            problem = QStringLiteral("unknown operation ") + positional[i];
            return false;
        }
        options.operations << operation;
    }
    return true;
}

// The terminal's settings from before the password prompt switched its echo
// off, for a signal that ends the program during the prompt.
termios savedTerminal{};
// The signals caught during the prompt. readPassword() sizes its array of previous handlers by
// this list, so adding a signal here is enough.
constexpr std::array promptSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Installed by readPassword() only while its prompt is open, after savedTerminal has been filled.
extern "C" void restoreTerminalAndEnd(int signal)
{
    // Only async-signal-safe calls: the echo comes back, then the signal
    // ends the program as it would have without this handler.
    tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    const char newline = '\n';
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, &newline, 1);
    struct sigaction standard
    {
    };
    // The default action is put back before raise(); otherwise the signal would land in this
    // handler again. The signal is blocked while its handler runs, so the raised one takes effect
    // when the handler returns.
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(signal, &standard, nullptr);
    raise(signal);
}

// One line of standard input; on a terminal it is asked for without echo,
// and the echo comes back however the prompt ends (Ctrl+C included).
QString readPassword()
{
    const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &savedTerminal) == 0;
    std::array<struct sigaction, promptSignals.size()> previous{};
    if (terminal) {
        std::fputs("Password: ", stderr);
        std::fflush(stderr);
        struct sigaction restoring
        {
        };
        restoring.sa_handler = restoreTerminalAndEnd;
        sigemptyset(&restoring.sa_mask);
        for (std::size_t i = 0; i < promptSignals.size(); ++i)
            sigaction(promptSignals[i], &restoring, &previous[i]);
        termios silent = savedTerminal;
        silent.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    }
    // Read byte by byte into a buffer of our own, which is wiped below: a
    // stream's buffer would keep a copy of the line.
    std::array<char, MaxPasswordBytes> line{};
    std::size_t length = 0;
    char c = 0;
    while (::read(STDIN_FILENO, &c, 1) == 1 && c != '\n') {
        if (length < line.size())
            line[length++] = c;
    }
    c = 0;
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
        for (std::size_t i = 0; i < promptSignals.size(); ++i)
            sigaction(promptSignals[i], &previous[i], nullptr);
        std::fputs("\n", stderr);
    }
    if (length > 0 && line[length - 1] == '\r')
        --length;
    // Decoded straight into the one string that holds it, with no buffer
    // in between that would be let go unwiped.
    QStringDecoder decoder(QStringDecoder::System);
    QString password(qsizetype(length), Qt::Uninitialized);
    QChar* const end =
        decoder.appendToBuffer(password.data(), QByteArrayView(line.data(), qsizetype(length)));
    password.truncate(end - password.constData());
    std::fill(line.begin(), line.end(), '\0');
    return password;
}

// The access token in path: the file's text without surrounding blanks and
// line breaks; empty, with a reason in problem, when it cannot be one.
QString readBearerToken(const QString& path, QString& problem)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        problem = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return {};
    }
    // One byte more than allowed is enough to recognise a file that is too large, without reading
    // all of it.
    QByteArray bytes = file.read(MaxTokenFileBytes + 1);
    const QString token = QString::fromUtf8(bytes).trimmed();
    // fill() keeps the size, so the check that follows still sees how much was read.
    bytes.fill('\0');
    if (bytes.size() > MaxTokenFileBytes)
        problem = QStringLiteral("%1 is too large for an access token").arg(path);
    else if (token.isEmpty())
        problem = QStringLiteral("%1 holds no access token").arg(path);
    else if (token.contains(QLatin1Char('\n')) || token.contains(QLatin1Char('\r')))
        problem = QStringLiteral("%1 holds more than one line").arg(path);
    return problem.isEmpty() ? token : QString();
}

// Server text goes out as the bytes the server sent (the client holds one
// character per byte); our own texts as UTF-8. On a terminal, control
// characters are shown as \xHH so that a server cannot drive the terminal.
void printLine(const QString& text, bool serverBytes)
{
    // Determined once, at the first line printed.
    static const bool terminal = isatty(STDOUT_FILENO);
    // toLatin1() turns each character back into the one byte it stands for, so U+00E9 goes out as
    // E9 and not as the two bytes of its UTF-8 form.
    QByteArray bytes = serverBytes ? text.toLatin1() : text.toUtf8();
    if (terminal)
        bytes = TerminalText(bytes);
    // Added after the conversion for the terminal, which would otherwise show the line break as an
    // escape.
    bytes += '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
    // Flushed line by line, so the output keeps up with the session when it goes to a pipe or
    // file.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    // The process will hold the password: no core dump, and no debugger of
    // the same user, may read it.
    ::prctl(PR_SET_DUMPABLE, 0);

    // No windows: the client and its wait need only QtCore and QtNetwork.
    QCoreApplication application(argc, argv);

    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.contains(QLatin1String("--help")) || arguments.contains(QLatin1String("-h"))) {
        std::fputs(usageText, stdout);
        return 0;
    }
    Options options;
    QString problem;
    if (!parseArguments(arguments, options, problem)) {
        std::fprintf(stderr, "postlark-pop3: %s\n\n%s", problem.toLocal8Bit().constData(), usageText);
        return ExitUsage;
    }

    if (!options.find.isEmpty())
        return FindServer(options.find, options.caFile, [](const QString& line) { printLine(line, false); });

    QString bearerToken;
    if (!options.bearerTokenFile.isEmpty()) {
        bearerToken = readBearerToken(options.bearerTokenFile, problem);
        if (bearerToken.isEmpty()) {
            std::fprintf(stderr, "postlark-pop3: %s\n", problem.toLocal8Bit().constData());
            return ExitUsage;
        }
    }

    TWait wait;
    wait.setInterval(1000);
    TPop3Client client;
    client.setWait(&wait);
    client.setTimeOut(options.timeout);
    client.setHost(options.address);
    client.setUserName(options.user);
    client.setCaFile(options.caFile);
    client.setRequireStls(options.stls);
    if (bearerToken.isEmpty())
        client.setPassWord(readPassword());
    else
        client.setBearerToken(bearerToken);

    client.OnDisplay = [](QObject*, const QString& text) {
        printLine(text, text.startsWith(QLatin1String("< ")));
    };
    auto printData = [&client](QObject*) { printLine(QStringLiteral("| ") + client.LastResponse(), true); };
    client.OnListLine = printData;
    client.OnMessageLine = printData;
    client.OnUidlLine = printData;
    client.OnCapaLine = printData;

    bool allSucceeded = true;
    auto run = [&](const char* name, auto operation) {
        bool ok = false;
        try {
            ok = operation();
        } catch (const ESocketException& error) {
            printLine(QStringLiteral("error: ") + error.Message(), false);
        } catch (const std::exception& error) {
            printLine(QStringLiteral("error: ") + QString::fromLocal8Bit(error.what()), false);
        }
        allSucceeded = allSucceeded && ok;
        printLine(QStringLiteral("%1: %2 count=%3 size=%4 num=%5")
                      .arg(QLatin1String(name), ok ? QStringLiteral("true") : QStringLiteral("false"))
                      .arg(client.MsgCount())
                      .arg(client.MsgSize())
                      .arg(client.MsgNum()),
                  false);
    };

    run("connect", [&] { return client.Connect(); });
    // A refused certificate: its fingerprint lets the user compare it with
    // the one the server's administrator publishes.
    if (client.ProtocolState() == pop3Disconnected && client.HasPeerCertificate())
        printLine(QStringLiteral("server certificate SHA-256 ") +
                      TWSocket::FingerprintText(TWSocket::Sha256Of(client.PeerCertificate())),
                  false);
    run("stat", [&] { return client.Stat(); });
    // Logged in, the session needs the password no more.
    if (client.ProtocolState() == pop3Transaction)
        client.WipePassWord();
    for (const Operation& operation : std::as_const(options.operations)) {
        client.setMsgNum(operation.number); // 0 for a list of all messages
        switch (operation.kind) {
        case Operation::List:
            run("list", [&] { return client.List(); });
            break;
        case Operation::Uidl:
            run("uidl", [&] { return operation.number > 0 ? client.Uidl(operation.number) : client.Uidl(); });
            break;
        case Operation::Top:
            client.setMsgLines(operation.lines);
            run("top", [&] { return client.Top(); });
            break;
        case Operation::Dele:
            run("dele", [&] { return client.Dele(); });
            break;
        }
    }
    run("quit", [&] { return client.Quit(); });
    client.WipePassWord();
    return allSucceeded ? 0 : ExitFailed;
}
