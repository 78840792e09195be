/*
 * Runs one function of the running test executable again, as a child process inside a private
 * D-Bus session with an unlocked keyring. The outer process calls run(), which prepares temporary
 * folders and an environment, starts the child, waits for it and judges what it printed. The child
 * learns from inSession() that it is the inner one, through the variable run() sets for it.
 */
#include "keyringsession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace KeyringSession {

bool inSession()
{
    return qEnvironmentVariableIsSet(InSessionVariable);
}

Run run(const QString& testClass, const QString& function, const QString& display)
{
    Run result;
    const QString runSession = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    // With available left false, the caller can tell missing programs from a failed run.
    if (runSession.isEmpty() || daemon.isEmpty())
        return result;
    result.available = true;

    QTemporaryDir dir;
    bool made = dir.isValid();
    for (const char* sub : {"run", "data", "home"})
        made = made && QDir(dir.path()).mkdir(QLatin1String(sub));
    // The XDG rules want the runtime folder open to its owner alone.
    made = made &&
           QFile::setPermissions(dir.path() + QStringLiteral("/run"),
                                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!made) {
        result.output = "the session's folders could not be made";
        return result;
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without these removals the child could reach the bus or display of the desktop the tests run
    // on.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("DISPLAY"));
    if (!display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), display);
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path() + QStringLiteral("/run"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("HOME"), dir.path() + QStringLiteral("/home"));
    env.insert(QLatin1String(InSessionVariable), dir.path());

    // In the shell command below, $1 is the keyring daemon, $2 this executable and $3 the
    // function. Exit code 3 means the daemon could not be started unlocked.
    QProcess session;
    session.setProcessEnvironment(env);
    session.setProcessChannelMode(QProcess::MergedChannels);
    // The daemon takes the login keyring's password on standard input and
    // leaves the keyring unlocked; then the test runs again inside.
    session.start(
        runSession,
        {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
         QStringLiteral("printf %s test-password | \"$1\" --unlock --components=secrets >/dev/null || "
                        "exit 3; exec \"$2\" \"$3\""),
         QStringLiteral("sh"), daemon, QCoreApplication::applicationFilePath(), function});
    if (!session.waitForStarted()) {
        result.output = "dbus-run-session did not start";
        return result;
    }
    const bool finished = session.waitForFinished(120000);
    if (!finished)
        session.kill();
    result.output = session.readAll();
    // Exit code 0 is not enough, as a skipped function gives it too. For class "TestA" and
    // function "saves" the output must contain "PASS   : TestA::saves()".
    result.passed =
        finished && session.exitStatus() == QProcess::NormalExit && session.exitCode() == 0 &&
        result.output.contains("PASS   : " + testClass.toUtf8() + "::" + function.toUtf8() + "()");
    return result;
}

} // namespace KeyringSession
