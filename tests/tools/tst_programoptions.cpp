// The built program's --help and --version, answered on a machine without a
// display, in the user's language.

#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest/QTest>

// Starts the built postlark binary as a child process and checks the first line it prints, its
// exit code and that its error output is empty. Each row gives the arguments, a language and the
// expected line; the test function builds an environment without a display from them and runs the
// program in it.
class TestProgramOptions : public QObject
{
    Q_OBJECT
private slots:
    void answeredWithoutADisplay_data();
    void answeredWithoutADisplay();
};

void TestProgramOptions::answeredWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("firstLine");
    QTest::newRow("--help") << QStringList{"--help"} << "C"
                            << "Usage: postlark [--help] [--version]";
    QTest::newRow("-h") << QStringList{"-h"} << "C"
                        << "Usage: postlark [--help] [--version]";
    QTest::newRow("--help in German") << QStringList{"--help"} << "de"
                                      << "Aufruf: postlark [--help] [--version]";
    // The two string literals are joined at compile time, so the expected line follows the version
    // the build defines.
    QTest::newRow("--version") << QStringList{"--version"} << "C"
                               << QStringLiteral("postlark " POSTLARK_VERSION);
}

void TestProgramOptions::answeredWithoutADisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, language);
    QFETCH(QString, firstLine);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // The platform a desktop start would take: without a display it aborts.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("LANGUAGE"), language);
    // LC_ALL outranks LANG and the other LC_ variables, so the locale of the machine running the
    // test has no say and only LANGUAGE differs between the rows.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(POSTLARK_BINARY), arguments);
    QVERIFY(program.waitForFinished(30000));
    // Read before the checks, so that a failing exit code is reported with what the program said.
    const QString err = QString::fromUtf8(program.readAllStandardError());
    // Comes before the exit code, which means nothing after a crash; an abort for want of a
    // display would end here.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == 0, qPrintable(err));
    const QStringList lines = QString::fromUtf8(program.readAllStandardOutput()).split(u'\n');
    // A split that keeps empty parts returns at least one element, so first() is valid even if
    // nothing was printed.
    QCOMPARE(lines.first(), firstLine);
    QVERIFY(err.isEmpty());
}

QTEST_GUILESS_MAIN(TestProgramOptions)
#include "tst_programoptions.moc"
