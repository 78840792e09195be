// The POP3 client's reply reader against a server whose bytes are the fuzz
// input: greeting, status lines and the data lines of LIST and TOP, with the
// socket's line cutting and the client's dot rules on the real loopback path.
//
// Input: byte 0 is the mode (bit 0: the server closes the connection once it
// has sent everything; otherwise it stays silent until the client goes), the
// rest is sent at once when the client connects. The client then runs one
// check and pop-up exchange: Connect, Stat, List 1, List, Top 1 0, Dele, Quit.
// A later connection (the client's automatic login after a close) is closed
// at once.
//
// Chosen over fuzzing the line splitter alone (fuzz_linereader does that)
// because it exercises TWSocket, TWait and the client together; waits are made
// one tick of 1 ms, so an input that runs dry costs a few milliseconds.
#include "fuzzcheck.h"
#include "fuzzlimits.h"

#include "platform/wait.h"
#include "platform/wsocket.h"
#include "pop3/pop3client.h"

#include <QApplication>
#include <QByteArray>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

const QString Secret = QStringLiteral("fuzz-secret-word");

class ByteServer : public QObject
{
public:
    ByteServer()
    {
        FUZZ_CHECK(m_server.listen(QHostAddress::LocalHost, 0));
        connect(&m_server, &QTcpServer::newConnection, this, &ByteServer::accept);
    }
    quint16 port() const { return m_server.serverPort(); }
    void arm(const QByteArray& bytes, bool closeAfter)
    {
        m_bytes = bytes;
        m_closeAfter = closeAfter;
        m_served = false;
    }
    void dropPeers()
    {
        for (const QPointer<QTcpSocket>& peer : m_peers) {
            if (peer) {
                peer->abort();
                peer->deleteLater();
            }
        }
        m_peers.clear();
    }

private:
    void accept()
    {
        while (QTcpSocket* peer = m_server.nextPendingConnection()) {
            m_peers.append(peer);
            if (m_served) {
                peer->disconnectFromHost();
                continue;
            }
            m_served = true;
            peer->write(m_bytes);
            if (m_closeAfter)
                peer->disconnectFromHost();
        }
    }

    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_peers;
    QByteArray m_bytes;
    bool m_closeAfter = false;
    bool m_served = false;
};

struct Harness
{
    std::unique_ptr<QApplication> app;
    std::unique_ptr<ByteServer> server;
    std::unique_ptr<TWait> wait;
};

// Lives until the process ends: Qt's GUI objects must not be destroyed by the
// exit handlers, after Qt's own globals have gone.
Harness& harness()
{
    static Harness* const h = [] {
        auto* made = new Harness;
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "fuzz_pop3reply";
        static char* argv[] = {name, nullptr};
        made->app = std::make_unique<QApplication>(argc, argv);
        made->server = std::make_unique<ByteServer>();
        made->wait = std::make_unique<TWait>();
        made->wait->setInterval(1);
        return made;
    }();
    return *h;
}

// Checks what the client hands out while the exchange runs.
struct Observer
{
    int open = 0; // begin events without their end yet
    void line(const TPop3Client& client)
    {
        FUZZ_CHECK(open == 1);
        const QString text = client.LastResponse();
        FUZZ_CHECK(text.size() <= TWSocket::LineLimit);
        FUZZ_CHECK(!text.contains(u'\r') && !text.contains(u'\n'));
    }
    void display(const QString& text)
    {
        FUZZ_CHECK(!text.contains(Secret));
        if (text.startsWith(QLatin1String("< ")))
            FUZZ_CHECK(text.size() <= 2 + TPop3Client::MaxStatusLine);
    }
};

void runExchange(TPop3Client& client)
{
    client.Connect();
    if (!client.Stat())
        FUZZ_CHECK(client.MsgCount() == 0 && client.MsgSize() == 0);
    client.setMsgNum(1);
    client.List();
    client.setMsgNum(0);
    client.List();
    client.setMsgNum(1);
    client.setMsgLines(0);
    client.Top();
    client.Dele();
}

} // namespace

// A whole exchange of greeting, status lines and a few data lines.
POSTLARK_FUZZ_LIMITS(16384)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    Harness& h = harness();
    h.server->arm(QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)), data[0] & 1);

    Observer observer;
    TPop3Client client;
    client.setWait(h.wait.get());
    client.setTimeOut(1);
    client.setHost(QStringLiteral("127.0.0.1:%1").arg(h.server->port()));
    client.setUserName(QStringLiteral("fuzz"));
    client.setPassWord(Secret);
    client.OnDisplay = [&observer](QObject*, const QString& text) { observer.display(text); };
    const auto begin = [&observer](QObject*) { FUZZ_CHECK(observer.open++ == 0); };
    const auto end = [&observer](QObject*) { FUZZ_CHECK(--observer.open == 0); };
    client.OnMessageBegin = client.OnListBegin = begin;
    client.OnMessageEnd = client.OnListEnd = end;
    client.OnMessageLine = client.OnListLine = [&observer, &client](QObject*) { observer.line(client); };

    try {
        runExchange(client);
    } catch (const ESocketException&) {
        // A send on a line the server has dropped: the client's caller hears of it.
    }
    FUZZ_CHECK(observer.open == 0);
    client.Quit(); // never raises
    FUZZ_CHECK(client.ProtocolState() == pop3Disconnected);

    h.server->dropPeers();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
