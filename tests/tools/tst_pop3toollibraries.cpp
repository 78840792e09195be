// postlark-pop3 opens no window: neither the program file nor any library it
// links brings in a GUI, X, Wayland or GL library (ldd lists them all).

#include <QProcess>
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

} // namespace

class TestPop3ToolLibraries : public QObject
{
    Q_OBJECT

private slots:
    void linksTheProtocolLibraries();
    void linksNoWindowLibrary_data();
    void linksNoWindowLibrary();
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

QTEST_GUILESS_MAIN(TestPop3ToolLibraries)
#include "tst_pop3toollibraries.moc"
