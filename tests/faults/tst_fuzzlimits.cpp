// The bounds that every fuzz target carries into its runs: they come before
// the arguments of the run, so that a flag given by hand wins, and nothing of
// the run's own arguments is lost.
#include "fuzzlimits.h"

#include <QStringList>
#include <QtTest/QtTest>

class TestFuzzLimits : public QObject
{
    Q_OBJECT

private slots:
    void boundsComeFirst_data();
    void boundsComeFirst();
};

void TestFuzzLimits::boundsComeFirst_data()
{
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("run");

    const QStringList bounds{"-max_len=4096", "-rss_limit_mb=2048", "-malloc_limit_mb=512"};
    QTest::newRow("no arguments") << QStringList{"fuzz_x"} << QStringList{"fuzz_x"} + bounds;
    QTest::newRow("a run of the CI job")
        << QStringList{"fuzz_x", "-max_total_time=60", "corpus", "seeds"}
        << QStringList{"fuzz_x"} + bounds + QStringList{"-max_total_time=60", "corpus", "seeds"};
    QTest::newRow("a longer input asked for by hand")
        << QStringList{"fuzz_x", "-max_len=100000", "finding"}
        << QStringList{"fuzz_x"} + bounds + QStringList{"-max_len=100000", "finding"};
}

void TestFuzzLimits::boundsComeFirst()
{
    QFETCH(QStringList, given);
    QFETCH(QStringList, run);

    std::vector<QByteArray> storage;
    std::vector<char*> argv;
    for (const QString& argument : std::as_const(given))
        storage.push_back(argument.toUtf8());
    for (QByteArray& argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    int argc = int(given.size());
    char** arguments = argv.data();

    fuzzlimits::addDefaultFlags(&argc, &arguments, 4096);

    QStringList got;
    for (int i = 0; i < argc; ++i)
        got.append(QString::fromUtf8(arguments[i]));
    QCOMPARE(got, run);
    QCOMPARE(arguments[argc], nullptr); // argv ends as a program's does
}

QTEST_GUILESS_MAIN(TestFuzzLimits)
#include "tst_fuzzlimits.moc"
