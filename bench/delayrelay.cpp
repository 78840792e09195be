// postlark_delayrelay: a loopback relay that holds back every reply of a
// server, as a slow link or a far server would, and tells when each
// connection through it opens and closes.
//
//   postlark_delayrelay --to PORT [--delay-ms 100] [--owner PID]
//
// Listens on a free port of 127.0.0.1 and relays each connection to
// 127.0.0.1:PORT. What the server sends reaches the client DELAY ms after it
// came (a latency, not a throttle: bytes that come together leave together);
// what the client sends goes on at once. Standard output, one line each,
// flushed at once, times in microseconds since the relay started:
//   PORT=<the port it listens on>
//   open <connection> <time>      a client connected
//   close <connection> <time>     the relay closed it (after the last reply)
// Ends on SIGTERM or SIGINT, or once process PID is gone.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <deque>
#include <unistd.h>

namespace {

QElapsedTimer g_clock;

void tell(const char* what, int connection)
{
    std::printf("%s %d %lld\n", what, connection, static_cast<long long>(g_clock.nsecsElapsed() / 1000));
    std::fflush(stdout);
}

// One client and its server, with the server's bytes that wait for their time.
class Link : public QObject
{
public:
    Link(int id, QTcpSocket* client, quint16 serverPort, int delayMs, QObject* parent)
        : QObject(parent), m_id(id), m_delayMs(delayMs), m_client(client), m_server(new QTcpSocket(this))
    {
        client->setParent(this);
        m_release.setSingleShot(true);
        m_release.setTimerType(Qt::PreciseTimer);
        connect(&m_release, &QTimer::timeout, this, &Link::release);
        connect(m_server, &QTcpSocket::connected, this, &Link::forwardClient);
        connect(m_client, &QTcpSocket::readyRead, this, &Link::forwardClient);
        connect(m_server, &QTcpSocket::readyRead, this, &Link::holdReply);
        connect(m_server, &QTcpSocket::disconnected, this, [this] {
            holdReply();
            m_serverGone = true;
            release();
        });
        connect(m_server, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
            if (m_server->state() != QAbstractSocket::ConnectedState) {
                m_serverGone = true;
                release();
            }
        });
        connect(m_client, &QTcpSocket::disconnected, this, &Link::finish);
        tell("open", m_id);
        m_server->connectToHost(QHostAddress::LocalHost, serverPort);
    }

private:
    struct Held
    {
        qint64 due;
        QByteArray bytes;
    };

    void forwardClient()
    {
        if (m_server->state() == QAbstractSocket::ConnectedState)
            m_server->write(m_client->readAll());
    }

    void holdReply()
    {
        const QByteArray bytes = m_server->readAll();
        if (bytes.isEmpty())
            return;
        m_held.push_back({g_clock.elapsed() + m_delayMs, bytes});
        if (!m_release.isActive())
            release();
    }

    // Hands over what is due, and waits for the next; closes the client once
    // the server has gone and nothing is held.
    void release()
    {
        const qint64 now = g_clock.elapsed();
        while (!m_held.empty() && m_held.front().due <= now) {
            m_client->write(m_held.front().bytes);
            m_held.pop_front();
        }
        if (!m_held.empty()) {
            m_release.start(int(m_held.front().due - now));
            return;
        }
        if (m_serverGone)
            m_client->disconnectFromHost();
    }

    void finish()
    {
        if (m_finished)
            return;
        m_finished = true;
        tell("close", m_id);
        m_server->abort();
        deleteLater();
    }

    int m_id;
    int m_delayMs;
    QTcpSocket* m_client;
    QTcpSocket* m_server;
    QTimer m_release;
    std::deque<Held> m_held;
    bool m_serverGone = false;
    bool m_finished = false;
};

int g_signalPipe[2];

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char** argv)
{
    g_clock.start();
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption(
        {QStringLiteral("to"), QStringLiteral("The server's port on 127.0.0.1."), QStringLiteral("port")});
    parser.addOption({QStringLiteral("delay-ms"), QStringLiteral("How long each reply is held."),
                      QStringLiteral("ms"), QStringLiteral("100")});
    parser.addOption(
        {QStringLiteral("owner"), QStringLiteral("Ends once this process is gone."), QStringLiteral("pid")});
    parser.addHelpOption();
    parser.process(app);
    bool ok = false;
    const uint serverPort = parser.value(QStringLiteral("to")).toUInt(&ok);
    const int delayMs = parser.value(QStringLiteral("delay-ms")).toInt();
    if (!ok || serverPort == 0 || serverPort > 65535 || delayMs < 0) {
        std::fprintf(stderr, "postlark_delayrelay: --to PORT is needed, and --delay-ms at least 0\n");
        return 2;
    }

    if (::pipe(g_signalPipe) != 0)
        return 1;
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    QSocketNotifier signalled(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalled, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    // A bench that ended without stopping the relay leaves none behind.
    QTimer ownerGone;
    const qint64 owner = parser.value(QStringLiteral("owner")).toLongLong();
    if (owner > 0) {
        QObject::connect(&ownerGone, &QTimer::timeout, &app, [owner] {
            if (::kill(pid_t(owner), 0) != 0 && errno == ESRCH)
                QCoreApplication::quit();
        });
        ownerGone.start(1000);
    }

    QTcpServer listener;
    if (!listener.listen(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "postlark_delayrelay: %s\n", qPrintable(listener.errorString()));
        return 1;
    }
    int connections = 0;
    QObject::connect(&listener, &QTcpServer::newConnection, &listener, [&] {
        while (QTcpSocket* client = listener.nextPendingConnection())
            new Link(++connections, client, quint16(serverPort), delayMs, &listener);
    });
    std::printf("PORT=%u\n", unsigned(listener.serverPort()));
    std::fflush(stdout);
    return app.exec();
}
