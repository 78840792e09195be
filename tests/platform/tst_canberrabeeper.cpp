// The new-mail sound through libcanberra, played into a file by ALSA's file
// plugin where the test gives it one, and the bell where nothing can sound.
// The rows name libcanberra's driver: on a desktop machine it would first
// try the sound server (PulseAudio), whatever the test's ALSA devices are.
#include "fakebeeper.h"
#include "platform/canberrabeeper.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

class TestCanberraBeeper : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void loadsTheLibraryAtTheFirstBeep();
    void soundsWhereItCanAndBellsOtherwise_data();
    void soundsWhereItCanAndBellsOtherwise();

private:
    QByteArray m_savedHome;
};

void TestCanberraBeeper::init()
{
    m_savedHome = qgetenv("HOME");
    // A driver set in the tester's own environment would otherwise decide the outcome of the rows
    // that name none.
    qunsetenv("CANBERRA_DRIVER");
}

void TestCanberraBeeper::cleanup()
{
    qputenv("HOME", m_savedHome);
    qunsetenv("CANBERRA_DRIVER");
}

void TestCanberraBeeper::soundsWhereItCanAndBellsOtherwise_data()
{
    QTest::addColumn<QString>("asoundrc"); // %1: the file the sound goes to
    QTest::addColumn<QByteArray>("driver");
    QTest::addColumn<bool>("played");

    const QString intoFile =
        QStringLiteral("pcm.!default { type file; slave.pcm \"null\"; file \"%1\"; format \"raw\" }\n");
    QTest::newRow("a device that takes the sound") << intoFile << QByteArray("alsa") << true;
    QTest::newRow("no sound device") << QStringLiteral("pcm.!default { type hw; card 99 }\n")
                                     << QByteArray("alsa") << false;
    QTest::newRow("no such sound system") << intoFile << QByteArray("no-such-driver") << false;
}

void TestCanberraBeeper::soundsWhereItCanAndBellsOtherwise()
{
    QFETCH(QString, asoundrc);
    QFETCH(QByteArray, driver);
    QFETCH(bool, played);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString sound = home.filePath(QStringLiteral("sound.raw"));
    QFile rc(home.filePath(QStringLiteral(".asoundrc")));
    QVERIFY(rc.open(QIODevice::WriteOnly));
    rc.write(asoundrc.arg(sound).toUtf8());
    rc.close();
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("CANBERRA_DRIVER", driver);

    FakeBeeper bell;
    {
        CanberraBeeper beeper(bell);
        beeper.Beep();
        QCOMPARE(beeper.lastPlayed(), played);
        QCOMPARE(bell.beeps, played ? 0 : 1);
        if (played) // the theme's sound reaches the device
            QTRY_VERIFY(QFileInfo(sound).size() > 0);
    }
}

namespace {
bool mapped(const QByteArray& library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}
} // namespace

void TestCanberraBeeper::loadsTheLibraryAtTheFirstBeep()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("CANBERRA_DRIVER", "no-such-driver");

    // Runs first: no earlier beep of this program has loaded the library.
    FakeBeeper bell;
    CanberraBeeper beeper(bell);
    QVERIFY(!beeper.libraryLoaded());
    QVERIFY(!mapped("libcanberra.so"));
    beeper.Beep();
    QVERIFY(beeper.libraryLoaded());
    QVERIFY(mapped("libcanberra.so"));
    QCOMPARE(bell.beeps, 1);
}

QTEST_GUILESS_MAIN(TestCanberraBeeper)
#include "tst_canberrabeeper.moc"
