// postlark-pop3 opens no window: neither the program file nor any library it
// links brings in a GUI, X, Wayland or GL library (ldd lists them all). A
// check in the clear loads no TLS library either (the loader's own trace of
// a real run lists every file it maps, plugins included). A check that must
// turn to TLS loads them as soon as it connects, while the server prepares
// its greeting.

#include "scriptedpop3server.h"
#include "toolrun.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QtTest/QTest>

namespace {

// The file names (sonames) of every library the loader would map for the
// tool, as ldd prints them: "libQt6Core.so.6 => /lib/...".
QStringList linkedLibraries(QString& problem)
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(POSTLARK_POP3_TOOL)});
    if (!ldd.waitForFinished(60000) || ldd.exitStatus() != QProcess::NormalExit || ldd.exitCode() != 0) {
        problem = QStringLiteral("ldd failed: ") + QString::fromLocal8Bit(ldd.readAllStandardError());
        return {};
    }
    QStringList names;
    const QStringList lines = QString::fromLocal8Bit(ldd.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QString name = line.trimmed().section(QLatin1Char(' '), 0, 0);
        if (!name.isEmpty())
            names.append(name.section(QLatin1Char('/'), -1));
    }
    return names;
}

// The loader's trace (LD_DEBUG=files) of one whole check in the clear
// against the scripted server: greeting, CAPA without STLS, login, STAT, QUIT.
QByteArray loaderTraceOfPlainCheck(QString& problem)
{
    ScriptedPop3Server server;
    if (!server.listen()) {
        problem = QStringLiteral("the scripted server does not listen");
        return {};
    }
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
        C: QUIT
        S: +OK bye
        CLOSE
    )"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    const ToolRun run = runTool({"--timeout", "5", server.address(), "ann"}, "s3cret\n", environment);
    if (run.exitCode != 0 || !run.out.contains("quit: true")) {
        problem = QStringLiteral("the check failed (exit %1): %2")
                      .arg(run.exitCode)
                      .arg(QString::fromLocal8Bit(run.out));
        return {};
    }
    if (!server.errors().isEmpty()) {
        problem = server.errors().join(QLatin1Char('\n'));
        return {};
    }
    return run.err;
}

// The loader's trace of a check with arguments (and the scripted server's
// address) against a server that closes the connection at once, before any
// greeting; the check fails.
QByteArray loaderTraceOfClosedConnection(const QStringList& arguments, QString& problem)
{
    ScriptedPop3Server server;
    if (!server.listen()) {
        problem = QStringLiteral("the scripted server does not listen");
        return {};
    }
    server.addScript(QStringLiteral("CLOSE"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    QStringList toolArguments{QStringLiteral("--timeout"), QStringLiteral("5")};
    for (const QString& argument : arguments)
        toolArguments << QString(argument).replace(QLatin1String("ADDRESS"), server.address());
    toolArguments << QStringLiteral("ann");
    const ToolRun run = runTool(toolArguments, "s3cret\n", environment);
    if (run.exitCode != 1 || !run.out.contains("connect: false")) {
        problem = QStringLiteral("the check did not fail as it should (exit %1): %2")
                      .arg(run.exitCode)
                      .arg(QString::fromLocal8Bit(run.out));
        return {};
    }
    return run.err;
}

// The lines of the trace that name a file being mapped.
QStringList loadedFiles(const QByteArray& trace)
{
    QStringList files;
    const QList<QByteArray> lines = trace.split('\n');
    for (const QByteArray& line : lines) {
        const qsizetype at = line.indexOf("file=");
        if (at >= 0)
            files.append(QString::fromLocal8Bit(line.mid(at + 5)).section(QLatin1Char(' '), 0, 0));
    }
    return files;
}

} // namespace

class TestPop3ToolLibraries : public QObject
{
    Q_OBJECT

private slots:
    void linksTheProtocolLibraries();
    void linksNoWindowLibrary_data();
    void linksNoWindowLibrary();
    void plainCheckLoadsNoTlsLibrary_data();
    void plainCheckLoadsNoTlsLibrary();
    void checkThatMustUseTlsLoadsItAtConnect_data();
    void checkThatMustUseTlsLoadsItAtConnect();
};

void TestPop3ToolLibraries::linksTheProtocolLibraries()
{
    QString problem;
    const QStringList names = linkedLibraries(problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY2(names.contains(QStringLiteral("libQt6Core.so.6")), qPrintable(names.join(QLatin1Char(' '))));
    QVERIFY2(names.contains(QStringLiteral("libQt6Network.so.6")), qPrintable(names.join(QLatin1Char(' '))));
}

void TestPop3ToolLibraries::linksNoWindowLibrary_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::newRow("Qt Widgets") << QStringLiteral("libQt6Widgets");
    QTest::newRow("Qt Gui") << QStringLiteral("libQt6Gui");
    QTest::newRow("Qt OpenGL") << QStringLiteral("libQt6OpenGL");
    QTest::newRow("X11") << QStringLiteral("libX11");
    QTest::newRow("xcb") << QStringLiteral("libxcb");
    QTest::newRow("Wayland") << QStringLiteral("libwayland");
    QTest::newRow("EGL") << QStringLiteral("libEGL");
    QTest::newRow("GL, GLX") << QStringLiteral("libGL");
    QTest::newRow("OpenGL") << QStringLiteral("libOpenGL");
}

void TestPop3ToolLibraries::linksNoWindowLibrary()
{
    QFETCH(QString, prefix);
    QString problem;
    const QStringList names = linkedLibraries(problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(!names.isEmpty());
    for (const QString& name : names)
        QVERIFY2(!name.startsWith(prefix), qPrintable(name));
}

void TestPop3ToolLibraries::plainCheckLoadsNoTlsLibrary_data()
{
    QTest::addColumn<QString>("part");
    QTest::newRow("libssl") << QStringLiteral("/libssl.so");
    QTest::newRow("libcrypto") << QStringLiteral("/libcrypto.so");
    QTest::newRow("Qt's TLS plugins") << QStringLiteral("/plugins/tls/");
}

void TestPop3ToolLibraries::plainCheckLoadsNoTlsLibrary()
{
    QFETCH(QString, part);
    QString problem;
    const QStringList files = loadedFiles(loaderTraceOfPlainCheck(problem));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // The trace is there: it names the network library the tool links.
    QVERIFY2(files.filter(QStringLiteral("libQt6Network.so")).size() > 0,
             qPrintable(files.join(QLatin1Char(' '))));
    for (const QString& file : files)
        QVERIFY2(!file.contains(part), qPrintable(file));
}

void TestPop3ToolLibraries::checkThatMustUseTlsLoadsItAtConnect_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("tlsLoaded");
    QTest::newRow("--stls") << QStringList{QStringLiteral("--stls"), QStringLiteral("ADDRESS")} << true;
    QTest::newRow("pop3+stls://") << QStringList{QStringLiteral("pop3+stls://ADDRESS")} << true;
    // STLS only if the server offers it: a server in the clear never has
    // the TLS libraries loaded for it.
    QTest::newRow("STLS when offered") << QStringList{QStringLiteral("ADDRESS")} << false;
}

void TestPop3ToolLibraries::checkThatMustUseTlsLoadsItAtConnect()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, tlsLoaded);
    QString problem;
    const QStringList files = loadedFiles(loaderTraceOfClosedConnection(arguments, problem));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY2(files.filter(QStringLiteral("libQt6Network.so")).size() > 0,
             qPrintable(files.join(QLatin1Char(' '))));
    for (const QString& part : {QStringLiteral("/libssl.so"), QStringLiteral("/plugins/tls/")})
        QVERIFY2((files.filter(part).size() > 0) == tlsLoaded,
                 qPrintable(part + QLatin1String(": ") + files.join(QLatin1Char(' '))));
}

QTEST_GUILESS_MAIN(TestPop3ToolLibraries)
#include "tst_pop3toollibraries.moc"
