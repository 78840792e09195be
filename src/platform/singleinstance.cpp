/*
 * Decides at start-up whether this process is the first one, with a lock file for ownership and a
 * local socket for the message. claim() either takes the lock and listens, or calls forward(),
 * which sends one request line; the first process reads that line in onNewConnection() and emits
 * activationRequested. Lock and server are members, so a claim lasts as long as this object, and
 * answering needs a running event loop.
 */
#include "platform/singleinstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>

namespace {
const QByteArray Request = QByteArrayLiteral("activate\n");
constexpr qint64 MaxRequest = 64;
} // namespace

SingleInstance::SingleInstance(const QString& directory, QObject* parent)
    : QObject(parent), m_directory(directory)
{
}

// Defined here because the header only forward-declares QLockFile and QLocalServer, and unique_ptr
// needs the complete types to delete them.
SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString SingleInstance::socketPath() const
{
    return QDir(m_directory).filePath(QStringLiteral("postlark.instance"));
}

SingleInstance::Claim SingleInstance::claim()
{
    const QFileInfo directory(m_directory);
    // Another user must not be able to plant a lock or a socket here.
    if (m_directory.isEmpty() || !directory.isDir() || !directory.isWritable() ||
        (directory.permissions() & (QFile::WriteGroup | QFile::WriteOther)))
        return Claim::Unguarded;

    m_lock = std::make_unique<QLockFile>(QDir(m_directory).filePath(QStringLiteral("postlark.lock")));
    // Held for the program's whole life: only a dead holder makes it stale.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        m_server = std::make_unique<QLocalServer>();
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        // Must stay behind the lock: only its holder gets here, so this cannot take the socket
        // from a running first program.
        QLocalServer::removeServer(socketPath()); // left by a program that died
        connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
        m_server->listen(socketPath());
        return Claim::Primary;
    }
    // Any other error, such as a lock file that cannot be created, does not show that another
    // program runs.
    if (m_lock->error() != QLockFile::LockFailedError)
        return Claim::Unguarded;
    return forward() ? Claim::Forwarded : Claim::NoAnswer;
}

bool SingleInstance::forward()
{
    // The first program may hold the lock a moment before it listens.
    const QDeadlineTimer deadline(m_forwardTimeout);
    // Tries at least once, even with a timeout of 0, and with a new socket each time. The minimum
    // of 1 ms also keeps a negative time, which Qt takes as no limit, out of the waits.
    do {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(int(std::max<qint64>(deadline.remainingTime(), 1)))) {
            socket.write(Request);
            const bool written =
                socket.waitForBytesWritten(int(std::max<qint64>(deadline.remainingTime(), 1)));
            socket.disconnectFromServer();
            if (written)
                return true;
        }
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return false;
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // 64 bytes without a newline are not waited on any longer: they are read and fail the
            // comparison below.
            if (!socket->canReadLine() && socket->bytesAvailable() < MaxRequest)
                return; // the rest of the line is still on its way
            const QByteArray line = socket->readLine(MaxRequest);
            socket->disconnectFromServer();
            if (line == Request)
                emit activationRequested();
        });
    }
}
