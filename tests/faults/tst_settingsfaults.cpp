// A settings file damaged on disk, met by the program's real start-up: cut
// off mid-write, made read-only, or replaced by a folder. Start-up goes on,
// the login works, and nothing that was stored is lost: what can be read is
// loaded, and the bytes of a file that cannot be used stay on disk.
#include "appfixture.h"

#include "app/start.h"
#include "app/startup.h"
#include "platform/guiapplication.h"
#include "settings/form1.h"
#include "settingstestenv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QtTest/QtTest>
#include <unistd.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file in the folder of path whose name begins with path's, and the
// bytes each holds.
QByteArray allCopies(const QString& path)
{
    QByteArray all;
    const QFileInfo info(path);
    for (const QString& name :
         QDir(info.absolutePath()).entryList({info.fileName() + QLatin1Char('*')}, QDir::Files))
        all += readAll(info.absolutePath() + QLatin1Char('/') + name) + '\n';
    return all;
}

// The file a logged-in session left: the account, the address and options.
QByteArray storedByASession()
{
    AppFixture f;
    f.create();
    f.form1().Sound->setChecked(false);
    if (!f.loginToMailbox())
        return {};
    return f.settingsText().toUtf8();
}

bool setImmutable(const QString& path, bool on)
{
    return QProcess::execute(QStringLiteral("chattr"),
                             {on ? QStringLiteral("+i") : QStringLiteral("-i"), path}) == 0;
}

} // namespace

class TestSettingsFaults : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_env = std::make_unique<SettingsTestEnv>(); }
    void cleanup() { m_env.reset(); }
    void cutOffMidWrite_data();
    void cutOffMidWrite();
    void readOnlyFile();
    void folderInPlaceOfTheFile();

private:
    std::unique_ptr<SettingsTestEnv> m_env;
};

void TestSettingsFaults::cutOffMidWrite_data()
{
    QTest::addColumn<QByteArray>("cutBefore"); // the file ends just before this text
    QTest::addColumn<bool>("accountKept");     // the user ID before the cut is loaded
    QTest::newRow("inside the first address") << QByteArray("27.0.0.1") << false;
    QTest::newRow("inside the user ID") << QByteArray("nn\"") << false;
    QTest::newRow("inside the interval's name") << QByteArray("terval\"") << true;
    QTest::newRow("after a whole line") << QByteArray("\"Interval\"") << true;
    QTest::newRow("inside the section name") << QByteArray("Software\\PLK") << false;
    QTest::newRow("nothing written") << QByteArray("; Postlark") << false;
}

void TestSettingsFaults::cutOffMidWrite()
{
    QFETCH(QByteArray, cutBefore);
    QFETCH(bool, accountKept);
    const QByteArray whole = storedByASession();
    QVERIFY(whole.contains("\"MailAccountName\"=\"ann\""));
    const qsizetype cut = whole.indexOf(cutBefore);
    QVERIFY(cut >= 0);
    const QByteArray truncated = whole.left(cut);

    AppFixture f;
    f.create(truncated.isEmpty() ? QByteArray(" ") : truncated); // create() writes no empty text
    QVERIFY(f.show());
    QCOMPARE(f.start().userid->text(), accountKept ? QStringLiteral("ann") : QString());
    // What was on disk is still there, as the file or as a copy beside it.
    if (!truncated.trimmed().isEmpty())
        QVERIFY2(allCopies(f.settingsPath()).contains(truncated), allCopies(f.settingsPath()).constData());
    // The program goes on and saves a whole file at the next login.
    QVERIFY(f.loginToMailbox());
    const QByteArray saved = f.settingsText().toUtf8();
    QVERIFY(saved.contains("\"MailAccountName\"=\"ann\""));
    QVERIFY(saved.contains("\"LastIP\"=\"" + f.server.address().toUtf8() + "\""));
}

void TestSettingsFaults::readOnlyFile()
{
    const QByteArray whole = storedByASession();
    QVERIFY(!whole.isEmpty());
    AppFixture f;
    {
        QFile file(f.settingsPath());
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(whole) == whole.size());
    }
    // Root writes whatever the mode says: the file is made immutable instead.
    const bool root = ::geteuid() == 0;
    if (root && !setImmutable(f.settingsPath(), true))
        QSKIP("running as root on a file system without chattr +i: a read-only file cannot be made");
    const QString folder = QFileInfo(f.settingsPath()).absolutePath();
    if (!root) {
        QFile::setPermissions(f.settingsPath(), QFileDevice::ReadOwner);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    auto restore = qScopeGuard([&] {
        if (root)
            setImmutable(f.settingsPath(), false);
        else
            QFile::setPermissions(folder,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });

    f.create();
    QVERIFY(f.show());
    QCOMPARE(f.start().userid->text(), QStringLiteral("ann")); // loaded as usual
    f.dialogs.messages.clear();
    // The answer that a login in the clear is fine cannot be kept: asked again.
    f.dialogs.riskAnswers = {true};
    QVERIFY(f.loginToMailbox());
    QCOMPARE(f.dialogs.riskQuestions.size(), 1);
    // The save is refused and said so; the login and the check go on.
    QVERIFY2(!f.dialogs.messages.filter(QStringLiteral("could not save its settings")).isEmpty(),
             qPrintable(f.dialogs.messages.join(u'\n')));
    QVERIFY(f.start().Timer1->isActive());
    QCOMPARE(readAll(f.settingsPath()), whole);
}

void TestSettingsFaults::folderInPlaceOfTheFile()
{
    AppFixture f;
    QVERIFY(QDir().mkpath(f.settingsPath()));
    QVERIFY(QFile::copy(QStringLiteral(POSTLARK_SOURCE_DIR "/README.md"), f.settingsPath() + "/kept.txt"));
    f.create();
    QVERIFY(f.show());
    QCOMPARE(f.dialogs.messages.size(), 1); // said once, at start-up
    f.dialogs.riskAnswers = {true};         // asked: the answer cannot be kept
    QVERIFY(f.loginToMailbox());
    QVERIFY(f.start().LoggedIn());
    QVERIFY(QFileInfo(f.settingsPath()).isDir());
    QVERIFY(QFileInfo::exists(f.settingsPath() + "/kept.txt"));
}

int main(int argc, char** argv)
{
    GuiApplication app(argc, argv);
    TestSettingsFaults test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingsfaults.moc"
