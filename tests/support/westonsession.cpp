#include "westonsession.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/prctl.h>

namespace {

bool takesClients(const QString& socket)
{
    if (!QFileInfo::exists(socket))
        return false;
    QLocalSocket probe;
    probe.connectToServer(socket);
    return probe.waitForConnected(100);
}

} // namespace

WestonSession::WestonSession()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder for the compositor");
        return;
    }
    // Wayland wants the runtime folder to be the user's alone.
    QFile::setPermissions(m_dir.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("DISPLAY"));
    m_weston.setProcessEnvironment(environment);
    m_weston.setProcessChannelMode(QProcess::MergedChannels);
    m_weston.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_weston.start(QStringLiteral("weston"),
                   {QStringLiteral("--backend=headless-backend.so"),
                    QStringLiteral("--socket=") + socketName(), QStringLiteral("--idle-time=0"),
                    QStringLiteral("--width=1024"), QStringLiteral("--height=768")});
    if (!m_weston.waitForStarted()) {
        m_error = QStringLiteral("weston does not start: ") + m_weston.errorString();
        return;
    }
    // Ready once its socket takes a client: the socket's file is there a
    // moment before weston listens on it. It logs as it starts, so waiting
    // for its output keeps this from spinning.
    const QString socket = m_dir.filePath(socketName());
    QByteArray log;
    const QDeadlineTimer deadline(20000);
    while (!takesClients(socket)) {
        if (m_weston.state() == QProcess::NotRunning || deadline.hasExpired()) {
            m_error = QStringLiteral("weston made no socket: ") + QString::fromLocal8Bit(log);
            return;
        }
        m_weston.waitForReadyRead(100);
        log += m_weston.readAll();
    }
    m_ready = true;
}

WestonSession::~WestonSession()
{
    if (m_weston.state() != QProcess::NotRunning) {
        m_weston.terminate();
        if (!m_weston.waitForFinished(5000))
            m_weston.kill();
        m_weston.waitForFinished();
    }
}

void WestonSession::useForThisProcess() const
{
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
    qputenv("WAYLAND_DISPLAY", socketName().toUtf8());
    qputenv("QT_QPA_PLATFORM", "wayland");
    // A headless compositor has no graphics card: windows draw into shared
    // memory, and no EGL driver is loaded (and unloaded again with its
    // allocations still counted as leaks).
    qputenv("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION", "none");
    qunsetenv("DISPLAY");
}

void WestonSession::endProcess(int status)
{
    std::fflush(nullptr);
    m_dir.remove();
    std::_Exit(status);
}
