// TPop3Client against the scripted server: the exact bytes it sends, the
// exact trace it reports, and how it ends when the server misbehaves.

#include "platform/wait.h"
#include "pop3/pop3client.h"
#include "scriptedpop3server.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <algorithm>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The CAPA of a server that knows no CAPA, as every connection asks it.
const char noCapa[] = "C: CAPA\nS: -ERR unknown command\n";

// The usual start of a session: greeting, CAPA, USER ann, PASS s3cret.
const char loginScript[] = R"(
    S: +OK ready
    C: CAPA
    S: +OK
    S: USER
    S: .
    C: USER ann
    S: +OK
    C: PASS s3cret
    S: +OK logged in
)";

// Puts the login dialogue in front of rest, so rest describes only what follows a successful PASS.
// loginScript ends with a line break, so rest can start with a step such as "C: STAT" at once or
// with a line break of its own. The CAPA of the connection is already answered here and must not
// be scripted again.
QString withLogin(const char* rest)
{
    return QLatin1String(loginScript) + QLatin1String(rest);
}

// A loopback port where nobody listens.
quint16 closedPort()
{
    // Port 0 lets the system pick a free port. The number has to be read before close(), because a
    // QTcpServer that no longer listens reports port 0.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// A listening socket whose accept queue is full, so that a further connect
// is never answered: the kernel drops its SYN.
class SilentListener
{
public:
    // Every failed step returns early and leaves m_port at 0, which is how a caller learns that
    // the listener is unusable; a constructor has no return value to tell it with.
    SilentListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The braces zero the structure, so sin_port is 0 and bind() picks a free port.
        // getsockname() then writes the chosen port back into the same structure, and the connects
        // below reuse it as their target.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_fd, 0) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        // Set only after socket, bind, listen and getsockname have all succeeded, so a port other
        // than 0 means the socket listens.
        m_port = ntohs(address.sin_port);
        // Fill the queue; these connects complete without being accepted.
        for (int i = 0; i < 4; ++i) {
            // Non-blocking, because a connect that finds the queue full gets no answer and would
            // otherwise hang the constructor. The result of connect() is not looked at: a
            // non-blocking connect normally reports that it is still in progress.
            const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
            // Kept until the destructor, so the descriptors stay open for as long as the listener
            // does.
            m_fillers.push_back(filler);
        }
    }
    // Handles a half-built object too: the list of fillers is then empty, and m_fd may be a valid
    // descriptor although m_port is still 0, for instance when bind() failed.
    ~SilentListener()
    {
        for (int filler : m_fillers)
            ::close(filler);
        // The test is on the descriptor and not on the port, since socket() can succeed and a
        // later step fail.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // 0 if the setup failed; check it before connecting.
    quint16 port() const { return m_port; }

private:
    // -1 until socket() has returned a descriptor.
    int m_fd = -1;
    quint16 m_port = 0;
    std::vector<int> m_fillers;
};

} // namespace

// Each test queues scripts on m_server, one for each connection it expects, then drives m_client
// and compares three records: the bytes the server received, m_trace with the text the client
// displays, and m_events with the calls of its message and listing handlers. The client connects
// and logs in by itself when a command needs it, so many tests start with Stat() or Top() alone,
// and their script must begin with the greeting. State left by a test does not reach the next one,
// because init() builds wait, client and server anew.
class TestPop3Client : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls init() and cleanup() around every test function, and for a function with a
    // _data slot around every row, so each row has its own server and its own client.
    void init();
    void cleanup();

    void statFromDisconnectedTracesEveryStep();
    void refusedPasswordKeepsSessionWaitingForPass();
    // QtTest pairs a slot with the slot of the same name plus _data and runs it once for each row;
    // renaming one of the two breaks the pair.
    void listOneMessage_data();
    void listOneMessage();
    void listAllMessagesFiresEvents();
    void uidlOneMessage_data();
    void uidlOneMessage();
    void uidlAllMessagesFiresEvents();
    void uidlListHasReplyLimits();
    void listAndTop_data();
    void listAndTop();
    void topHandsOutDataLines();
    void topWithNegativeLinesDoesNothing();
    void disconnectDuringTop();
    void wholeReplyBeforeTheClose_data();
    void wholeReplyBeforeTheClose();
    void receiveTimeoutDuringTop();
    void timedOutReplyEndsTheSession();
    void brokenStatusLineIsNoReply_data();
    void brokenStatusLineIsNoReply();
    void endlessStatusLineEndsAtItsBound();
    void zeroTimeOutWaitsFifteenTicks();
    void overlongReplyIsAbandoned_data();
    void overlongReplyIsAbandoned();
    void headerBlockHasBoundsOfItsOwn_data();
    void headerBlockHasBoundsOfItsOwn();
    void failsBeforeAnyConnection_data();
    void failsBeforeAnyConnection();
    void refusedConnectEndsWaitAtOnce();
    void unansweredConnectTimesOut();
    void badGreeting_data();
    void badGreeting();
    void longGreetingDoesNotShiftReplies();
    void deleFromDisconnectedLogsInAndStaysOpen();
    void commandsInvalidOnceLoggedIn();
    void lineBreakInCredentialsIsRefused_data();
    void lineBreakInCredentialsIsRefused();
    void wireTextEncoding();
    void implicitTls_data();
    void implicitTls();
    void mailboxModeServesSeveralConnections();
    void capa_data();
    void capa();
    void capaAfterLoginSendsOnlyCapa();
    void capaReplyThatNeverEnds_data();
    void capaReplyThatNeverEnds();
    void capaHasBoundsOfItsOwn_data();
    void capaHasBoundsOfItsOwn();
    void listingHasBoundsOfItsOwn_data();
    void listingHasBoundsOfItsOwn();

private:
    // The helpers stand outside the slots section because QtTest would run a private slot without
    // parameters as a test.
    void useScript(const QString& script);
    void verifyServer();
    void verifyPasswordNeverTraced();

    // The client gets this as a raw pointer through setWait(). Declared before m_client, it is
    // also destroyed after it.
    std::unique_ptr<TWait> m_wait;
    std::unique_ptr<TPop3Client> m_client;
    std::unique_ptr<ScriptedPop3Server> m_server;
    // Display lines and capability lines share one list, so that a comparison also checks their
    // order relative to each other.
    QStringList m_trace;
    // Calls of the message, LIST and UIDL handlers in order, with the values the client showed at
    // the moment of the call.
    QStringList m_events;
};

// The handlers capture this and write to m_trace and m_events, so both lists are emptied before a
// new client can add to them. If the server can't listen, QVERIFY fails here and QtTest skips the
// test function.
void TestPop3Client::init()
{
    m_trace.clear();
    m_events.clear();
    m_wait = std::make_unique<TWait>();
    // Length of a tick in milliseconds. setTimeOut() counts ticks, so the 500 below are 500 x 10
    // ms = 5 s, and the 5 that several tests set are 50 ms.
    m_wait->setInterval(10);
    m_client = std::make_unique<TPop3Client>();
    m_client->setWait(m_wait.get());
    m_client->setTimeOut(500); // 5 s: only the time-out tests wait for it
    m_client->setUserName(QStringLiteral("ann"));
    m_client->setPassWord(QStringLiteral("s3cret"));
    m_client->OnDisplay = [this](QObject* sender, const QString& text) {
        // A failing QCOMPARE returns from this lambda only: the test is marked as failed, and the
        // text is missing from the trace.
        QCOMPARE(sender, m_client.get());
        m_trace << text;
    };
    // The bar marks a line of the capability list, which would otherwise look like text that came
    // through OnDisplay.
    m_client->OnCapaLine = [this](QObject*) { m_trace << QStringLiteral("| ") + m_client->LastResponse(); };
    // Builds a handler that logs a fixed name. The inner lambda copies the pointer and not the
    // text, so pass string literals only.
    auto record = [this](const char* name) {
        return [this, name](QObject*) { m_events << QLatin1String(name); };
    };
    // The handler receives nothing but the sender, so the line has to be read from LastResponse()
    // while the handler runs; after the reply it is empty.
    auto recordLine = [this](QObject*) { m_events << QStringLiteral("line:") + m_client->LastResponse(); };
    m_client->OnMessageBegin = record("begin");
    m_client->OnMessageLine = recordLine;
    m_client->OnMessageEnd = record("end");
    m_client->OnListBegin = record("list begin");
    // Logs number and size as they stand during the call, which shows that both are set before the
    // handler runs.
    m_client->OnListLine = [this](QObject*) {
        m_events << QStringLiteral("entry %1 %2").arg(m_client->MsgNum()).arg(m_client->MsgSize());
    };
    m_client->OnListEnd = record("list end");
    m_client->OnUidlBegin = record("uidl begin");
    // The brackets make an empty id visible: a line that is no entry becomes "id 0 []".
    m_client->OnUidlLine = [this](QObject*) {
        m_events << QStringLiteral("id %1 [%2]").arg(m_client->MsgNum()).arg(m_client->MsgUidl());
    };
    m_client->OnUidlEnd = record("uidl end");
    // The server must listen before its address is asked for, since the port is known only then.
    m_server = std::make_unique<ScriptedPop3Server>();
    QVERIFY(m_server->listen());
    m_client->setHost(m_server->address());
}

// The client goes first: it may still have a connection to the server, and it holds a raw pointer
// to the wait object. QtTest runs this after a failed test as well.
void TestPop3Client::cleanup()
{
    m_client.reset();
    m_server.reset();
    m_wait.reset();
}

// Scripts are used up one for each connection, in the order added. Add a script before the call
// that connects; a test that expects two connections adds two.
void TestPop3Client::useScript(const QString& script)
{
    m_server->addScript(script);
}

// The client may return before the server has worked through its last step, so the first check is
// repeated while events are processed. A failure leaves only this helper and not the test that
// called it; the test is still reported as failed.
void TestPop3Client::verifyServer()
{
    QTRY_VERIFY(m_server->scriptsDone());
    QVERIFY2(m_server->errors().isEmpty(), qPrintable(m_server->errors().join(QLatin1Char('\n'))));
}

// Looks for the fixed text "s3cret", so it proves something only in tests whose password contains
// it. On a failure it prints the line that gave the password away.
void TestPop3Client::verifyPasswordNeverTraced()
{
    for (const QString& text : std::as_const(m_trace))
        QVERIFY2(!text.contains(QLatin1String("s3cret")), qPrintable(text));
}

// A single Stat() on a fresh client has to connect, read the greeting, ask CAPA, log in and send
// STAT. Trace and sent bytes are compared as whole lists, so a step that is extra, missing or out
// of order fails as well.
void TestPop3Client::statFromDisconnectedTracesEveryStep()
{
    useScript(withLogin(R"(
        C: STAT
        S: +OK 3 1200
        C: QUIT
        S: +OK bye
        CLOSE
    )"));
    // Both are sent trimmed.
    m_client->setUserName(QStringLiteral(" ann\t"));
    // The escape ends before the s, which is no hex digit, so the password starts with the control
    // character 1. Trimming therefore has to remove control characters too, not just blanks.
    m_client->setPassWord(QStringLiteral("\x01s3cret "));

    QVERIFY(m_client->Stat());
    QCOMPARE(m_client->ProtocolState(), pop3Transaction);
    QCOMPARE(m_client->MsgCount(), 3);
    QCOMPARE(m_client->MsgSize(), 1200);
    QVERIFY(m_client->Quit());
    QCOMPARE(m_client->ProtocolState(), pop3Disconnected);

    const QStringList expected = {
        "Connected with POP3 server",
        "< +OK ready",
        "> CAPA",
        "< +OK",
        "| USER",
        "> USER ann",
        "< +OK",
        "> PASS ****",
        "< +OK logged in",
        "> STAT",
        "< +OK 3 1200",
        "> QUIT",
        "< +OK bye",
    };
    // The trace shows "PASS ****" at the place where the server received "PASS s3cret"; the two
    // comparisons together prove that only the display is masked.
    QCOMPARE(m_trace, expected);
    const QList<QByteArray> sent = {"CAPA\r\n", "USER ann\r\n", "PASS s3cret\r\n", "STAT\r\n", "QUIT\r\n"};
    QCOMPARE(m_server->received(0), sent);
    QVERIFY(m_client->ErrorMessage().isEmpty());
    // The last reply can still be read after Quit() has closed the session.
    QCOMPARE(m_client->LastResponse(), QStringLiteral("+OK bye"));
    verifyServer();
}

// The script holds USER once and PASS twice. If the client sent USER again on the second try, the
// server would meet a command its script doesn't expect.
void TestPop3Client::refusedPasswordKeepsSessionWaitingForPass()
{
    useScript(QStringLiteral(R"(
        S: +OK ready
        C: CAPA
        S: -ERR unknown command
        C: USER ann
        S: +OK
        C: PASS s3cret
        S: -ERR Password failed for ann
        C: PASS s3cret
        S: -ERR Password failed for ann
        C: QUIT
        S: +OK bye
    )"));
    QVERIFY(!m_client->Stat());
    QCOMPARE(m_client->MsgCount(), 0);
    QCOMPARE(m_client->MsgSize(), 0);
    QCOMPARE(m_client->ProtocolState(), pop3WaitingPass);
    // A refusal by the server is a valid reply and no error of the client, so it shows in
    // LastResponse() and ErrorMessage() stays empty.
    QVERIFY(m_client->ErrorMessage().isEmpty());
    QCOMPARE(m_client->LastResponse(), QStringLiteral("-ERR Password failed for ann"));
    QCOMPARE(m_trace.last(), QStringLiteral("< -ERR Password failed for ann"));

    // The next transaction command tries the password again, without USER.
    QVERIFY(!m_client->Stat());
    QCOMPARE(m_client->ProtocolState(), pop3WaitingPass);
    // Quit() has to say QUIT here although the login never succeeded, because the connection is
    // still open.
    QVERIFY(m_client->Quit());
    verifyPasswordNeverTraced();
    verifyServer();
}

void TestPop3Client::listOneMessage_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("num");
    QTest::addColumn<int>("size");

    QTest::newRow("positive") << "+OK 5 1200" << true << 5 << 1200;
    QTest::newRow("server's own number") << "+OK 6 99" << true << 6 << 99;
    // 5 is the number the test set and 640 the size that STAT reported before; a refused LIST must
    // overwrite neither.
    QTest::newRow("negative keeps both") << "-ERR no such message" << false << 5 << 640;
}

void TestPop3Client::listOneMessage()
{
    QFETCH(QString, reply);
    // The STAT before the LIST gives MsgSize() the known value 640. Without it, the refused row
    // could not tell an untouched size from one that was reset.
    useScript(withLogin("C: STAT\nS: +OK 2 640\nC: LIST 5\nS: ") + reply + QLatin1Char('\n'));
    m_client->setMsgNum(5);
    QVERIFY(m_client->Stat());
    // QTEST compares with the named column of the current row, so the expected values need no
    // QFETCH.
    QTEST(m_client->List(), "ok");
    QTEST(m_client->MsgNum(), "num");
    QTEST(m_client->MsgSize(), "size");
    QCOMPARE(m_trace.last(), QStringLiteral("< ") + reply);
    verifyServer();
}

void TestPop3Client::listAllMessagesFiresEvents()
{
    useScript(withLogin(R"(
        C: LIST
        S: +OK 2 messages (320 octets)
        S: 1 120
        S: 2 200
        S: .
    )"));
    // Number 0 asks for the whole mailbox: LIST goes out without an argument and the reply has
    // many lines. With a number set, as in listOneMessage(), the reply is a single line.
    m_client->setMsgNum(0);
    QVERIFY(m_client->List());
    QCOMPARE(m_events, QStringList({"list begin", "entry 1 120", "entry 2 200", "list end"}));
    QVERIFY(m_client->LastResponse().isEmpty());
    // After the listing, number and size keep the values of its last entry.
    QCOMPARE(m_client->MsgNum(), 2);
    QCOMPARE(m_client->MsgSize(), 200);
    // Only the status line is traced, never the data lines.
    QCOMPARE(m_trace.mid(m_trace.size() - 2), QStringList({"> LIST", "< +OK 2 messages (320 octets)"}));
    verifyServer();
}

void TestPop3Client::uidlOneMessage_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("num");
    QTest::addColumn<QString>("id");

    // A sample that runs from '!' to '~', the first and the last character allowed in a unique id,
    // with the punctuation between them.
    const QString odd = QStringLiteral("!\"#$%&'()*+,-./0123456789:;<=>?@AZ[\\]^_`az{|}~");
    // 70 characters is the longest id allowed. Together with the row of 71 this pins both sides of
    // the limit.
    const QString longest(70, QLatin1Char('~'));
    QTest::newRow("positive") << "+OK 3 QQ1a.17" << true << 3 << "QQ1a.17";
    QTest::newRow("every odd but legal character") << "+OK 3 " + odd << true << 3 << odd;
    QTest::newRow("70 characters") << "+OK 3 " + longest << true << 3 << longest;
    // One character too many voids the whole answer: the number falls to 0 and the id is empty,
    // not cut to 70.
    QTest::newRow("71 characters") << "+OK 3 " + longest + QLatin1Char('~') << false << 0 << "";
    // The answer is well formed but for message 4 while 3 was asked. The call fails, yet number
    // and id show what the server said.
    QTest::newRow("another message") << "+OK 4 abc" << false << 4 << "abc";
    QTest::newRow("no id") << "+OK 3" << false << 0 << "";
    // The tab stands for the characters outside the allowed range; number and id are dropped
    // together.
    QTest::newRow("control character in id") << "+OK 3 ab\tc" << false << 0 << "";
    QTest::newRow("refused") << "-ERR no such message" << false << 0 << "";
}

void TestPop3Client::uidlOneMessage()
{
    QFETCH(QString, reply);
    useScript(withLogin("C: UIDL 3\nS: ") + reply + QLatin1Char('\n'));
    QTEST(m_client->Uidl(3), "ok");
    QTEST(m_client->MsgNum(), "num");
    QTEST(m_client->MsgUidl(), "id");
    // The trace shows the reply as it came, also in the rows where the client rejects it.
    QCOMPARE(m_trace.mid(m_trace.size() - 2), QStringList({"> UIDL 3", "< " + reply}));
    // A UIDL for one message has a one-line reply and must not fire the listing handlers.
    QVERIFY(m_events.isEmpty());
    verifyServer();
}

// The id "..dotted" keeps both dots, because dot removal concerns only the start of a line and
// this line starts with "2". In "3 two words" the blank makes the id invalid, so the line counts
// as no entry.
void TestPop3Client::uidlAllMessagesFiresEvents()
{
    useScript(withLogin(R"(
        C: UIDL
        S: +OK unique-id listing follows
        S: 1 whqtswO00WBw418f9t5JxYwZ
        S: 2 ..dotted
        S: 3 two words
        S: .
    )"));
    QVERIFY(m_client->Uidl());
    // A line that is no entry still reaches the handler, with no number and no id.
    QCOMPARE(m_events, QStringList({"uidl begin", "id 1 [whqtswO00WBw418f9t5JxYwZ]", "id 2 [..dotted]",
                                    "id 0 []", "uidl end"}));
    QVERIFY(m_client->LastResponse().isEmpty());
    QCOMPARE(m_trace.mid(m_trace.size() - 2), QStringList({"> UIDL", "< +OK unique-id listing follows"}));
    verifyServer();
}

void TestPop3Client::uidlListHasReplyLimits()
{
    useScript(withLogin(R"(
        C: UIDL
        S: +OK
        FLOOD: 1 same
    )"));
    // Only the line bound is lowered; the character bound stays at its default, so it is the 50
    // lines that end the flood.
    m_client->setReplyLimits(TPop3Client::DefaultMaxReplyChars, 50);
    QVERIFY(!m_client->Uidl());
    QCOMPARE(m_client->ErrorMessage(), QStringLiteral("-ERR Reply too long"));
    QCOMPARE(m_events.first(), QStringLiteral("uidl begin"));
    QCOMPARE(m_events.last(), QStringLiteral("uidl end"));
    // 50 entries, plus "uidl begin" and "uidl end". The end handler fires although the reply was
    // abandoned, so a caller can rely on the pair.
    QCOMPARE(m_events.size(), 52);
}

// The window says how many commands may be out without a reply. With 1 the script alternates
// between command and reply; with 4 all four commands for messages 2 and 3 stand before the first
// reply. Message 3 gives 130, so a size taken from the wrong LIST would show.
void TestPop3Client::listAndTop_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("done");
    QTest::addColumn<bool>("open"); // the session stands afterwards

    // One after the other: each command waits for the reply before it.
    QTest::newRow("one by one") << 1 << withLogin(R"(
        C: LIST 2
        S: +OK 2 120
        C: TOP 2 0
        S: +OK
        S: Subject: two
        S: .
        C: LIST 3
        S: +OK 3 130
        C: TOP 3 0
        S: +OK
        S: Subject: three
        S: .
    )") << true << QStringList{"2 120 [Subject: two]", "3 130 [Subject: three]"}
                                << true;
    // Pipelined: every command is sent before the first reply comes.
    QTest::newRow("pipelined") << 4 << withLogin(R"(
        C: LIST 2
        C: TOP 2 0
        C: LIST 3
        C: TOP 3 0
        S: +OK 2 120
        S: +OK
        S: Subject: two
        S: .
        S: +OK 3 130
        S: +OK
        S: Subject: three
        S: .
    )") << true << QStringList{"2 120 [Subject: two]", "3 130 [Subject: three]"}
                               << true;
    // A refusal with replies still due ends the connection.
    QTest::newRow("pipelined, second refused") << 4 << withLogin(R"(
        C: LIST 2
        C: TOP 2 0
        C: LIST 3
        C: TOP 3 0
        S: +OK 2 120
        S: +OK
        S: Subject: two
        S: .
        S: -ERR no such message
        S: -ERR no such message
    )") << false << QStringList{"2 120 [Subject: two]"}
                                               << false;
    // With a window of 1 nothing else is due when LIST 3 is refused, so the session can stay open.
    // TOP 3 0 isn't in the script because it must not be sent.
    QTest::newRow("one by one, second refused") << 1 << withLogin(R"(
        C: LIST 2
        S: +OK 2 120
        C: TOP 2 0
        S: +OK
        S: Subject: two
        S: .
        C: LIST 3
        S: -ERR no such message
    )") << false << QStringList{"2 120 [Subject: two]"}
                                                << true;
}

void TestPop3Client::listAndTop()
{
    QFETCH(int, window);
    QFETCH(QString, script);
    QFETCH(QStringList, done);
    useScript(script);
    // lines collects the message being read, and the callback files it under its number and
    // empties it for the next one.
    QStringList lines, seen;
    // Replaces the handler from init(), so in this test the data lines don't go to m_events.
    m_client->OnMessageLine = [&](QObject*) { lines << m_client->LastResponse(); };
    // The callback runs once for each message whose LIST and TOP have both succeeded. MsgSize()
    // must then still be the size of that message, even when further replies are already waiting.
    const bool ok = m_client->ListAndTop({2, 3}, window, [&](int number) {
        seen << QStringLiteral("%1 %2 [%3]").arg(number).arg(m_client->MsgSize()).arg(lines.join(u'|'));
        lines.clear();
    });
    QTEST(ok, "ok");
    QCOMPARE(seen, done);
    // Compared as a bool, so a closed session in the refused row is an expected result and not a
    // failure.
    QTEST(m_client->ProtocolState() == pop3Transaction, "open");
    QTRY_VERIFY(m_server->scriptsDone());
    verifyServer();
}

// Covers the two things done to data lines: removing the dot the server puts before a line that
// starts with one, and cutting long lines into pieces of 254 characters. The dot rule applies to
// the start of a line and not to the start of a piece.
void TestPop3Client::topHandsOutDataLines()
{
    // 300 characters arrive as pieces of 254 and 46.
    const QString longLine(300, QLatin1Char('x'));
    // 255 characters, so the second piece is a lone dot. Taken for a line of its own it would end
    // the message early, and the rest would be read as the next reply.
    const QString cutBeforeDot = QString(254, QLatin1Char('y')) + QLatin1Char('.');
    // 256 characters, so the second piece is "..". Taken for a line start it would lose one dot.
    const QString cutBeforeDots = QString(254, QLatin1Char('z')) + QLatin1String("..");
    useScript(withLogin(R"(
        C: TOP 3 0
        S: +OK top of message follows
        S: From: ann@example.org
        S: ..
        S: ..From x
        S: )") +
              longLine + QLatin1String("\nS: ") + cutBeforeDot + QLatin1String("\nS: ") + cutBeforeDots +
              QLatin1String("\nS: .Subject: dots\nS:\nS: .\n"));
    m_client->setMsgNum(3);
    m_client->setMsgLines(0);
    QVERIFY(m_client->Top());

    const QStringList expected = {
        "begin",
        "line:From: ann@example.org",
        "line:.",
        "line:.From x",
        "line:" + longLine.left(254),
        "line:" + longLine.mid(254), // 46 characters
        "line:" + cutBeforeDot.left(254),
        "line:.", // continues the cut line: data, not the end
        "line:" + cutBeforeDots.left(254),
        "line:..", // a continuation keeps its dots
        "line:Subject: dots",
        "line:",
        "end",
    };
    // On the wire ".." stands for ".", "..From x" for ".From x" and ".Subject: dots" for "Subject:
    // dots". The empty line arrives as an empty event and does not end the message.
    QCOMPARE(m_events, expected);
    QVERIFY(m_client->LastResponse().isEmpty());
    QCOMPARE(m_trace.last(), QStringLiteral("< +OK top of message follows"));
    verifyServer();
}

// The negative count is caught before anything is sent: no connection is made although the client
// is disconnected, and neither a trace line nor a handler call appears.
void TestPop3Client::topWithNegativeLinesDoesNothing()
{
    m_client->setMsgNum(1);
    m_client->setMsgLines(-1);
    QVERIFY(!m_client->Top());
    QVERIFY(m_trace.isEmpty());
    QVERIFY(m_events.isEmpty());
    QCOMPARE(m_server->connectionCount(), 0);
}

void TestPop3Client::disconnectDuringTop()
{
    // The delay separates the close from the data line. The case where both arrive together is
    // tested in wholeReplyBeforeTheClose().
    useScript(withLogin(R"(
        C: TOP 1 0
        S: +OK
        S: From: ann@example.org
        DELAY 200
        CLOSE
    )"));
    m_client->setMsgNum(1);
    QVERIFY(!m_client->Top());
    QCOMPARE(m_trace.last(), QStringLiteral("-ERR Disconneced unexpectedly"));
    QCOMPARE(m_client->ErrorMessage(), QStringLiteral("-ERR Disconneced unexpectedly"));
    // The end handler fires although the message is incomplete, so only the return value of Top()
    // tells a whole message from a part.
    QCOMPARE(m_events, QStringList({"begin", "line:From: ann@example.org", "end"}));
    QCOMPARE(m_client->ProtocolState(), pop3Disconnected);
    // Nothing is left to say goodbye to.
    QVERIFY(m_client->Quit());
    verifyServer();
    // CAPA, USER, PASS and TOP: the Quit() above succeeded without sending anything.
    QCOMPARE(m_server->received(0).size(), 4);
}

// The raw string literals keep the backslashes, so the script receives the two characters "\r" as
// text and its R step turns them into the byte. R adds no line end of its own, which allows a
// reply to stop in the middle of a line.
void TestPop3Client::wholeReplyBeforeTheClose_data()
{
    QTest::addColumn<QString>("reply"); // raw bytes after TOP, then the server closes
    QTest::addColumn<bool>("whole");
    QTest::addColumn<QStringList>("events");
    const QStringList threeLines{"begin", "line:From: ann@example.org", "line:Subject: hi", "line:", "end"};
    QTest::newRow("whole reply") << R"(+OK\r\nFrom: ann@example.org\r\nSubject: hi\r\n\r\n.\r\n)" << true
                                 << threeLines;
    // All three data lines are delivered, but without the final dot line the client can't know
    // that the message was complete.
    QTest::newRow("end line missing")
        << R"(+OK\r\nFrom: ann@example.org\r\nSubject: hi\r\n\r\n)" << false << threeLines;
    // A dot without its line end is not yet the end of the message: it could be the start of a
    // longer line.
    QTest::newRow("last line cut off")
        << R"(+OK\r\nFrom: ann@example.org\r\nSubject: hi\r\n\r\n.)" << false << threeLines;
}

void TestPop3Client::wholeReplyBeforeTheClose()
{
    QFETCH(QString, reply);
    QFETCH(bool, whole);
    QFETCH(QStringList, events);
    // Everything in one send, the close right behind it: the client learns
    // of the close before it has read the lines.
    useScript(withLogin(R"(
        C: TOP 1 0
        R: )") +
              reply + QLatin1String("\n        CLOSE\n"));
    m_client->setMsgNum(1);
    // The same events come in all rows; only the result differs. The close must not make the
    // client drop lines that have already arrived.
    QCOMPARE(m_client->Top(), whole);
    QCOMPARE(m_events, events);
    if (whole) {
        QVERIFY(m_client->ErrorMessage().isEmpty());
        QVERIFY(!m_trace.contains(QStringLiteral("-ERR Disconneced unexpectedly")));
    } else {
        QCOMPARE(m_client->ErrorMessage(), QStringLiteral("-ERR Disconneced unexpectedly"));
    }
    // Succeeds in every row, whether or not the client has noticed the close by now.
    QVERIFY(m_client->Quit());
    verifyServer();
}

void TestPop3Client::receiveTimeoutDuringTop()
{
    useScript(withLogin(R"(
        C: TOP 1 0
        S: +OK
        S: From: ann@example.org
        STALL
    )"));
    m_client->setMsgNum(1);
    // 5 ticks of 10 ms, so the test waits about 50 ms for the line that never comes.
    m_client->setTimeOut(5);
    QVERIFY(!m_client->Top());
    QCOMPARE(m_trace.last(), QStringLiteral("-ERR Receive Timeout"));
    QCOMPARE(m_client->ErrorMessage(), QStringLiteral("-ERR Receive Timeout"));
    QCOMPARE(m_events, QStringList({"begin", "line:From: ann@example.org", "end"}));
    // The rest of the reply could still come and pass as the next reply: the
    // connection goes.
    QCOMPARE(m_client->ProtocolState(), pop3Disconnected);
    QVERIFY(m_client->LastReplyTimedOut());
    // The server notices the close only when its events are processed, hence the repeated check.
    QTRY_COMPARE(m_server->openConnections(), 0);
    verifyServer();
}

void TestPop3Client::timedOutReplyEndsTheSession()
{
    // STAT gets no answer in time; its late answer must not pass as the
    // answer to anything else, so that connection is given up and the next
    // Connect begins a new session.
    useScript(withLogin(R"(
        C: STAT
        STALL
    )"));
    useScript(withLogin(R"(
        C: STAT
        S: +OK 2 20
        C: QUIT
        S: +OK bye
    )"));
    // Logs in while the time-out is still 5 s, so the 50 ms set afterwards apply to STAT alone and
    // a slow login can't fail the test.
    QVERIFY(m_client->Pass());
    m_client->setTimeOut(5);
    QVERIFY(!m_client->Stat());
    // An empty reply is traced as the bare prefix. LastReplyTimedOut() is then the one sign of the
    // cause, because ErrorMessage() stays empty for a missing status line.
    QCOMPARE(m_trace.last(), QStringLiteral("< "));
    QCOMPARE(m_client->MsgCount(), 0);
    QCOMPARE(m_client->ProtocolState(), pop3Disconnected);
    QVERIFY(m_client->LastReplyTimedOut());
    QVERIFY(m_client->ErrorMessage().isEmpty());

    // Back to 5 s before the client connects again, since the new login needs the time.
    m_client->setTimeOut(500);
    // This one call connects, logs in and sends STAT on the second script.
    QVERIFY(m_client->Stat());
    QCOMPARE(m_client->MsgCount(), 2);
    QVERIFY(!m_client->LastReplyTimedOut());
    QVERIFY(m_client->Quit());
    QCOMPARE(m_server->connectionCount(), 2);
    verifyServer();
}

// The half line "+OK 3 3" would parse as three mails of 3 octets. It has no line end, so the count
// may have been cut short (3 or 35?), and none of it may be used.
void TestPop3Client::brokenStatusLineIsNoReply_data()
{
    QTest::addColumn<QString>("script"); // the steps after STAT
    QTest::addColumn<bool>("timedOut");
    QTest::addColumn<QString>("error");
    QTest::newRow("cut by the time-out") << "R: +OK 3 3\nSTALL\n" << true << "";
    QTest::newRow("cut by the close") << "R: +OK 3 3\nCLOSE\n" << false << "";
    // The raw flood adds digits without a line end, so the number would grow for ever; the length
    // bound has to stop it.
    QTest::newRow("endless") << "R: +OK 3 3\nFLOOD RAW: 3333333333333333\n" << false << "-ERR Reply too long";
}

void TestPop3Client::brokenStatusLineIsNoReply()
{
    QFETCH(QString, script);
    QFETCH(bool, timedOut);
    QFETCH(QString, error);
    useScript(withLogin("C: STAT\n") + script);
    QVERIFY(m_client->Pass());
    // Only the row that waits for the time-out has a short one.
    m_client->setTimeOut(timedOut ? 20 : 1000);
    QElapsedTimer spent;
    spent.start();
    QVERIFY(!m_client->Stat());
    // Not the three mails the half line seemed to say.
    QCOMPARE(m_client->MsgCount(), 0);
    // The half line is shown in the trace but is not offered as a response, so a caller can't take
    // it for one.
    QVERIFY(m_client->LastResponse().isEmpty());
    QVERIFY(std::any_of(m_trace.cbegin(), m_trace.cend(),
                        [](const QString& text) { return text.startsWith(QLatin1String("< +OK 3 3")); }));
    QCOMPARE(m_client->LastReplyTimedOut(), timedOut);
    QCOMPARE(m_client->ErrorMessage(), error);
    QCOMPARE(m_client->ProtocolState(), pop3Disconnected);
    // An endless line ends at its bound, long before the time-out.
    if (!timedOut)
        QVERIFY2(spent.elapsed() < 5000, qPrintable(QString::number(spent.elapsed())));
    QTRY_COMPARE(m_server->openConnections(), 0);
}

// The counterpart to the endless "+OK": here the start of the line is already negative, and the
// connection must still go, because the rest of the line would be read as the next reply.
void TestPop3Client::endlessStatusLineEndsAtItsBound()
{
    // The blank at the end of the flood line belongs to the repeated bytes; it is the blank
    // between the two copies in the expected trace. An editor that strips trailing blanks would
    // break the test.
    useScript(withLogin(R"(
        C: STAT
        FLOOD RAW: -ERR and never a line end 
    )"));
    QVERIFY(m_client->Pass());
    QVERIFY(!m_client->Stat());
    QCOMPARE(m_client->MsgCount(), 0);
    // The trace shows the kept part only.
    QCOMPARE(m_trace.at(m_trace.size() - 2).size(), 2 + TPop3Client::MaxStatusLine);
    QVERIFY(m_trace.at(m_trace.size() - 2).startsWith(QLatin1String("< -ERR and never a line end -ERR and")));
    QCOMPARE(m_trace.last(), QStringLiteral("-ERR Reply too long"));
    QVERIFY(!m_client->LastReplyTimedOut());
    QCOMPARE(m_client->ProtocolState(), pop3Disconnected);
    QVERIFY(m_client->Quit());
}

void TestPop3Client::zeroTimeOutWaitsFifteenTicks()
{
    // 15 ticks of 100 ms leave the late greeting ample time; no wait at all
    // would miss it.
    useScript(QStringLiteral("DELAY 50\nS: +OK ready\n") + QLatin1String(noCapa));
    // Ticks of 100 ms make the 15 ticks 1.5 s, against a greeting that is 50 ms late. With the 10
    // ms from init() they would be only 150 ms.
    m_wait->setInterval(100);
    m_client->setTimeOut(0);
    QVERIFY(m_client->Connect());
    QVERIFY(m_trace.contains(QStringLiteral("< +OK ready")));
    verifyServer();
}

// Each row sets one bound low and the other out of reach, so it is known which of the two ended
// the reply.
void TestPop3Client::overlongReplyIsAbandoned_data()
{
    QTest::addColumn<qint64>("maxChars");
    QTest::addColumn<int>("maxLines");
    QTest::newRow("too many characters") << qint64(64 * 1024) << 1000000;
    QTest::newRow("too many lines") << qint64(64 * 1024 * 1024) << 50;
}

void TestPop3Client::overlongReplyIsAbandoned()
{
    QFETCH(qint64, maxChars);
    QFETCH(int, maxLines);
    // Every line arrives in time, so no time-out would ever end this.
    const QString floodLine = QStringLiteral("Received: from somewhere by somewhere else");
    useScript(withLogin("C: TOP 1 0\nS: +OK\nFLOOD: ") + floodLine + QLatin1Char('\n'));
    // Sets both bounds for replies of many lines: characters first, then lines.
    m_client->setReplyLimits(maxChars, maxLines);
    m_client->setMsgNum(1);
    QVERIFY(!m_client->Top());
    QCOMPARE(m_client->ErrorMessage(), QStringLiteral("-ERR Reply too long"));
    QCOMPARE(m_trace.last(), QStringLiteral("-ERR Reply too long"));
    QCOMPARE(m_events.first(), QStringLiteral("begin"));
    QCOMPARE(m_events.last(), QStringLiteral("end"));
    // Whichever bound is the nearer ends the reply; each line counts with its CR LF.
    const qint64 mostLines = std::min(qint64(maxLines), maxChars / (floodLine.size() + 2));
    // The two events taken off are "begin" and "end".
    QVERIFY2(m_events.size() - 2 <= mostLines, qPrintable(QString::number(m_events.size() - 2)));
    // The rest of the reply cannot be told from later replies: the line goes.
    QCOMPARE(m_client->ProtocolState(), pop3Disconnected);
    QTRY_COMPARE(m_server->openConnections(), 0);
}

// TOP with 0 lines fetches only a header block, which has tighter bounds than replies in general.
// Each row breaks one of them: total time, number of lines, number of characters.
void TestPop3Client::headerBlockHasBoundsOfItsOwn_data()
{
    QTest::addColumn<QString>("reply"); // script steps after "+OK"
    QTest::addColumn<int>("lines");     // data lines it holds
    QTest::addColumn<QString>("error");
    // Each line within the time-out, the whole far beyond four of them.
    QString crawl;
    for (int i = 0; i < 40; ++i)
        crawl += QStringLiteral("SLOW 4: X-Crawl: %1\n").arg(i, 4, 10, QLatin1Char('0'));
    QTest::newRow("crawling") << crawl + "S: .\n" << 40 << "-ERR Receive Timeout";
    // Every line in time and far below the general bounds.
    QTest::newRow("too many lines")
        << QStringLiteral("REPEAT %1: Received: by x\nS: .\n").arg(TPop3Client::MaxHeaderLines + 1)
        << TPop3Client::MaxHeaderLines + 1 << "-ERR Reply too long";
    // "X-Long: " and 240 characters make 248, with CR LF 250; 1200 such lines are 300000
    // characters.
    QTest::newRow("too many characters")
        << QStringLiteral("REPEAT 1200: X-Long: %1\nS: .\n").arg(QString(240, QLatin1Char('x'))) << 1200
        << "-ERR Reply too long";
}

void TestPop3Client::headerBlockHasBoundsOfItsOwn()
{
    QFETCH(QString, reply);
    QFETCH(int, lines);
    QFETCH(QString, error);
    useScript(withLogin("C: TOP 1 0\nS: +OK\n") + reply);
    // 25 ticks of 10 ms are 250 ms for a single wait, so four of them, the measure for the
    // crawling row, are 1 s.
    m_client->setTimeOut(25);
    m_client->setMsgNum(1);
    QVERIFY(!m_client->Top());
    QCOMPARE(m_client->ErrorMessage(), error);
    // Fewer lines than the script holds, so the reply was cut off while it was still coming and
    // not rejected after its end.
    QVERIFY2(m_events.size() - 2 < lines, qPrintable(QString::number(m_events.size() - 2)));
    QVERIFY(m_events.size() - 2 <= TPop3Client::MaxHeaderLines);
    // What is left of the reply cannot be told from later replies.
    QCOMPARE(m_client->ProtocolState(), pop3Disconnected);
}

// Each row must fail with its error as the only trace line; a "Connected with POP3 server" would
// show that the check came too late.
void TestPop3Client::failsBeforeAnyConnection_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("withWait");
    QTest::addColumn<QString>("error");

    QTest::newRow("no wait object") << "127.0.0.1" << false << "-ERR No wait object";
    QTest::newRow("empty host") << "" << true << "-ERR No host specified";
    // The empty part between the two dots makes the name invalid, and .invalid is reserved, so the
    // row doesn't depend on the network of the machine.
    QTest::newRow("host that does not resolve")
        << "no-such-host..invalid" << true
        << "-ERR SetAddr: Cannot convert host address 'no-such-host..invalid'";
    // The highest port is 65535. The number must be refused and not cut to 16 bits, which would
    // give 4464.
    QTest::newRow("port out of range")
        << "127.0.0.1:70000" << true << "-ERR SetAddr: Cannot convert host address '127.0.0.1:70000'";
    QTest::newRow("unknown scheme") << "imap://127.0.0.1" << true
                                    << "-ERR SetAddr: Cannot convert host address 'imap://127.0.0.1'";
}

void TestPop3Client::failsBeforeAnyConnection()
{
    QFETCH(QString, host);
    QFETCH(bool, withWait);
    QFETCH(QString, error);
    m_client->setHost(host);
    if (!withWait)
        m_client->setWait(nullptr);
    // Stat() needs a connection first, so the failure of the connect comes out as the failure of
    // the command.
    QVERIFY(!m_client->Stat());
    QCOMPARE(m_client->ErrorMessage(), error);
    QCOMPARE(m_trace, QStringList({error}));
    QCOMPARE(m_client->ProtocolState(), pop3Disconnected);
    QCOMPARE(m_server->connectionCount(), 0);
}

// If the client only looked for the refusal at the next tick or at the time-out, this test would
// hang for an hour or more.
void TestPop3Client::refusedConnectEndsWaitAtOnce()
{
    // One tick an hour: only the refusal itself can end this wait.
    m_wait->setInterval(3600 * 1000);
    const QString host = QStringLiteral("127.0.0.1:%1").arg(closedPort());
    m_client->setHost(host);
    QVERIFY(!m_client->Connect());
    // The message quotes the host as it was set, with its port.
    const QString error = QStringLiteral("-ERR Can't connect to host '") + host + QLatin1Char('\'');
    QCOMPARE(m_client->ErrorMessage(), error);
    QCOMPARE(m_trace, QStringList({error}));
    QCOMPARE(m_client->ProtocolState(), pop3Disconnected);
}

void TestPop3Client::unansweredConnectTimesOut()
{
    // Has to live until Connect() has returned: closing the listening socket would turn the
    // silence into a refusal.
    SilentListener silent;
    // Port 0 means the listener could not be set up; the connect below would then test something
    // else.
    QVERIFY(silent.port() != 0);
    const QString host = QStringLiteral("127.0.0.1:%1").arg(silent.port());
    m_client->setHost(host);
    // 5 ticks of 10 ms. Nothing else ends this wait, because the connect is neither accepted nor
    // refused.
    m_client->setTimeOut(5);
    QVERIFY(!m_client->Connect());
    const QString error = QStringLiteral("-ERR Can't connect to host '") + host + QLatin1Char('\'');
    QCOMPARE(m_trace, QStringList({error}));
    QCOMPARE(m_client->ProtocolState(), pop3Disconnected);
}

void TestPop3Client::badGreeting_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("trace");
    QTest::addColumn<QString>("error");

    // The greeting itself becomes the error message, and no trace line is added after it.
    QTest::newRow("negative") << "S: -ERR too busy, try later"
                              << QStringList({"Connected with POP3 server", "< -ERR too busy, try later"})
                              << "-ERR too busy, try later";
    // Without a greeting the trace has the empty reply first and then the reason. Here the
    // time-out also sets ErrorMessage(), unlike a STAT that gets no answer.
    QTest::newRow("never sent") << "STALL"
                                << QStringList({"Connected with POP3 server", "< ", "-ERR Receive Timeout"})
                                << "-ERR Receive Timeout";
    QTest::newRow("closed at once") << "CLOSE"
                                    << QStringList({"Connected with POP3 server", "< ",
                                                    "-ERR Disconneced unexpectedly"})
                                    << "-ERR Disconneced unexpectedly";
}

void TestPop3Client::badGreeting()
{
    QFETCH(QString, script);
    useScript(script);
    m_client->setTimeOut(5);
    QVERIFY(!m_client->Connect());
    QTEST(m_trace, "trace");
    QTEST(m_client->ErrorMessage(), "error");
    // Also after the negative greeting, where the server doesn't close: the client has to hang up
    // itself.
    QCOMPARE(m_client->ProtocolState(), pop3Disconnected);
    QTRY_COMPARE(m_server->openConnections(), 0);
    verifyServer();
}

// The greeting has 604 characters. If what lies beyond the kept part stayed unread, it would be
// taken for the reply to CAPA, and every later reply would belong to the command before.
void TestPop3Client::longGreetingDoesNotShiftReplies()
{
    // RFC 1939 allows 512 octets; this greeting is longer still.
    const QString greeting = QStringLiteral("+OK ") + QString(600, QLatin1Char('g'));
    useScript(QStringLiteral("S: ") + greeting + QLatin1Char('\n') + QLatin1String(noCapa) +
              QStringLiteral(R"(
        C: USER ann
        SLOW 1: +OK welcome
        C: PASS s3cret
        S: +OK
        C: STAT
        S: +OK 1 10
    )"));
    QVERIFY(m_client->Connect());
    // Only the first MaxStatusLine characters are kept and shown; the rest is read and dropped.
    QVERIFY(m_trace.contains(QStringLiteral("< ") + greeting.left(TPop3Client::MaxStatusLine)));
    QVERIFY(m_client->Stat());
    QCOMPARE(m_client->MsgCount(), 1);
    QCOMPARE(m_client->MsgSize(), 10);
    // The reply to USER arrives slowly and must still be put together into one line and matched to
    // its own command.
    QVERIFY(m_trace.contains(QStringLiteral("< +OK welcome")));
    verifyServer();
}

void TestPop3Client::deleFromDisconnectedLogsInAndStaysOpen()
{
    useScript(withLogin(R"(
        C: DELE 2
        S: +OK message 2 deleted
        C: STAT
        S: +OK 1 100
        C: QUIT
        S: +OK bye
    )"));
    m_client->setMsgNum(2);
    // Needs the message number set before; connecting and logging in happen inside the call. The
    // deletion doesn't close the session.
    QVERIFY(m_client->Dele());
    QCOMPARE(m_client->ProtocolState(), pop3Transaction);

    // The caller's next Connect finds the session open and sends nothing.
    QVERIFY(m_client->Connect());
    QVERIFY(m_client->Stat());
    QCOMPARE(m_client->MsgCount(), 1);
    QVERIFY(m_client->Quit());
    // Quit on a closed session sends nothing.
    QVERIFY(m_client->Quit());
    QCOMPARE(m_server->connectionCount(), 1);
    // CAPA, USER, PASS, DELE, STAT and QUIT. A second login by Connect() or a second QUIT would
    // raise the count.
    QCOMPARE(m_server->received(0).size(), 6);
    verifyServer();
}

void TestPop3Client::commandsInvalidOnceLoggedIn()
{
    useScript(withLogin("C: QUIT\nS: +OK bye\n"));
    QVERIFY(m_client->Pass());
    // Drops the login lines, so the comparison below shows that the two refused calls traced only
    // their errors and no "> " line, which means nothing was sent.
    m_trace.clear();
    QVERIFY(!m_client->User());
    QCOMPARE(m_client->ErrorMessage(), QStringLiteral("-ERR USER command invalid now"));
    QVERIFY(!m_client->Pass());
    QCOMPARE(m_client->ErrorMessage(), QStringLiteral("-ERR PASS command invalid now"));
    QCOMPARE(m_trace, QStringList({"-ERR USER command invalid now", "-ERR PASS command invalid now"}));
    // The refusal is local and leaves the session usable, as the Quit() after it shows.
    QCOMPARE(m_client->ProtocolState(), pop3Transaction);
    QVERIFY(m_client->Quit());
    verifyServer();
}

// Sent as it is, the text after the line break would reach the server as a command of its own,
// here DELE 1. The scripts differ in how far the login gets: a bad user name stops before USER, a
// bad password after USER and before PASS.
void TestPop3Client::lineBreakInCredentialsIsRefused_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("error");

    QTest::newRow("user") << "ann\r\nDELE 1"
                          << "s3cret" << QStringLiteral("S: +OK ready\n") + noCapa + "C: QUIT\nS: +OK\n"
                          << "-ERR Invalid character in user name";
    QTest::newRow("password") << "ann"
                              << "s3cret\nDELE 1"
                              << QStringLiteral("S: +OK ready\n") + noCapa +
                                     "C: USER ann\nS: +OK\nC: QUIT\nS: +OK\n"
                              << "-ERR Invalid character in password";
}

void TestPop3Client::lineBreakInCredentialsIsRefused()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, script);
    useScript(script);
    m_client->setUserName(user);
    m_client->setPassWord(password);
    QVERIFY(!m_client->Stat());
    QTEST(m_client->ErrorMessage(), "error");
    // The connection was already open when the name or password was refused, so QUIT is still
    // sent; both scripts expect it.
    QVERIFY(m_client->Quit());
    verifyServer();
    verifyPasswordNeverTraced();
}

// The script gives the reply as the bytes FC and DF. They are not valid UTF-8 here, so decoding
// the reply as UTF-8 would lose them; one character per byte gives U+00FC and U+00DF.
void TestPop3Client::wireTextEncoding()
{
    // Commands go out as UTF-8; replies are kept one character per byte.
    useScript(QStringLiteral("S: +OK ready\n") + noCapa +
              QStringLiteral("C: USER j\u00f6rg\nR: +OK Gr\\xfc\\xdfe\\r\\n\n"));
    m_client->setUserName(QStringLiteral("j\u00f6rg"));
    QVERIFY(m_client->User());
    // The one letter U+00F6 leaves as the two bytes C3 B6.
    QCOMPARE(m_server->received(0), QList<QByteArray>({"CAPA\r\n", "USER j\xc3\xb6rg\r\n"}));
    QCOMPARE(m_client->LastResponse(), QStringLiteral("+OK Gr\u00fc\u00dfe"));
    verifyServer();
}

void TestPop3Client::implicitTls_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::newRow("trusted through CaFile") << true;
    QTest::newRow("self-signed and untrusted") << false;
}

// Uses a server of its own that speaks TLS from the first byte, chosen by the pop3s scheme in the
// host. The same certificate serves both rows; only setCaFile() makes the difference.
void TestPop3Client::implicitTls()
{
    QFETCH(bool, trusted);
    // Holds the certificate and key files and removes them when it goes out of scope, so it is
    // declared before the server that uses them.
    QTemporaryDir dir;
    QString problem;
    QVERIFY2(ScriptedPop3Server::createTestCertificate(dir.path(), &problem), qPrintable(problem));
    ScriptedPop3Server tlsServer;
    QVERIFY(tlsServer.listenTls(dir.filePath("cert.pem"), dir.filePath("key.pem")));
    tlsServer.serveMailbox(QStringLiteral("ann"), QStringLiteral("s3cret"), {"Subject: hi\n\nbody\n"});
    const QString host = QStringLiteral("pop3s://127.0.0.1:%1").arg(tlsServer.port());
    m_client->setHost(host);
    // The certificate is self-signed, so naming it as the CA file is enough to make it its own
    // trusted root.
    if (trusted)
        m_client->setCaFile(dir.filePath("cert.pem"));

    const bool ok = m_client->Stat();
    if (trusted) {
        // On a failure the whole trace is printed, because it holds the reason for a failed
        // handshake.
        QVERIFY2(ok, qPrintable(m_trace.join(QLatin1Char('\n'))));
        QCOMPARE(m_client->MsgCount(), 1);
        QVERIFY(m_client->Quit());
        QCOMPARE(tlsServer.received(0),
                 QList<QByteArray>({"CAPA\r\n", "USER ann\r\n", "PASS s3cret\r\n", "STAT\r\n", "QUIT\r\n"}));
    } else {
        QVERIFY(!ok);
        const QString start = QStringLiteral("-ERR Can't connect to host '") + host + QLatin1Char('\'');
        QVERIFY2(m_client->ErrorMessage().startsWith(start), qPrintable(m_client->ErrorMessage()));
        // The reason follows the fixed start.
        QVERIFY(m_client->ErrorMessage().size() > start.size() + 3);
        // The error is the only line: the failed handshake must not be announced as a connection
        // first, and no command may leave the client.
        QCOMPARE(m_trace, QStringList({m_client->ErrorMessage()}));
        QCOMPARE(m_client->ProtocolState(), pop3Disconnected);
    }
    QVERIFY2(tlsServer.errors().isEmpty(), qPrintable(tlsServer.errors().join(QLatin1Char('\n'))));
}

// Here the server plays a real mailbox instead of a script, so the test can follow a change from
// one connection to the next. In order the four connections read, delete, see the result and fail
// to log in.
void TestPop3Client::mailboxModeServesSeveralConnections()
{
    m_server->serveMailbox(QStringLiteral("ann"), QStringLiteral("s3cret"),
                           {"From: bob@example.org\nSubject: one\n\nfirst body\n",
                            "From: eve@example.org\r\nSubject: two\r\n\r\n.dotted\r\nsecond\r\n"});
    // Sizes come from the messages as the server holds them and not from the literals above, since
    // the first has bare LF line ends and the other CR LF.
    const int firstSize = int(m_server->messages().at(0).size());
    const int secondSize = int(m_server->messages().at(1).size());

    QVERIFY(m_client->Connect());
    QVERIFY(m_client->Stat());
    QCOMPARE(m_client->MsgCount(), 2);
    QCOMPARE(m_client->MsgSize(), firstSize + secondSize);
    m_client->setMsgNum(2);
    // One body line after the header. The expected events therefore end with ".dotted", which
    // travels with a second dot and arrives with one, and "second" must not appear.
    m_client->setMsgLines(1);
    QVERIFY(m_client->Top());
    QCOMPARE(m_events, QStringList({"begin", "line:From: eve@example.org", "line:Subject: two",
                                    "line:", "line:.dotted", "end"}));
    QVERIFY(m_client->Quit());

    m_client->setMsgNum(1);
    QVERIFY(m_client->Dele());
    // In POP3 a deletion takes effect at QUIT; without this call the next connection would still
    // find two messages.
    QVERIFY(m_client->Quit());

    QVERIFY(m_client->Connect());
    QVERIFY(m_client->Stat());
    QCOMPARE(m_client->MsgCount(), 1);
    QCOMPARE(m_client->MsgSize(), secondSize);
    QVERIFY(m_client->Quit());

    m_client->setPassWord(QStringLiteral("wrong"));
    QVERIFY(!m_client->Stat());
    QCOMPARE(m_client->LastResponse(), QStringLiteral("-ERR Password failed for ann"));
    QVERIFY(m_client->Quit());
    // One for each Quit() above. A Stat() that opened a new connection after Connect() would raise
    // the number.
    QCOMPARE(m_server->connectionCount(), 4);
    QVERIFY(m_server->errors().isEmpty());
}

void TestPop3Client::capa_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("capabilities");
    QTest::addColumn<QStringList>("tracedLines");

    // 305 characters, so it reaches the line handler as pieces of 254 and 51 and must be joined
    // again in Capabilities().
    const QString longSasl = QStringLiteral("SASL ") + QString(300, QLatin1Char('X'));
    QTest::newRow("list") << "S: +OK Capability list follows\nS: TOP\nS: USER\nS: pipelining\n"
                             "S: RESP-CODES\nS: SASL PLAIN LOGIN\nS: IMPLEMENTATION x y\nS: .\n"
                          << true
                          << QStringList({"TOP", "USER", "pipelining", "RESP-CODES", "SASL PLAIN LOGIN",
                                          "IMPLEMENTATION x y"})
                          << QStringList({"< +OK Capability list follows", "| TOP", "| USER", "| pipelining",
                                          "| RESP-CODES", "| SASL PLAIN LOGIN", "| IMPLEMENTATION x y"});
    // An empty list is a successful answer, unlike the refusal below, although both leave no
    // capabilities.
    QTest::newRow("empty list") << "S: +OK\nS: .\n" << true << QStringList() << QStringList({"< +OK"});
    QTest::newRow("line longer than a piece is one capability")
        << "S: +OK\nS: " + longSasl + "\nS: ..dotted\nS: .\n"
        << true << QStringList({longSasl, ".dotted"})
        << QStringList({"< +OK", "| " + longSasl.left(254), "| " + longSasl.mid(254), "| .dotted"});
    QTest::newRow("no CAPA at this server")
        << "S: -ERR unknown command\n"
        << false << QStringList() << QStringList({"< -ERR unknown command"});
    // TOP and STLS were received and traced, but a list that isn't complete is dropped as a whole.
    QTest::newRow("connection ends in the list")
        << "S: +OK\nS: TOP\nS: STLS\nCLOSE\n"
        << false << QStringList()
        << QStringList({"< +OK", "| TOP", "| STLS", "-ERR Disconneced unexpectedly"});
}

void TestPop3Client::capa()
{
    QFETCH(QString, reply);
    QFETCH(QStringList, capabilities);
    QFETCH(QStringList, tracedLines);
    useScript(QStringLiteral("S: +OK ready\nC: CAPA\n") + reply);
    // On a fresh client the CAPA that belongs to connecting is the one asked for, so it is sent
    // once and no login follows.
    QTEST(m_client->Capa(), "ok");
    QCOMPARE(m_client->Capabilities(), capabilities);
    QCOMPARE(m_trace, QStringList({"Connected with POP3 server", "< +OK ready", "> CAPA"}) + tracedLines);
    QCOMPARE(m_server->received(0), QList<QByteArray>({"CAPA\r\n"}));
    // Names are matched on the first word, in any case.
    for (const char* name : {"PIPELINING", "Pipelining", "sasl", "top"})
        QCOMPARE(m_client->HasCapability(QLatin1String(name)),
                 std::any_of(capabilities.cbegin(), capabilities.cend(), [name](const QString& line) {
                     // The expected value is worked out from the column: the part before the first
                     // blank, compared without regard to case. "SASL PLAIN LOGIN" thus matches
                     // "sasl", and "pipelining" matches "PIPELINING".
                     return line.section(QLatin1Char(' '), 0, 0)
                                .compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
                 }));
    // PLAIN appears only as a parameter of SASL, and a parameter is no capability.
    QVERIFY(!m_client->HasCapability(QStringLiteral("PLAIN")));
    // STLS is in one row only, the one whose list was cut off, so a partly kept list would show
    // here.
    QVERIFY(!m_client->HasCapability(QStringLiteral("STLS")));
    verifyServer();
}

// The first CAPA, from connecting, lists only USER; the second lists PIPELINING. HasCapability()
// must answer from the newer list, and asking again must not disturb the login.
void TestPop3Client::capaAfterLoginSendsOnlyCapa()
{
    useScript(withLogin(R"(
        C: CAPA
        S: +OK
        S: PIPELINING
        S: .
        C: STAT
        S: +OK 1 10
        C: QUIT
        S: +OK bye
    )"));
    QVERIFY(m_client->Pass());
    QVERIFY(m_client->Capa());
    QVERIFY(m_client->HasCapability(QStringLiteral("PIPELINING")));
    QCOMPARE(m_client->ProtocolState(), pop3Transaction);
    QVERIFY(m_client->Stat());
    QCOMPARE(m_client->MsgCount(), 1);
    QVERIFY(m_client->Quit());
    QCOMPARE(m_server->received(0), QList<QByteArray>({"CAPA\r\n", "USER ann\r\n", "PASS s3cret\r\n",
                                                       "CAPA\r\n", "STAT\r\n", "QUIT\r\n"}));
    verifyServer();

    // The list belongs to that connection: the next one has its own.
    useScript(QStringLiteral("S: +OK ready\n") + QLatin1String(noCapa));
    // Connects although this server refuses CAPA: a server without it is still usable, just with
    // an empty list.
    QVERIFY(m_client->Connect());
    QVERIFY(m_client->Capabilities().isEmpty());
    QVERIFY(!m_client->HasCapability(QStringLiteral("PIPELINING")));
}

void TestPop3Client::capaReplyThatNeverEnds_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("error");
    QTest::newRow("endless list") << "S: +OK\nFLOOD: X-CAPABILITY"
                                  << "-ERR Reply too long";
    QTest::newRow("list that stops") << "S: +OK\nS: TOP\nSTALL"
                                     << "-ERR Receive Timeout";
}

// Both rows must end the call with the error as the last trace line and with no capabilities kept,
// whether the server sends without end or falls silent.
void TestPop3Client::capaReplyThatNeverEnds()
{
    QFETCH(QString, script);
    useScript(QStringLiteral("S: +OK ready\nC: CAPA\n") + script);
    // 50 ms, which only the row that stalls has to wait out.
    m_client->setTimeOut(5);
    m_client->setReplyLimits(64 * 1024, 1000);
    QVERIFY(!m_client->Capa());
    QTEST(m_client->ErrorMessage(), "error");
    QTEST(m_trace.last(), "error");
    QVERIFY(m_client->Capabilities().isEmpty());
}

void TestPop3Client::capaHasBoundsOfItsOwn_data()
{
    QTest::addColumn<QString>("reply"); // script steps after "+OK"
    QTest::addColumn<QString>("error");
    // Each line within the time-out, the whole far beyond one of them.
    QString crawl;
    for (int i = 0; i < 40; ++i)
        crawl += QStringLiteral("SLOW 4: X-CRAWL-%1\n").arg(i, 4, 10, QLatin1Char('0'));
    QTest::newRow("crawling") << crawl + "S: .\n"
                              << "-ERR Receive Timeout";
    QTest::newRow("too many lines")
        << QStringLiteral("REPEAT %1: X-MANY\nS: .\n").arg(TPop3Client::MaxCapabilityLines + 1)
        << "-ERR Reply too long";
    // "X-LONG " and 240 characters make 247, with CR LF 249; 200 such lines are 49800 characters.
    QTest::newRow("too many characters")
        << QStringLiteral("REPEAT 200: X-LONG %1\nS: .\n").arg(QString(240, QLatin1Char('x')))
        << "-ERR Reply too long";
}

void TestPop3Client::capaHasBoundsOfItsOwn()
{
    QFETCH(QString, reply);
    useScript(QStringLiteral("S: +OK ready\nC: CAPA\nS: +OK\n") + reply);
    m_client->setTimeOut(25);
    QElapsedTimer spent;
    spent.start();
    // The CAPA that every connection asks first: no login follows.
    QVERIFY(!m_client->Connect());
    QTEST(m_client->ErrorMessage(), "error");
    QVERIFY(m_client->Capabilities().isEmpty());
    QCOMPARE(m_client->ProtocolState(), pop3Disconnected);
    // The time-out is 25 x 10 ms = 250 ms for the whole list, so 2 s leaves ample room for a slow
    // machine and still fails if every crawling line got a time-out of its own.
    QVERIFY2(spent.elapsed() < 2000, qPrintable(QString::number(spent.elapsed())));
    QTRY_COMPARE(m_server->openConnections(), 0);
    // The connection must be given up before the login, so the user name was not sent.
    for (const QByteArray& line : m_server->received(0))
        QVERIFY2(!line.startsWith("USER"), line.constData());
}

void TestPop3Client::listingHasBoundsOfItsOwn_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("reply"); // script steps after the listing's "+OK"
    QTest::addColumn<QString>("error");
    QString crawl;
    for (int i = 1; i <= 40; ++i)
        crawl += QStringLiteral("SLOW 4: %1 id-%1\n").arg(i, 4, 10, QLatin1Char('0'));
    QTest::newRow("crawling UIDL") << "UIDL" << crawl + "S: .\n"
                                   << "-ERR Receive Timeout";
    QTest::newRow("UIDL longer than the mailbox") << "UIDL"
                                                  << "FLOOD: 1 same\n"
                                                  << "-ERR Reply too long";
    // One line more than the 3 mails and the slack allow, so this row sits just past the bound.
    QTest::newRow("LIST longer than the mailbox")
        << "LIST" << QStringLiteral("REPEAT %1: 1 100\nS: .\n").arg(3 + TPop3Client::ListingSlack + 1)
        << "-ERR Reply too long";
}

void TestPop3Client::listingHasBoundsOfItsOwn()
{
    QFETCH(QString, command);
    QFETCH(QString, reply);
    // The STAT comes first because its count of 3 is what the bound on the listing is taken from.
    useScript(withLogin("C: STAT\nS: +OK 3 300\nC: ") + command + QStringLiteral("\nS: +OK\n") + reply);
    m_client->setTimeOut(25);
    QVERIFY(m_client->Stat());
    QElapsedTimer spent;
    spent.start();
    // 0 makes List() ask for all messages, as the script expects. Uidl() without an argument lists
    // all by itself.
    m_client->setMsgNum(0);
    QVERIFY(!(command == QLatin1String("UIDL") ? m_client->Uidl() : m_client->List()));
    QTEST(m_client->ErrorMessage(), "error");
    // A listing of three mails has the time of one line, and a few lines
    // more than three.
    QVERIFY2(spent.elapsed() < 2000, qPrintable(QString::number(spent.elapsed())));
    // At most the count from STAT plus the slack reaches the handlers; the two events taken off
    // are begin and end.
    QVERIFY(m_events.size() - 2 <= 3 + TPop3Client::ListingSlack);
    QCOMPARE(m_client->ProtocolState(), pop3Disconnected);
    QTRY_COMPARE(m_server->openConnections(), 0);
}

// Supplies main() with the application object that sockets, timers and the repeated checks need
// for their events.
QTEST_MAIN(TestPop3Client)
#include "tst_pop3client.moc"
