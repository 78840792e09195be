// PrivateFile: the reads it refuses, and writes that never go through a link
// or leave a file half written or open to others.
#include "platform/privatefile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Uses lstat, so for a link it tells the link's own mode and not that of the file behind it. The
// mask drops the bits for the file type; -1 stands for a path that cannot be looked up, and equals
// no mode.
int modeOf(const QString& path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// The mode is set by chmod after the file exists, because the mode a new file gets is cut down by
// the umask: 0620 or 0602 might otherwise lose the very bit that the row is about.
bool writeWithMode(const QString& path, const QByteArray& bytes, int mode)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() &&
           ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

} // namespace

// Works on real files in a temporary folder of each test's own. Reads are checked for the refusal
// they give, writes for the content, the mode and the names found in the folder afterwards.
class TestPrivateFile : public QObject
{
    Q_OBJECT

private slots:
    void readRefusals_data();
    void readRefusals();
    void readableByOthersIsMadePrivate();
    void replaceTakesTheLinksPlace();
    void createNeverReplaces();
};

void TestPrivateFile::readRefusals_data()
{
    // Either an octal mode, known by its leading 0, or a word for what stands at the path.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<PrivateFile::Refusal>("refusal");
    using R = PrivateFile::Refusal;
    QTest::newRow("a file of mine") << "0600" << R::None;
    QTest::newRow("nothing there") << "absent" << R::Absent;
    QTest::newRow("a link to my file") << "link" << R::Link;
    QTest::newRow("a link that leads nowhere") << "dangling" << R::Link;
    QTest::newRow("a folder") << "folder" << R::Folder;
    QTest::newRow("a named pipe, never waited on") << "fifo" << R::NotPlain;
    QTest::newRow("writable by the group") << "0620" << R::OthersMayWrite;
    QTest::newRow("writable by everyone") << "0602" << R::OthersMayWrite;
    QTest::newRow("larger than asked for") << "large" << R::TooLarge;
    // Giving a file to another user takes root's rights, so the row exists only when the test has
    // them.
    if (::geteuid() == 0)
        QTest::newRow("another user's") << "owner" << R::OtherOwner;
}

void TestPrivateFile::readRefusals()
{
    QFETCH(QString, kind);
    QFETCH(PrivateFile::Refusal, refusal);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file"));
    // What the link points to: a file that would be accepted if it were read by its own name.
    const QString mine = dir.filePath(QStringLiteral("mine"));
    QVERIFY(writeWithMode(mine, "key", 0600));
    // The text is read in base 8, so "0620" becomes the mode 0620. "absent" matches none of these
    // branches, which leaves the path empty.
    if (kind.startsWith(u'0'))
        QVERIFY(writeWithMode(path, "key", kind.toInt(nullptr, 8)));
    else if (kind == QLatin1String("link"))
        QVERIFY(QFile::link(mine, path));
    else if (kind == QLatin1String("dangling"))
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")), path));
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(path));
    else if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == QLatin1String("large"))
        QVERIFY(writeWithMode(path, "12345", 0600));
    else if (kind == QLatin1String("owner"))
        QVERIFY(writeWithMode(path, "key", 0600) &&
                ::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0);

    // The limit is 4 bytes: "key" with 3 fits, "12345" with 5 does not. No writer ever opens the
    // pipe, so a read that waited for one would hang here.
    const PrivateFile::ReadResult read = PrivateFile::read(path, 4);
    QCOMPARE(read.refusal, refusal);
    if (refusal == PrivateFile::Refusal::None)
        QCOMPARE(read.bytes, QByteArray("key"));
    // For a file that is too large the bytes are left open; the other refusals must hand out
    // nothing.
    if (refusal != PrivateFile::Refusal::None && refusal != PrivateFile::Refusal::TooLarge)
        QVERIFY(read.bytes.isEmpty());
    // None of the modes used in the rows lets the group or others read.
    QVERIFY(!read.wasReadable);
}

// Being readable by others (0644) is no refusal, unlike being writable: the content is returned,
// wasReadable reports it, and the read itself brings the mode down to 0600.
void TestPrivateFile::readableByOthersIsMadePrivate()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file"));
    QVERIFY(writeWithMode(path, "key", 0644));
    const PrivateFile::ReadResult read = PrivateFile::read(path, 100);
    QCOMPARE(read.refusal, PrivateFile::Refusal::None);
    QVERIFY(read.wasReadable);
    QCOMPARE(read.bytes, QByteArray("key"));
    QCOMPARE(modeOf(path), 0600);
}

void TestPrivateFile::replaceTakesTheLinksPlace()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file"));
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    QVERIFY(writeWithMode(elsewhere, "theirs", 0644));
    QVERIFY(QFile::link(elsewhere, path));
    QString reason;
    QVERIFY(PrivateFile::replace(path, "mine", &reason));
    // read() refuses links, so getting the bytes also shows that a plain file now stands in the
    // link's place.
    QCOMPARE(PrivateFile::read(path, 100).bytes, QByteArray("mine"));
    QCOMPARE(modeOf(path), 0600);
    // The file that the link led to must keep its content.
    QFile target(elsewhere);
    QVERIFY(target.open(QIODevice::ReadOnly));
    QCOMPARE(target.readAll(), QByteArray("theirs"));
    // No temporary file is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System),
             (QStringList{QStringLiteral("elsewhere"), QStringLiteral("file")}));

    // A folder that cannot be written: the reason, and the file as it was.
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // Root may write in spite of the folder's mode, so the failure cannot be brought about that
    // way.
    if (::geteuid() != 0) {
        QVERIFY(!PrivateFile::replace(path, "lost", &reason));
        QVERIFY(!reason.isEmpty());
        QCOMPARE(PrivateFile::read(path, 100).bytes, QByteArray("mine"));
    }
    // The folder must be writable again for QTemporaryDir to remove what is in it.
    QVERIFY(QFile::setPermissions(dir.path(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

void TestPrivateFile::createNeverReplaces()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("key"));
    QString reason;
    QCOMPARE(PrivateFile::create(path, "first", &reason), PrivateFile::Created::Yes);
    QCOMPARE(modeOf(path), 0600);
    // A file already there is an answer of its own, apart from Failed, and its content stays.
    QCOMPARE(PrivateFile::create(path, "second", &reason), PrivateFile::Created::AlreadyThere);
    QCOMPARE(PrivateFile::read(path, 100).bytes, QByteArray("first"));
    // Not even a link that leads nowhere is replaced.
    const QString dangling = dir.filePath(QStringLiteral("dangling"));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")), dangling));
    QCOMPARE(PrivateFile::create(dangling, "third", &reason), PrivateFile::Created::AlreadyThere);
    // Creating through the link would have made this file.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("gone"))));
    // Missing parent folders are not made; that is a failure with a reason.
    QCOMPARE(PrivateFile::create(dir.filePath(QStringLiteral("no/such/folder/key")), "x", &reason),
             PrivateFile::Created::Failed);
    QVERIFY(!reason.isEmpty());
    // QDir::System is needed for the dangling link, which Files alone would leave out. Two names
    // and no more means that no temporary file stayed behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System),
             (QStringList{QStringLiteral("dangling"), QStringLiteral("key")}));
}

// Nothing here needs an event loop, so no application object is made.
QTEST_APPLESS_MAIN(TestPrivateFile)
#include "tst_privatefile.moc"
