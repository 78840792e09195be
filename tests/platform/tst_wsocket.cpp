// TWSocket over plain TCP on loopback: the line rules of ReadLine and ReadWholeLine, the peer's
// close, settings only while closed, ports and names, and a refused connect.
#include "platform/serviceport.h"
#include "privatenetwork.h"
#include "socketfixture.h"

#include <QApplication>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>
#include <memory>

namespace {

// A loopback peer: accepts one connection and writes what the test says.
class Peer : public QObject
{
public:
    Peer()
    {
        // Port 0 lets the system choose a free port, which port() then tells; tests do not collide
        // on a fixed number.
        QVERIFY(m_server.listen(QHostAddress::LocalHost, 0));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            m_connection = m_server.nextPendingConnection();
            // Adds up what arrives, as one message may come in several reads.
            connect(m_connection, &QTcpSocket::readyRead, this,
                    [this] { received += m_connection->readAll(); });
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    QTcpSocket* connection() const { return m_connection; }
    bool waitForConnection()
    {
        // The client can be connected before this side has run its newConnection handler, so the
        // event loop is run until the handler has set the connection.
        return QTest::qWaitFor([this] { return !m_connection.isNull(); });
    }

    // Writes the pieces one after another, a few milliseconds apart, so a
    // reader sees a line arrive in parts.
    void sendInPieces(const QList<QByteArray>& pieces)
    {
        for (int i = 0; i < pieces.size(); ++i) {
            // Piece i goes out after 5 * i ms: four pieces at 0, 5, 10 and 15 ms. The lambda keeps
            // its own copy of the piece, since the caller's list may be gone by then, and the
            // context object cancels the timers if the peer is destroyed.
            QTimer::singleShot(5 * i, this, [this, piece = pieces.at(i)] {
                if (m_connection)
                    m_connection->write(piece);
            });
        }
    }

    QByteArray received;

private:
    QTcpServer m_server;
    // Becomes null if the socket is deleted, which the delayed writes check before they use it.
    QPointer<QTcpSocket> m_connection;
};

} // namespace

// The connection tests pair a Peer with a client socket in one thread, so both ends advance only
// while an event loop runs, inside the socket's waits or QtTest's. Counters for timeouts, closed
// sessions and overlong lines tell how a read ended, which its return value alone does not: a
// partial line can come from a timeout or from a close.
class TestWSocket : public QObject
{
    Q_OBJECT

private slots:
    void readLineRules_data();
    void readLineRules();
    void partialLineWhenCountRunsOut();
    void readWholeLineKeepsItsStart_data();
    void readWholeLineKeepsItsStart();
    void peerCloseEndsReadAndSession();
    void closeFiresOnceAndBlocksSending();
    void deletedByItsCloseHandlerDuringRead();
    void settingsOnlyWhileClosed_data();
    void settingsOnlyWhileClosed();
    void servicePorts_data();
    void servicePorts();
    void unresolvableNameRaises();
    void nameResolvesAndConnects();
    void refusedConnectEndsWaitAtOnce();
    void waitsNeedAWaitControl();
};

void TestWSocket::readLineRules_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QStringList>("lines");
    // What successive ReadLine calls must return, in order; tooLong is the number of cuts reported
    // along the way.
    QTest::addColumn<int>("tooLong");

    const QByteArray x300(300, 'x');
    QTest::newRow("CR LF ends lines, bytes after stay queued")
        << QList<QByteArray>{"+OK one\r\n+OK two\r\n"} << QStringList{"+OK one", "+OK two"} << 0;
    // The bytes a CR b CR CR LF give "ab", c LF gives "c", and the last CR LF gives an empty line.
    QTest::newRow("LF alone ends a line, CR dropped anywhere")
        << QList<QByteArray>{"a\rb\r\r\nc\n\r\n"} << QStringList{"ab", "c", ""} << 0;
    QTest::newRow("line arriving in parts")
        << QList<QByteArray>{"+O", "K hel", "lo\r", "\nnext\r\n"} << QStringList{"+OK hello", "next"} << 0;
    // 300 = 254 + 46: the cut is reported once, and the remainder ends normally at its LF.
    QTest::newRow("300 characters: 254, then the rest")
        << QList<QByteArray>{x300 + "\r\n"} << QStringList{QString(254, 'x'), QString(46, 'x')} << 1;
    // The LF comes in a later piece, so a reader holding 254 characters and a CR must wait for the
    // next byte before it calls the line too long.
    QTest::newRow("exactly 254 characters is a whole line")
        << QList<QByteArray>{QByteArray(254, 'y') + "\r", "\nz\r\n"} << QStringList{QString(254, 'y'), "z"}
        << 0;
    // The first dot is the tail of the cut line, the second a line of its own. Both read as ".",
    // and just the report of the cut tells them apart.
    QTest::newRow("a dot after the cut is the rest of the line")
        << QList<QByteArray>{QByteArray(254, 'x') + ".\r\n.\r\n"} << QStringList{QString(254, 'x'), ".", "."}
        << 1;
    // 354 bytes come before the LF, but the 100 CRs are dropped before counting, which leaves
    // exactly 254.
    QTest::newRow("CRs do not count towards the cut")
        << QList<QByteArray>{QByteArray(100, '\r') + QByteArray(254, 'c') + "\r\n"}
        << QStringList{QString(254, 'c')} << 0;
    // Far more than the socket buffers: the reader must keep the data flowing.
    QTest::newRow("flood without LF comes in 254-character pieces")
        << QList<QByteArray>{QByteArray(254 * 1000, 'f') + "\r\n"} << QStringList(1000, QString(254, 'f'))
        << 999;
    // The length is given because the data holds a zero byte, at which a plain C string would end.
    QTest::newRow("every byte maps to one character")
        << QList<QByteArray>{QByteArray("\xe4\x00\xff\x80\r\n", 6)}
        << QStringList{QString::fromLatin1("\xe4\x00\xff\x80", 4)} << 0;
}

void TestWSocket::readLineRules()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QStringList, lines);
    QFETCH(int, tooLong);

    Peer peer;
    Client client;
    QVERIFY(client.connectTo(peer.port()) && peer.waitForConnection());
    peer.sendInPieces(pieces);

    for (const QString& expected : lines) {
        QString line;
        // The result is the number of characters in the line, without its line end.
        QCOMPARE(client.socket.ReadLine(500, line), expected.size());
        QCOMPARE(line, expected);
    }
    QCOMPARE(client.linesTooLong, tooLong);
    QCOMPARE(client.timeouts, 0);
    QCOMPARE(client.socket.State(), wsConnected);
}

void TestWSocket::partialLineWhenCountRunsOut()
{
    Peer peer;
    Client client;
    QVERIFY(client.connectTo(peer.port()) && peer.waitForConnection());

    QString line = QStringLiteral("old");
    // Nothing has arrived, so the count of 2 runs out: the result is 0 and the old text is
    // cleared, not left in place.
    QCOMPARE(client.socket.ReadLine(2, line), 0);
    QCOMPARE(line, QString());
    QCOMPARE(client.timeouts, 1);

    peer.connection()->write("+OK par");
    // Without an LF the read ends by its count, but still hands over the 7 characters it has. A
    // timeout does not close the session.
    QCOMPARE(client.socket.ReadLine(3, line), 7);
    QCOMPARE(line, QStringLiteral("+OK par"));
    QCOMPARE(client.timeouts, 2);
    QCOMPARE(client.socket.State(), wsConnected);
    // The timeout handler is called while the wait is still running; the wait has stopped by the
    // time ReadLine returns.
    QVERIFY(client.runningAtTimeout);
    QVERIFY(!client.wait.IsRunning());
}

void TestWSocket::readWholeLineKeepsItsStart_data()
{
    QTest::addColumn<int>("length");
    QTest::newRow("600 characters") << 600;
    QTest::newRow("1 MiB") << 1024 * 1024;
}

void TestWSocket::readWholeLineKeepsItsStart()
{
    QFETCH(int, length);

    Peer peer;
    Client client;
    QVERIFY(client.connectTo(peer.port()) && peer.waitForConnection());
    QByteArray status = "+OK ";
    // Starts from the 4 characters of "+OK " and adds letters up to exactly length. The changing
    // letters show that it is the start that is kept, not some other part.
    for (int i = 0; status.size() < length; ++i)
        status.append(char('a' + i % 26));
    peer.connection()->write(status + "\r\n+OK next\r\n");

    QString line;
    // Of 600 characters the first 512 are returned and the other 88 dropped up to the line end, so
    // the next read begins at the next line.
    QCOMPARE(client.socket.ReadWholeLine(500, line, 512), 512);
    QCOMPARE(line, QString::fromLatin1(status.left(512)));
    QCOMPARE(client.socket.ReadWholeLine(500, line, 512), 8);
    QCOMPARE(line, QStringLiteral("+OK next"));
    // Unlike ReadLine, this read drops the excess without reporting an overlong line.
    QCOMPARE(client.linesTooLong, 0);
    QCOMPARE(client.timeouts, 0);
}

void TestWSocket::peerCloseEndsReadAndSession()
{
    Peer peer;
    Client client;
    QVERIFY(client.connectTo(peer.port()) && peer.waitForConnection());

    // A line that came with the close is still read; a line cut short by it
    // ends the read at once.
    peer.connection()->write("-ERR bye\r\n+OK half");
    // Sends what is still waiting to be written before it closes, so both lines reach the client.
    peer.connection()->disconnectFromHost();
    QString line;
    QCOMPARE(client.socket.ReadLine(1000, line), 8);
    QCOMPARE(line, QStringLiteral("-ERR bye"));
    // No LF will follow, so the close ends the read with the 8 characters that came; the timeout
    // count checked below stays at 0.
    QCOMPARE(client.socket.ReadLine(1000, line), 8);
    QCOMPARE(line, QStringLiteral("+OK half"));
    QCOMPARE(client.socket.State(), wsClosed);
    QCOMPARE(client.sessionsClosed, 1);

    // A read on a closed, emptied socket returns 0 at once and does not wait for its count.
    QCOMPARE(client.socket.ReadLine(1000, line), 0);
    QCOMPARE(client.timeouts, 0);
    client.socket.Close();
    QCOMPARE(client.sessionsClosed, 1);
}

void TestWSocket::closeFiresOnceAndBlocksSending()
{
    Peer peer;
    Client client;
    QVERIFY(client.connectTo(peer.port()) && peer.waitForConnection());

    client.socket.SendStr("QUIT\r\n");
    QTRY_COMPARE(peer.received, QByteArray("QUIT\r\n"));

    client.socket.Close();
    QCOMPARE(client.socket.State(), wsClosed);
    QCOMPARE(client.sessionsClosed, 1);
    // The peer learns of the close through the event loop, later than the client.
    QTRY_COMPARE(peer.connection()->state(), QAbstractSocket::UnconnectedState);
    client.socket.Close();
    QCOMPARE(client.sessionsClosed, 1);

    // Sending on a closed socket raises an error that names the function, instead of dropping the
    // text.
    const QString message = expectException([&] { client.socket.SendStr("NOOP\r\n"); });
    QVERIFY2(message.startsWith(QStringLiteral("Error ")) &&
                 message.contains(QStringLiteral(" in function SendStr\r\n")),
             qPrintable(message));

    // The same socket connects again.
    Peer second;
    QVERIFY(client.connectTo(second.port()) && second.waitForConnection());
    QCOMPARE(client.sessionsClosed, 1);
}

void TestWSocket::deletedByItsCloseHandlerDuringRead()
{
    Peer peer;
    TWait wait;
    wait.setInterval(10);
    int timeouts = 0;
    wait.OnTimeout = [&](QObject*) { ++timeouts; };
    QPointer<TWSocket> socket = new TWSocket;
    socket->setWaitCtrl(&wait);
    socket->setPort(QString::number(peer.port()));
    socket->setAddr(QStringLiteral("127.0.0.1"));
    socket->Connect();
    QVERIFY(socket->WaitForState(wsConnected, 500) && peer.waitForConnection());
    // Deletes the socket from within its own event, while ReadLine is still on the stack.
    socket->OnSessionClosed = [&](QObject*, int) { delete socket.data(); };

    peer.connection()->write("+OK cut sh");
    // The delay lets ReadLine take in the 10 characters and wait for more before the close
    // arrives.
    QTimer::singleShot(10, peer.connection(), [&] { peer.connection()->disconnectFromHost(); });
    QString line;
    // After the handler has run, ReadLine may no longer touch its object, yet it must still return
    // the count and fill the caller's line.
    QCOMPARE(socket->ReadLine(1000, line), 10);
    QCOMPARE(line, QStringLiteral("+OK cut sh"));
    QVERIFY(socket.isNull());
    QCOMPARE(timeouts, 0);
    // The wait control outlives the socket, so it must not be left running when the socket goes.
    QVERIFY(!wait.IsRunning());
}

void TestWSocket::settingsOnlyWhileClosed_data()
{
    QTest::addColumn<QString>("property");
    QTest::newRow("Proto") << QStringLiteral("Proto");
    QTest::newRow("Port") << QStringLiteral("Port");
    QTest::newRow("Addr") << QStringLiteral("Addr");
}

void TestWSocket::settingsOnlyWhileClosed()
{
    QFETCH(QString, property);

    Peer peer;
    Client client;
    QVERIFY(client.connectTo(peer.port()) && peer.waitForConnection());
    const QString port = client.socket.Port();
    const auto set = [&] {
        if (property == QLatin1String("Proto"))
            client.socket.setProto(QStringLiteral("tcp"));
        else if (property == QLatin1String("Port"))
            client.socket.setPort(QStringLiteral("110"));
        else
            client.socket.setAddr(QStringLiteral("127.0.0.2"));
    };
    // The error names the refused property. The checks after it show that the old values and the
    // connection survive the attempt.
    QVERIFY(expectException(set).contains(property));
    QCOMPARE(client.socket.Port(), port);
    QCOMPARE(client.socket.Addr(), QStringLiteral("127.0.0.1"));
    QCOMPARE(client.socket.State(), wsConnected);

    client.socket.Close();
    set(); // allowed again
}

void TestWSocket::servicePorts_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("number");
    QTest::newRow("pop3") << QStringLiteral("pop3") << 110;
    QTest::newRow("pop3s") << QStringLiteral("pop3s") << 995;
    QTest::newRow("decimal") << QStringLiteral("1100") << 1100;
    QTest::newRow("unknown service") << QStringLiteral("no-such-service") << 0;
    // One above 65535, the highest port a 16-bit number can hold; it must not wrap round to a
    // small number.
    QTest::newRow("out of range") << QStringLiteral("65536") << 0;
    QTest::newRow("zero") << QStringLiteral("0") << 0;
    // The whole text has to be a number; leading digits alone are not accepted.
    QTest::newRow("digits then text") << QStringLiteral("110x") << 0;
}

void TestWSocket::servicePorts()
{
    QFETCH(QString, port);
    QFETCH(int, number);
    // 0 stands for failure, so port "0" itself cannot be told from an unknown service.
    QCOMPARE(int(lookupServicePort(port, QStringLiteral("tcp"))), number);
}

void TestWSocket::unresolvableNameRaises()
{
    Client client;
    const QString host = QStringLiteral(" no-such-host.invalid ");
    // The message quotes the name with its blanks, just as it was set, and Addr() keeps it
    // although the lookup failed.
    QCOMPARE(expectException([&] { client.socket.setAddr(host); }),
             QStringLiteral("SetAddr: Cannot convert host address ' no-such-host.invalid '"));
    QCOMPARE(client.socket.Addr(), host);
    QCOMPARE(client.timeouts, 0);
    QVERIFY(!client.wait.IsRunning());

    // The address of an earlier host is not kept.
    client.socket.setAddr(QStringLiteral("127.0.0.1"));
    QCOMPARE(expectException([&] { client.socket.setAddr(QStringLiteral("no-such-host.invalid")); }),
             QStringLiteral("SetAddr: Cannot convert host address 'no-such-host.invalid'"));
    client.socket.setPort(QStringLiteral("pop3"));
    QVERIFY(
        expectException([&] { client.socket.Connect(); }).contains(QStringLiteral("in function Connect")));
    QCOMPARE(client.socket.State(), wsClosed);
}

void TestWSocket::nameResolvesAndConnects()
{
    Peer peer;
    Client client;
    client.socket.setPort(QString::number(peer.port()));
    // Blanks and tabs around a name must not get in the way of the lookup.
    client.socket.setAddr(QStringLiteral("  localhost\t"));
    client.socket.Connect();
    QVERIFY(client.socket.WaitForState(wsConnected, 500));
    // The wait above covers the client's side; the peer may accept a moment later.
    QTRY_VERIFY(peer.connection());
}

void TestWSocket::refusedConnectEndsWaitAtOnce()
{
    quint16 closedPort = 0;
    {
        // Borrows a free port and gives it back when the block ends, so that nothing listens there
        // and the connect is refused.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        closedPort = server.serverPort();
    }
    Client client;
    client.socket.setPort(QString::number(closedPort));
    client.socket.setAddr(QStringLiteral("127.0.0.1"));
    client.socket.Connect();
    // The wait gives up on the refusal itself, long before its count of 1000; the absence of a
    // timeout shows that.
    QVERIFY(!client.socket.WaitForState(wsConnected, 1000));
    QCOMPARE(client.timeouts, 0);
    QCOMPARE(client.socket.State(), wsClosed);
    // A connect that fails is also reported as a closed session, although none was ever open.
    QCOMPARE(client.sessionsClosed, 1);
    QVERIFY2(client.socket.LastErrorText().contains(QStringLiteral("refused"), Qt::CaseInsensitive),
             qPrintable(client.socket.LastErrorText()));
    QVERIFY(!client.wait.IsRunning());
}

void TestWSocket::waitsNeedAWaitControl()
{
    TWSocket socket;
    QString line;
    QCOMPARE(expectException([&] { socket.WaitForState(wsConnected, 1); }),
             QStringLiteral("No wait object assigned"));
    QCOMPARE(expectException([&] { socket.ReadLine(1, line); }), QStringLiteral("No wait object assigned"));

    // A wait control that goes away is dropped.
    auto wait = std::make_unique<TWait>();
    socket.setWaitCtrl(wait.get());
    wait.reset();
    // The socket does not own the control, so it has to notice its destruction rather than keep a
    // dangling pointer.
    QCOMPARE(socket.WaitCtrl(), nullptr);
}

// In a network of its own: the unknown name is asked of no name server off
// the machine.
POSTLARK_TEST_MAIN_IN_PRIVATE_NETWORK(QApplication, TestWSocket)
#include "tst_wsocket.moc"
