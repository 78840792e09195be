// Where the settings key is kept: the key file without a session bus, the keyring of a
// private Secret Service session, locked or unlocked through its prompt.
#include "fakedialogs.h"
#include "fakelauncher.h"
#include "keyringsession.h"
#include "platform/dataprotection.h"
#include "platform/keyring.h"
#include "settings/form1.h"
#include "settings/passwordform.h"
#include "settings/settings.h"
#include "settings/settingsstore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTimer>
#include <thread>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sodium.h>

#undef signals
#include <libsecret/secret.h>
#define signals Q_SIGNALS

// The desktop keyring as the key holder. The test starts a private D-Bus
// session with its own gnome-keyring-daemon (unlocked, no display, so an
// unlock prompt cannot show and counts as declined) and runs one of the
// *Session functions inside it; outside such a session they have nothing to do.
class TestKeyringHolder : public QObject
{
    Q_OBJECT

private slots:
    void noBusMeansKeyFile();
    void keyringInPrivateSession();
    void keyringSession();
    void lockedKeyringInPrivateSession();
    void lockedKeyringSession();
    void unlockPromptInPrivateSession();
    void unlockPromptSession();
    void unreachableKeyringInPrivateSession();
    void unreachableKeyringSession();

private:
    // display: the X display the session's prompts show on; none when empty.
    void runInKeyringSession(const char* function, const QString& display = {});
};

namespace {

constexpr const char* kInSession = KeyringSession::InSessionVariable;

bool writeKeyFile(const QString& path, const Keyring::Key& key)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    const QByteArray raw(reinterpret_cast<const char*>(key.data()), qsizetype(key.size()));
    return f.open(QIODevice::WriteOnly) && f.write(raw.toBase64() + '\n') > 0;
}

// Locks the session's default keyring, as a screen lock or a timeout would.
bool lockDefaultKeyring()
{
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (!service)
        return false;
    SecretCollection* collection = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                                    SECRET_COLLECTION_NONE, nullptr, &error);
    bool locked = false;
    if (collection) {
        GList* objects = g_list_append(nullptr, collection);
        locked = secret_service_lock_sync(service, objects, nullptr, nullptr, &error) == 1;
        g_list_free(objects);
        g_object_unref(collection);
    }
    g_clear_error(&error);
    g_object_unref(service);
    return locked;
}

} // namespace

void TestKeyringHolder::noBusMeansKeyFile()
{
    if (qEnvironmentVariableIsSet(kInSession))
        QSKIP("runs outside the keyring session");
    QTemporaryDir dir;
    Keyring keyring(dir.path() + "/postlark/key");
    QString error;
    const std::optional<Keyring::Found> found = keyring.obtainKey(&error);
    QVERIFY2(found, qPrintable(error));
    QCOMPARE(found->holder, Keyring::Holder::KeyFile);
    QVERIFY(QFileInfo::exists(dir.path() + "/postlark/key"));
}

void TestKeyringHolder::keyringInPrivateSession()
{
    runInKeyringSession("keyringSession");
}

void TestKeyringHolder::lockedKeyringInPrivateSession()
{
    runInKeyringSession("lockedKeyringSession");
}

void TestKeyringHolder::unlockPromptInPrivateSession()
{
    if (qEnvironmentVariableIsSet(kInSession))
        QSKIP("this is the session itself");
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty() || QStandardPaths::findExecutable("xdotool").isEmpty() ||
        !QFileInfo::exists("/usr/libexec/gcr-prompter"))
        QSKIP("Xvfb, xdotool or the keyring's prompter (gcr) is not installed");
    // A display of its own, on the first free number, for the desktop's
    // unlock prompt.
    QProcess server;
    server.setProcessChannelMode(QProcess::SeparateChannels);
    server.start(xvfb, {"-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"});
    QVERIFY(server.waitForStarted());
    auto stop = qScopeGuard([&] {
        server.terminate();
        server.waitForFinished(5000);
    });
    QByteArray number;
    while (!number.contains('\n') && server.waitForReadyRead(10000))
        number += server.readAllStandardOutput();
    QVERIFY2(number.trimmed().toInt() > 0 || number.trimmed() == "0", number.constData());
    runInKeyringSession("unlockPromptSession", ":" + QString::fromLatin1(number.trimmed()));
}

void TestKeyringHolder::runInKeyringSession(const char* function, const QString& display)
{
    if (KeyringSession::inSession())
        QSKIP("this is the session itself");
    const KeyringSession::Run run =
        KeyringSession::run(QStringLiteral("TestKeyringHolder"), QString::fromLatin1(function), display);
    if (!run.available)
        QSKIP("dbus-run-session or gnome-keyring-daemon is not installed");
    QVERIFY2(run.passed, run.output.constData());
}

void TestKeyringHolder::keyringSession()
{
    const QString root = qEnvironmentVariable(kInSession);
    if (root.isEmpty())
        QSKIP("runs inside the private keyring session that keyringInPrivateSession starts");
    QVERIFY(sodium_init() >= 0);
    QString error;

    // An existing key file is used while the keyring holds no key.
    Keyring::Key fileKey;
    randombytes_buf(fileKey.data(), fileKey.size());
    const QString oldFile = root + "/old/postlark/key";
    QVERIFY(writeKeyFile(oldFile, fileKey));
    QString sealedWithFileKey;
    {
        Keyring keyring(oldFile);
        const std::optional<Keyring::Found> found = keyring.obtainKey(&error);
        QVERIFY2(found, qPrintable(error));
        QCOMPARE(found->holder, Keyring::Holder::KeyFile);
        QVERIFY(found->key == fileKey);
        DataProtection protection(keyring);
        sealedWithFileKey = EncodePassword(protection, "from the file days").value_or(QString());
        QVERIFY(!sealedWithFileKey.isEmpty());
    }

    // Without a key file the new key goes to the keyring, not to a file.
    const QString newFile = root + "/new/postlark/key";
    Keyring::Key keyringKey;
    QString stored;
    {
        Keyring keyring(newFile);
        const std::optional<Keyring::Found> found = keyring.obtainKey(&error);
        QVERIFY2(found, qPrintable(error));
        QCOMPARE(found->holder, Keyring::Holder::SecretService);
        keyringKey = found->key;
        DataProtection protection(keyring);
        stored = EncodePassword(protection, "s3cret").value_or(QString());
        QVERIFY(stored.startsWith("S1K:"));
        const std::optional<QString> empty = EncodePassword(protection, QString());
        QVERIFY(empty && empty->startsWith("S1K:"));
    }
    QVERIFY(!QFileInfo::exists(newFile));
    QVERIFY(!(keyringKey == fileKey));

    // A later run finds it there, and the keyring wins over a key file.
    {
        Keyring keyring(oldFile);
        const std::optional<Keyring::Found> found = keyring.obtainKey(&error);
        QVERIFY2(found, qPrintable(error));
        QCOMPARE(found->holder, Keyring::Holder::SecretService);
        QVERIFY(found->key == keyringKey);
        DataProtection protection(keyring);
        QCOMPARE(DecodePassword(protection, stored, &error), QString("s3cret"));
        // What the key file protected before still opens.
        QCOMPARE(DecodePassword(protection, sealedWithFileKey, &error), QString("from the file days"));
    }
    {
        Keyring keyring(newFile);
        DataProtection protection(keyring);
        QCOMPARE(DecodePassword(protection, stored, &error), QString("s3cret"));
        QVERIFY(!QFileInfo::exists(newFile));
    }

    // A locked keyring is not bypassed when its unlock is declined: a second
    // key beside the locked one would leave its passwords unreadable later.
    QVERIFY(lockDefaultKeyring());
    const QString lockedFile = root + "/locked/postlark/key";
    {
        Keyring keyring(lockedFile);
        QCOMPARE(keyring.obtainKey(&error), std::nullopt);
        QVERIFY2(error.contains("locked"), qPrintable(error));
        DataProtection protection(keyring);
        error.clear();
        QCOMPARE(DecodePassword(protection, stored, &error), QString());
        QVERIFY2(error.contains("locked"), qPrintable(error));
    }
    QVERIFY(!QFileInfo::exists(lockedFile));
}

void TestKeyringHolder::lockedKeyringSession()
{
    const QString root = qEnvironmentVariable(kInSession);
    if (root.isEmpty())
        QSKIP("runs inside the private keyring session that lockedKeyringInPrivateSession starts");
    // Locked before our key was ever stored: the keyring shows nothing of
    // ours, which must not be taken for a desktop without a keyring.
    QVERIFY(lockDefaultKeyring());
    const QString keyFile = root + "/data/postlark/key";
    QString error;
    {
        Keyring keyring;
        QCOMPARE(keyring.keyFilePath(), keyFile);
        QCOMPARE(keyring.obtainKey(&error), std::nullopt);
        QVERIFY2(error.contains("locked"), qPrintable(error));
    }
    QVERIFY(!QFileInfo::exists(keyFile));

    // The settings window's OK: one box, and "Save my password" as it was.
    const QString settingsPath = root + "/config/PLK_Postlark.ini";
    QVERIFY(QDir().mkpath(root + "/config"));
    {
        QFile f(settingsPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(SettingsFormat::serialize({{"MailAccountName", "ann"}, {"SavePass", "False"}}));
    }
    FakeDialogs dialogs;
    FakeLauncher launcher;
    TForm1 form1(dialogs, launcher);
    QWidget login;
    auto* userid = new QLineEdit(&login);
    auto* password = new QLineEdit(&login);
    auto* address = new QComboBox(&login);
    auto* cover = new QWidget(&login);
    const LoginFields fields{userid, password, address, cover};
    QTimer timer;
    Settings settings(dialogs, settingsPath);
    settings.Open();
    settings.Load(fields, form1.options(), timer);
    form1.loadOptions();
    QVERIFY(dialogs.messages.isEmpty());
    password->setText("s3cret");
    form1.SavePassWd->setChecked(true);
    // The other options of the same OK.
    form1.Sound->setChecked(!form1.Sound->isChecked());
    const bool beep = form1.Sound->isChecked();
    form1.path->setText("mail-reader --compose");
    form1.OnSave = [&] { settings.SaveFromSettingsWindow(fields, form1.options()); };
    form1.OKBtnClick();
    QCOMPARE(dialogs.messages.size(), 1);
    QVERIFY2(dialogs.messages.first().contains("locked"), qPrintable(dialogs.messages.first()));
    QVERIFY2(dialogs.messages.first().contains("saved the other settings"),
             qPrintable(dialogs.messages.first()));
    QVERIFY(!form1.SavePassWd->isChecked());
    SettingsStore stored(settingsPath);
    QVERIFY(stored.open());
    QCOMPARE(stored.readString("SavePass"), std::optional<QString>("False"));
    QCOMPARE(stored.readString("Dimensions"), std::optional<QString>(QString()));
    // Saved all the same: everything but the password.
    QCOMPARE(stored.readString("Beep"), std::optional<QString>(beep ? "True" : "False"));
    QCOMPARE(stored.readString("DefaultMailerPath"), std::optional<QString>("mail-reader --compose"));
    QVERIFY(!QFileInfo::exists(keyFile));
}

void TestKeyringHolder::unlockPromptSession()
{
    const QString root = qEnvironmentVariable(kInSession);
    if (root.isEmpty())
        QSKIP("runs inside the private keyring session that unlockPromptInPrivateSession starts");
    const QString keyFile = root + "/prompt/postlark/key";
    QString error;
    Keyring::Key stored{};
    {
        Keyring keyring(keyFile);
        const std::optional<Keyring::Found> found = keyring.obtainKey(&error);
        QVERIFY2(found, qPrintable(error));
        QCOMPARE(found->holder, Keyring::Holder::SecretService);
        stored = found->key;
    }
    QVERIFY(lockDefaultKeyring());

    // The next start finds the keyring locked and asks for it to be
    // unlocked; the desktop's prompt waits for the user meanwhile.
    std::optional<Keyring::Found> unlocked;
    std::thread start([&] {
        Keyring keyring(keyFile);
        unlocked = keyring.obtainKey(&error);
    });
    QProcess xdotool;
    xdotool.start("xdotool", {"search", "--sync", "--onlyvisible", "--class", "gcr-prompter"});
    if (!xdotool.waitForFinished(30000) || xdotool.exitCode() != 0) {
        start.detach(); // still waiting for a prompt that never showed
        QFAIL("the keyring's unlock prompt did not show");
    }
    // The user types the keyring's password and presses Enter.
    QCOMPARE(QProcess::execute("xdotool", {"type", "--delay", "10", "test-password"}), 0);
    QCOMPARE(QProcess::execute("xdotool", {"key", "Return"}), 0);
    start.join();
    QVERIFY2(unlocked, qPrintable(error));
    QCOMPARE(unlocked->holder, Keyring::Holder::SecretService);
    QVERIFY(unlocked->key == stored);
    QVERIFY(!QFileInfo::exists(keyFile));
}

void TestKeyringHolder::unreachableKeyringInPrivateSession()
{
    runInKeyringSession("unreachableKeyringSession");
}

namespace {
// One run of the program as far as the saved password goes.
struct PasswordRun
{
    explicit PasswordRun(const QString& settingsPath) : settings(dialogs, settingsPath)
    {
        settings.Open();
        settings.Load(fields, form1.options(), timer);
        form1.loadOptions();
        form1.OnSave = [this] { settings.SaveFromSettingsWindow(fields, form1.options()); };
    }
    // The settings window's OK.
    void pressOk() { form1.OKBtnClick(); }

    FakeDialogs dialogs;
    FakeLauncher launcher;
    TForm1 form1{dialogs, launcher};
    QWidget login;
    QLineEdit* password = new QLineEdit(&login);
    LoginFields fields{new QLineEdit(&login), password, new QComboBox(&login), new QWidget(&login)};
    QTimer timer;
    Settings settings;
};
} // namespace

void TestKeyringHolder::unreachableKeyringSession()
{
    const QString root = qEnvironmentVariable(kInSession);
    if (root.isEmpty())
        QSKIP("runs inside the private keyring session that unreachableKeyringInPrivateSession starts");
    const QString keyFile = root + "/data/postlark/key";
    const QString settingsPath = root + "/config/PLK_Postlark.ini";
    QVERIFY(QDir().mkpath(root + "/config"));
    QString saved;
    {
        PasswordRun run(settingsPath);
        run.password->setText("s3cret");
        run.form1.SavePassWd->setChecked(true);
        run.pressOk();
        QVERIFY(run.dialogs.shown.isEmpty());
        SettingsStore stored(settingsPath);
        QVERIFY(stored.open());
        saved = stored.readString("Dimensions").value_or(QString());
        QVERIFY2(saved.startsWith("S1K:"), qPrintable(saved));
    }

    // One start without the session bus: the keyring cannot be reached.
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    {
        PasswordRun run(settingsPath);
        QVERIFY(run.settings.SavedPasswordUnreadable());
        QCOMPARE(run.dialogs.messages.size(), 1);
        QVERIFY2(run.dialogs.messages.first().contains("cannot be reached"),
                 qPrintable(run.dialogs.messages.first()));
        // Typed for this run; the settings window's OK asks before the key
        // file takes over, and Enter answers No.
        run.password->setText("s3cret");
        run.form1.Sound->setChecked(!run.form1.Sound->isChecked());
        run.pressOk();
        QCOMPARE(run.dialogs.riskQuestions.size(), 1);
        QCOMPARE(run.dialogs.messages.size(), 1);
        SettingsStore stored(settingsPath);
        QVERIFY(stored.open());
        QCOMPARE(stored.readString("Dimensions").value_or(QString()), saved);
        QCOMPARE(stored.readString("SavePass"), std::optional<QString>("True"));
    }
    QVERIFY(!QFileInfo::exists(keyFile));

    // With the keyring back, the next start reads the password as before.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    PasswordRun run(settingsPath);
    QVERIFY(!run.settings.SavedPasswordUnreadable());
    QCOMPARE(run.password->text(), QString("s3cret"));
    QVERIFY(run.dialogs.shown.isEmpty());
}

QTEST_MAIN(TestKeyringHolder)
#include "tst_keyringholder.moc"
