// The libraries the program needs only now and then are mapped at their first
// use, not at start: libsodium at the first sealed secret, libsecret (with GIO)
// at the first look into a desktop keyring, Qt Svg with its image plug-in at
// the first picture drawn from a drawing, and no other image plug-in at all.
#include "platform/dataprotection.h"
#include "platform/keyring.h"
#include "platform/programicons.h"
#include "platform/sharedlibrary.h"
#include "privatebus.h"

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

// Whether a file whose name contains part is mapped into this process.
bool mappedFile(const char* part)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(part);
}

} // namespace

class TestLibrariesOnFirstUse : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void sodiumAtTheFirstSealedSecret();
    void secretAtTheFirstLookIntoAKeyring();
    void svgAtTheFirstDrawnPicture();

private:
    QByteArray m_savedBus;
    QByteArray m_savedRuntime;
    std::optional<QTemporaryDir> m_runtime;
};

// No session bus (no address, no bus in the runtime folder) unless a test
// starts one: no keyring to ask, and no library loaded to ask it.
void TestLibrariesOnFirstUse::init()
{
    m_savedBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    m_runtime.emplace();
    QVERIFY(m_runtime->isValid());
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime->path()));
}

void TestLibrariesOnFirstUse::cleanup()
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_savedBus);
    qputenv("XDG_RUNTIME_DIR", m_savedRuntime);
    m_runtime.reset();
}

void TestLibrariesOnFirstUse::sodiumAtTheFirstSealedSecret()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Keyring keyring(dir.filePath(QStringLiteral("postlark/key")));
    DataProtection protection(keyring);
    QVERIFY(!SharedLibrary::isMapped("libsodium.so.23"));

    QString error;
    const std::optional<QByteArray> sealed = protection.Protect("a password", &error);
    QVERIFY2(sealed, qPrintable(error));
    QVERIFY(SharedLibrary::isMapped("libsodium.so.23"));
    QCOMPARE(protection.Unprotect(*sealed, &error), std::optional<QByteArray>("a password"));
}

void TestLibrariesOnFirstUse::secretAtTheFirstLookIntoAKeyring()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString error;

    // No session bus: the key goes to the key file without libsecret.
    {
        Keyring keyring(dir.filePath(QStringLiteral("first/key")));
        const std::optional<Keyring::Found> found = keyring.obtainKey(&error);
        QVERIFY2(found, qPrintable(error));
        QCOMPARE(found->holder, Keyring::Holder::KeyFile);
    }
    QVERIFY(!SharedLibrary::isMapped("libsecret-1.so.0"));
    QVERIFY(!mappedFile("libgio-2.0"));

    // A session bus with no Secret Service on it: libsecret is loaded to ask,
    // finds none, and the key goes to the key file.
    PrivateBus bus;
    QVERIFY2(bus.isRunning(), qPrintable(bus.error()));
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    Keyring keyring(dir.filePath(QStringLiteral("second/key")));
    const std::optional<Keyring::Found> found = keyring.obtainKey(&error);
    QVERIFY2(found, qPrintable(error));
    QCOMPARE(found->holder, Keyring::Holder::KeyFile);
    QVERIFY(SharedLibrary::isMapped("libsecret-1.so.0"));
}

void TestLibrariesOnFirstUse::svgAtTheFirstDrawnPicture()
{
    // The tray's sizes have drawings of their own, in a square or in the
    // taller rectangle an XEmbed tray may give.
    QImage tray(22, 30, QImage::Format_ARGB32_Premultiplied);
    tray.fill(Qt::transparent);
    {
        QPainter painter(&tray);
        AppIcon().paint(&painter, tray.rect());
    }
    for (int side : {16, 22, 24, 32})
        QVERIFY(!AppIcon().pixmap(side).isNull());
    QVERIFY(!mappedFile("libQt6Svg"));
    QVERIFY(!mappedFile("imageformats/"));

    // A size without a drawing is drawn from the scalable picture.
    QVERIFY(!AppIcon().pixmap(100).isNull());
    QVERIFY(mappedFile("libQt6Svg"));
    QVERIFY(mappedFile("imageformats/libqsvg"));
    QVERIFY(!LogoPixmap().isNull());
    for (const char* other : {"libqjpeg", "libqgif", "libqico"})
        QVERIFY2(!mappedFile(other), other);
}

QTEST_MAIN(TestLibrariesOnFirstUse)
#include "tst_librariesonfirstuse.moc"
