// WestonSession: a headless Wayland compositor of the test's own.
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A Wayland compositor of a test's own: weston with its headless backend,
// on a socket in a runtime folder of its own. Stopped by its PID when the
// object goes. useForThisProcess() points Qt at it; call it before the
// QGuiApplication is made.
class WestonSession
{
public:
    WestonSession();
    ~WestonSession();
    WestonSession(const WestonSession&) = delete;
    WestonSession& operator=(const WestonSession&) = delete;

    bool isRunning() const { return m_ready; }
    QString error() const { return m_error; }
    QString runtimeDir() const { return m_dir.path(); }
    QString socketName() const { return QStringLiteral("wayland-postlark"); }

    void useForThisProcess() const;

    // Ends this process with status at once, its folder removed; the
    // compositor ends with it, as it is told when its parent goes. For the
    // end of a test's main(): Qt 6.4's Wayland client can deadlock while the
    // application object takes down its connection (its event thread waits
    // for a read that never comes, and the display waits for the thread),
    // and it ends the process with status 1 when the compositor goes first.
    [[noreturn]] void endProcess(int status);

private:
    QTemporaryDir m_dir;
    QProcess m_weston;
    bool m_ready = false;
    QString m_error;
};
