// SettingsStore: the settings file on disk: values read and written through it, the
// file's and folders' modes, damaged, untrusted and oversized files, and the default path.
#include "settings/settingsstore.h"
#include "settingsfiles.h"
#include "settingstestenv.h"
#include "settingsvalues.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

// Runs the store against real files, in a new environment for each test function and data row.
// Most tests plant a file, open a store on it, and then check three things: what the store
// reports, what it reads, and what is left on disk. A second store on the same path stands for a
// restart of the program, so what it sees must have come from the file. Modes, copies set aside
// and leftover files are checked through the file system and not through the store.
class TestSettingsStore : public QObject
{
    Q_OBJECT

private slots:
    void firstOpenCreatesPrivateEmptyFile();
    void namesIgnoreCaseAcrossRestart();
    void readStopsAtZeroCharacter();
    void otherTypesKeptButNotRead();
    void openTightensLooseMode();
    void garbageIsSetAsideAndFreshFileStarted();
    void truncatedFileLoadsWhatItCan();
    void lineNotUnderstoodIsKeptAndToldOnce();
    void handWrittenCommentSurvivesASave();
    void setAsideFileAndFoldersArePrivate();
    void filesNotTrusted_data();
    void filesNotTrusted();
    void unusableLocations_data();
    void unusableLocations();
    void defaultPathFollowsXdgConfig();
    void writeNeverGrowsTheFileBeyondWhatIsRead();
    void keptLinesHaveABound();

private:
    // Made in init() and dropped in cleanup(), which Qt Test calls around each test function and
    // each data row, so no row sees files planted by another.
    std::unique_ptr<SettingsTestEnv> m_env;

private slots:
    void init()
    {
        m_env = std::make_unique<SettingsTestEnv>();
        QVERIFY(m_env->isValid());
    }
    void cleanup() { m_env.reset(); }
};

void TestSettingsStore::firstOpenCreatesPrivateEmptyFile()
{
    const QString path = m_env->settingsFile();
    {
        SettingsStore store(path);
        QVERIFY(store.open());
        QVERIFY(!store.existedBefore());
        // valuesLoaded() tells whether an existing file was read, not whether it held anything: it
        // is false for the file just created and true below, when the same empty file is opened
        // again.
        QVERIFY(!store.valuesLoaded());
        QVERIFY(store.notes().isEmpty());
    }
    QVERIFY(QFileInfo(path).isFile());
    QCOMPARE(modeOf(path), 0600);
    // The folders the store made are the owner's alone.
    QCOMPARE(modeOf(m_env->configHome() + "/postlark"), 0700);
    QCOMPARE(modeOf(m_env->configHome() + "/postlark/Software"), 0700);
    const SettingsFormat::ParseResult r = SettingsFormat::parse(readAll(path));
    QVERIFY(r.ok);
    QVERIFY(r.values.isEmpty());
    QVERIFY(readAll(path).contains("[HKEY_CURRENT_USER\\Software\\PLK_Postlark]"));

    // The first store has gone out of scope by now, so this one can know the file only from disk.
    SettingsStore again(path);
    QVERIFY(again.open());
    QVERIFY(again.existedBefore());
    QVERIFY(again.valuesLoaded());
}

void TestSettingsStore::namesIgnoreCaseAcrossRestart()
{
    const QString path = m_env->settingsFile();
    {
        SettingsStore store(path);
        QVERIFY(store.open());
        QVERIFY(store.writeString("PopUp", "True"));
        // The second spelling must find the entry made by the first. The list stays at one value,
        // which keeps the name PopUp and takes the text False.
        QVERIFY(store.writeString("Popup", "False"));
        QCOMPARE(store.values().size(), 1);
    }
    SettingsStore store(path);
    QVERIFY(store.open());
    QCOMPARE(describe(store.values()), QStringList{"PopUp=False"});
    QCOMPARE(store.readString("POPUP"), std::optional<QString>("False"));
    // A missing name gives an optional that holds an empty string. No value at all, std::nullopt,
    // is the answer for a name whose value is not a string, as otherTypesKeptButNotRead() checks.
    QCOMPARE(store.readString("Missing"), std::optional<QString>(QString()));
    QVERIFY(store.removeValue("popUP"));
    QVERIFY(store.values().isEmpty());
    QCOMPARE(modeOf(path), 0600);
}

void TestSettingsStore::readStopsAtZeroCharacter()
{
    SettingsStore store(m_env->settingsFile());
    QVERIFY(store.open());
    // The text is "host", a zero character and "tail". The file format can carry the zero, so it
    // is the read that has to stop there.
    QVERIFY(store.writeString("LastIP", QStringLiteral("host") + QChar(0) + QStringLiteral("tail")));
    QCOMPARE(store.readString("LastIP"), std::optional<QString>("host"));
}

void TestSettingsStore::otherTypesKeptButNotRead()
{
    const QString path = m_env->settingsFile();
    QVERIFY(writeAll(path, kHeader + "\"IPAddress0\"=a,b\n\"Beep\"=\"True\"\n"));
    SettingsStore store(path);
    QVERIFY(store.open());
    QCOMPARE(store.readString("IPAddress0"), std::nullopt);
    QCOMPARE(store.readString("Beep"), std::optional<QString>("True"));
    // Writing another value keeps the hand-written one as it was.
    QVERIFY(store.writeString("Interval", "7"));
    QVERIFY(readAll(path).contains("\"IPAddress0\"=a,b\n"));
    // Writing the value itself makes it a string.
    QVERIFY(store.writeString("ipaddress0", "h"));
    QCOMPARE(SettingsFormat::parse(readAll(path)).values.first().isString, true);
}

void TestSettingsStore::openTightensLooseMode()
{
    const QString path = m_env->settingsFile();
    QVERIFY(writeAll(path, kHeader));
    // These flags make mode 0644. A file others can only read is tightened and used, while one
    // they can write to is refused in filesNotTrusted().
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadGroup | QFileDevice::ReadOther));
    SettingsStore store(path);
    QVERIFY(store.open());
    QCOMPARE(modeOf(path), 0600);
    QVERIFY(store.writeString("MailAccountName", "u"));
    // Checked again after a write, since a save must not bring a looser mode back.
    QCOMPARE(modeOf(path), 0600);
    // No temporary file is left beside it.
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), QStringList{"PLK_Postlark.ini"});
}

void TestSettingsStore::garbageIsSetAsideAndFreshFileStarted()
{
    const QString path = m_env->settingsFile();
    // The literal is split after \x7f because the E that follows is a hex digit and would be taken
    // into the escape. The length is passed so that the array does not depend on a terminating
    // zero.
    const QByteArray garbage("\x7f"
                             "ELF\x02\x01 not settings at all\n\xff\n",
                             27);
    QVERIFY(writeAll(path, garbage));

    SettingsStore store(path);
    QVERIFY(store.open());
    // The two answers differ on purpose: there was a file, but nothing could be loaded from it.
    QVERIFY(store.existedBefore());
    QVERIFY(!store.valuesLoaded());
    QCOMPARE(store.notes().size(), 1);
    QVERIFY2(store.notes().first().contains("line 1"), qPrintable(store.notes().first()));

    const QStringList aside = QDir(QFileInfo(path).absolutePath()).entryList({"PLK_Postlark.ini.corrupt-*"});
    QCOMPARE(aside.size(), 1);
    // The note has to name the copy, or the user could not find the old content.
    QVERIFY(store.notes().first().contains(aside.first()));
    QCOMPARE(readAll(QFileInfo(path).absolutePath() + "/" + aside.first()), garbage);
    QVERIFY(SettingsFormat::parse(readAll(path)).ok);
    // Setting the old file aside must leave a store that still saves, not one that is only open.
    QVERIFY(store.writeString("LastIP", "h"));
    QCOMPARE(modeOf(path), 0600);
}

void TestSettingsStore::truncatedFileLoadsWhatItCan()
{
    const QString path = m_env->settingsFile();
    // The last line has neither a closing quote nor a newline, so it counts as cut. LastIP before
    // it is complete and must load.
    QVERIFY(writeAll(path, kHeader + "\"LastIP\"=\"h\"\n\"MailAccountName\"=\"us"));
    SettingsStore store(path);
    QVERIFY(store.open());
    QVERIFY(store.valuesLoaded());
    QCOMPARE(store.readString("LastIP"), std::optional<QString>("h"));
    QCOMPARE(store.notes().size(), 1);
    QVERIFY(store.notes().first().contains("incomplete"));
    // The cut line goes with the next write, but a copy keeps it.
    const QStringList aside = QDir(QFileInfo(path).absolutePath()).entryList({"PLK_Postlark.ini.corrupt-*"});
    QCOMPARE(aside.size(), 1);
    QVERIFY(readAll(QFileInfo(path).absolutePath() + "/" + aside.first()).endsWith("\"us"));
}

void TestSettingsStore::lineNotUnderstoodIsKeptAndToldOnce()
{
    const QString path = m_env->settingsFile();
    const QByteArray odd = "\"Beep\"=\"Tr\\ue\"";
    const QByteArray foreign = "[HKEY_CURRENT_USER\\Software\\Other]\n\"x\"=\"y\"\n";
    QVERIFY(
        writeAll(path, kHeader + "\"LastIP\"=\"h\"\n" + odd + "\n\"MailAccountName\"=\"ann\"\n" + foreign));
    {
        SettingsStore store(path);
        QVERIFY(store.open());
        QVERIFY(store.valuesLoaded());
        QCOMPARE(store.readString("LastIP"), std::optional<QString>("h"));
        QCOMPARE(store.readString("MailAccountName"), std::optional<QString>("ann"));
        QCOMPARE(store.readString("Beep"), std::optional<QString>(QString()));
        QCOMPARE(store.notes().size(), 1);
        QVERIFY2(store.notes().first().contains("lines 3, 5, 6"), qPrintable(store.notes().first()));
        // The odd line gave no value for Beep, so this adds one. It must not replace the line it
        // resembles, and both are looked for in the saved file.
        QVERIFY(store.writeString("Beep", "False"));
    }
    // Written back as they were, in their places, and nothing was set aside.
    const QByteArray saved = readAll(path);
    QVERIFY2(saved.contains("\n" + odd + "\n"), saved.constData());
    // The foreign section must stay last. If Beep were written after it, the next open would take
    // Beep for a value of that section.
    QVERIFY2(saved.endsWith(foreign), saved.constData());
    QVERIFY(saved.contains("\"Beep\"=\"False\"\n"));
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), QStringList{"PLK_Postlark.ini"});
    SettingsStore again(path);
    QVERIFY(again.open());
    QCOMPARE(again.readString("Beep"), std::optional<QString>("False"));
    // The foreign value was carried through a save, but it must still not be readable as one of
    // ours.
    QCOMPARE(again.readString("x"), std::optional<QString>(QString()));

    // One line alone is told as one, with its reason.
    QTest::failOnWarning(QRegularExpression("."));
    QVERIFY(writeAll(path, kHeader + odd + "\n"));
    // With failOnWarning set just before, a warning message printed from here on fails the test,
    // so the note has to be the only way the line is told.
    SettingsStore single(path);
    QVERIFY(single.open());
    QCOMPARE(single.notes().size(), 1);
    QVERIFY2(single.notes().first().contains("skipped line 2 of its settings file"),
             qPrintable(single.notes().first()));
    QVERIFY2(single.notes().first().contains("(a broken quoted value)"), qPrintable(single.notes().first()));
}

void TestSettingsStore::handWrittenCommentSurvivesASave()
{
    const QString path = m_env->settingsFile();
    QVERIFY(writeAll(path, kHeader + "; work account, ask Ann before changing\n\"LastIP\"=\"h\"\n"));
    {
        SettingsStore store(path);
        QVERIFY(store.open());
        QVERIFY(store.notes().isEmpty());
        QVERIFY(store.writeString("LastIP", "pop.example.org"));
        QVERIFY(store.writeString("Beep", "False"));
    }
    const QByteArray saved = readAll(path);
    // Looks for header, comment and value as one piece, which proves that the changed LastIP
    // stayed in its old place right under the comment.
    QVERIFY2(
        saved.contains(kHeader + "; work account, ask Ann before changing\n\"LastIP\"=\"pop.example.org\"\n"),
        saved.constData());
    // The program's own first line stays one line however often it saves.
    QCOMPARE(saved.count("; Postlark settings"), 1);
}

void TestSettingsStore::setAsideFileAndFoldersArePrivate()
{
    const QString path = m_env->settingsFile();
    const QString software = QFileInfo(path).absolutePath();
    const QString postlark = QFileInfo(software).absolutePath();
    // With no section in it, the file is one to be set aside. The modes are then set with chmod,
    // so that they are loose whatever the umask of the test run is.
    QVERIFY(writeAll(path, "not a settings file\n"));
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
    for (const QString& folder : {software, postlark, m_env->configHome()})
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);

    SettingsStore store(path);
    QVERIFY(store.open());
    QVERIFY(!store.valuesLoaded());
    const QStringList aside = QDir(software).entryList({"PLK_Postlark.ini.corrupt-*"});
    QCOMPARE(aside.size(), 1);
    // The copy holds what the settings file held, so it must not keep the 0644 of the original.
    QCOMPARE(modeOf(software + "/" + aside.first()), 0600);
    QCOMPARE(modeOf(software), 0700);
    QCOMPARE(modeOf(postlark), 0700);
    // The configuration folder above is the user's business, not ours.
    QCOMPARE(modeOf(m_env->configHome()), 0755);

    // A file in another place changes none of the folders around it.
    const QString shared = m_env->root() + "/shared";
    QVERIFY(QDir().mkpath(shared + "/cfg"));
    for (const QString& folder : {shared, shared + "/cfg"})
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
    // This path is not the default one, so its folders may be shared with others. Their 0755 has
    // to survive an open that creates the file.
    SettingsStore elsewhere(shared + "/cfg/PLK_Postlark.ini");
    QVERIFY(elsewhere.open());
    QCOMPARE(modeOf(shared), 0755);
    QCOMPARE(modeOf(shared + "/cfg"), 0755);
}

void TestSettingsStore::filesNotTrusted_data()
{
    // Selects what is put at the settings path. A kind that is not one of the words is an octal
    // mode for a plain file.
    QTest::addColumn<QString>("kind");
    // A part of the note expected, so that a refusal for a different reason does not pass.
    QTest::addColumn<QString>("said");
    QTest::newRow("link to a file elsewhere") << "link"
                                              << "symbolic link";
    QTest::newRow("link that leads nowhere") << "dangling"
                                             << "symbolic link";
    QTest::newRow("another user's file") << "owner"
                                         << "another user";
    QTest::newRow("writable by the group") << "0660"
                                           << "other users may change";
    QTest::newRow("writable by everyone") << "0606"
                                          << "other users may change";
    QTest::newRow("a named pipe") << "fifo"
                                  << "not a plain file";
}

void TestSettingsStore::filesNotTrusted()
{
    QFETCH(QString, kind);
    QFETCH(QString, said);
    const QString path = m_env->settingsFile();
    const QByteArray planted = kHeader + "\"LastIP\"=\"attacker.example\"\n";
    const QString elsewhere = m_env->root() + "/elsewhere.ini";
    // This file is the target for the link row. It is made in every row, so the checks at the end
    // can look at it without asking for the kind.
    QVERIFY(writeAll(elsewhere, planted));
    QVERIFY(::chmod(QFile::encodeName(elsewhere).constData(), 0644) == 0);
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    const QByteArray file = QFile::encodeName(path);
    if (kind == "link") {
        QVERIFY(QFile::link(elsewhere, path));
    } else if (kind == "dangling") {
        QVERIFY(QFile::link(m_env->root() + "/nothing-here", path));
    } else if (kind == "fifo") {
        // Opening a pipe for reading normally waits for a writer, so a store that opened the path
        // before looking at its type could hang here.
        QVERIFY(::mkfifo(file.constData(), 0600) == 0);
    } else {
        QVERIFY(writeAll(path, planted));
        if (kind == "owner") {
            // Changing a file's owner needs root. Without it this row is skipped and the others
            // still run.
            if (::geteuid() != 0)
                QSKIP("only root can give a file to another user");
            QVERIFY(::chown(file.constData(), 65534, 65534) == 0);
            // At 0644 only the owner can write, which leaves the foreign owner as the one reason
            // to refuse the file.
            QVERIFY(::chmod(file.constData(), 0644) == 0);
        } else {
            // Base 8 turns the text "0660" into the mode 0660. Read as decimal it would be a
            // different set of bits.
            QVERIFY(::chmod(file.constData(), mode_t(kind.toInt(nullptr, 8))) == 0);
        }
    }
    struct stat before
    {
    };
    // lstat looks at the link itself and not at its target, so it also works for the link that
    // leads nowhere.
    QVERIFY(::lstat(file.constData(), &before) == 0);

    SettingsStore store(path);
    QVERIFY(!store.open());
    QVERIFY(!store.valuesLoaded());
    // The planted host must not come through. The store answers as if the name were missing.
    QCOMPARE(store.readString("LastIP"), std::optional<QString>(QString()));
    QCOMPARE(store.notes().size(), 1);
    QVERIFY2(store.notes().first().contains(said), qPrintable(store.notes().first()));
    QVERIFY(!store.writeString("MailAccountName", "ann"));

    // Nothing was followed, replaced or changed: not the path, not a target.
    struct stat after
    {
    };
    QVERIFY(::lstat(file.constData(), &after) == 0);
    // A file replaced by a new one under the same name would show another inode. Comparing st_mode
    // as well catches a mode that was tightened although the file was refused.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(readAll(elsewhere), planted);
    // Tightening through the link would have turned the target's 0644 into 0600.
    QCOMPARE(modeOf(elsewhere), 0644);
    // Creating a file through the dangling link would have made its target appear.
    QVERIFY(!QFileInfo::exists(m_env->root() + "/nothing-here"));
}

void TestSettingsStore::unusableLocations_data()
{
    QTest::addColumn<QString>("blocker"); // made a plain file, relative to the root
    QTest::addColumn<QString>("folder");  // made a folder, relative to the root
    QTest::addColumn<QString>("file");    // the settings file, relative to the root
    QTest::addColumn<bool>("existed");
    // Something does exist at this path, so existedBefore() is true although it can't be read as a
    // file. In the next row the path can't exist at all, since its parent is a plain file.
    QTest::newRow("a folder in place of the file") << QString() << "cfg/PLK_Postlark.ini"
                                                   << "cfg/PLK_Postlark.ini" << true;
    QTest::newRow("parent is a file") << "cfg" << QString() << "cfg/Software/PLK_Postlark.ini" << false;
}

void TestSettingsStore::unusableLocations()
{
    QFETCH(QString, blocker);
    QFETCH(QString, folder);
    QFETCH(QString, file);
    QFETCH(bool, existed);
    const QString root = m_env->root();
    if (!blocker.isEmpty())
        QVERIFY(writeAll(root + "/" + blocker, "not a folder"));
    if (!folder.isEmpty())
        QVERIFY(QDir().mkpath(root + "/" + folder));

    SettingsStore store(root + "/" + file);
    QVERIFY(!store.open());
    QCOMPARE(store.existedBefore(), existed);
    QVERIFY(!store.valuesLoaded());
    QCOMPARE(store.notes().size(), 1);
    QString error;
    QVERIFY(!store.writeString("LastIP", "h", &error));
    QVERIFY(!error.isEmpty());
    // A value that could not be saved must not stay in memory either, or the program would show a
    // setting that is gone at the next start.
    QVERIFY(store.values().isEmpty());
    if (!blocker.isEmpty())
        QCOMPARE(readAll(root + "/" + blocker), QByteArray("not a folder"));
}

void TestSettingsStore::defaultPathFollowsXdgConfig()
{
    // The expected path is PLK_Postlark.ini in postlark/Software under the environment's
    // configuration folder, the folders whose modes are checked above.
    QCOMPARE(SettingsStore::defaultFilePath(), m_env->settingsFile());
}

// A file near the bound (values of names Postlark does not know, from an
// older or newer version or a hand) and a save that would cross it.
void TestSettingsStore::writeNeverGrowsTheFileBeyondWhatIsRead()
{
    const QString path = m_env->settingsFile();
    QByteArray bytes = kHeader + "\"LastIP\"=\"h\"\n";
    // Each line made from this is 1016 bytes long: the 1013 here, with %1 replaced by five digits,
    // as in Extra00000.
    const QByteArray line = "\"Extra%1\"=\"" + QByteArray(1000, 'x') + "\"\n";
    // Stopping 600 bytes early leaves room for the filler comment below. At the closest, the loop
    // ends 598 bytes under the bound, and 598 - 512 - 1 gives a filler of 85 semicolons, so its
    // length can't become negative.
    for (int i = 0; bytes.size() + line.size() + 600 < SettingsStore::MaxFileBytes; ++i)
        bytes += QString::fromLatin1(line).arg(i, 5, 10, QLatin1Char('0')).toLatin1();
    // Room for the line the program puts first, and a little more.
    bytes += QByteArray(SettingsStore::MaxFileBytes - 512 - bytes.size() - 1, ';') + '\n';
    QCOMPARE(bytes.size(), SettingsStore::MaxFileBytes - 512);
    QVERIFY(writeAll(path, bytes));
    {
        SettingsStore store(path);
        QVERIFY(store.open());
        QVERIFY(store.notes().isEmpty());
        QString error;
        // The new text has 1016 characters in place of one, so the file would grow by 1015 bytes
        // with only 512 left under the bound.
        QVERIFY(
            !store.writeString("LastIP", QStringLiteral("pop.example.org/") + QString(1000, u'p'), &error));
        QVERIFY2(error.contains(QString::number(SettingsStore::MaxFileBytes)), qPrintable(error));
        // The store keeps what the file holds.
        QCOMPARE(store.readString("LastIP"), std::optional<QString>("h"));
        // A write that keeps within the bound still works.
        QVERIFY2(store.writeString("LastIP", QStringLiteral("p"), &error), qPrintable(error));
    }
    // Opening refuses or sets aside nothing only if the saved size, with the program's own first
    // line added, is still within what is read.
    QVERIFY(readAll(path).size() <= SettingsStore::MaxFileBytes);
    // What the program wrote it reads again; nothing is set aside.
    SettingsStore again(path);
    QVERIFY(again.open());
    QVERIFY(again.valuesLoaded());
    QVERIFY2(again.notes().isEmpty(), qPrintable(again.notes().join(u'\n')));
    QCOMPARE(again.readString("LastIP"), std::optional<QString>("p"));
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList({"*.corrupt-*"}, QDir::Files).size(), 0);
}

void TestSettingsStore::keptLinesHaveABound()
{
    const QString path = m_env->settingsFile();
    QByteArray comments;
    // Each comment takes 203 bytes with its newline, and the loop goes at least 64 KiB past the
    // bound, so many whole lines have to be left out.
    while (comments.size() < SettingsStore::MaxKeptBytes + 64 * 1024)
        comments += "; " + QByteArray(200, 'c') + '\n';
    const QByteArray bytes = kHeader + "\"LastIP\"=\"h\"\n" + comments;
    QVERIFY(writeAll(path, bytes));
    {
        SettingsStore store(path);
        QVERIFY(store.open());
        QCOMPARE(store.notes().size(), 1);
        QVERIFY2(store.notes().first().contains(QLatin1String("kept as")), qPrintable(store.notes().first()));
        qsizetype kept = 0;
        for (const SettingsStore::Value& value : store.values())
            if (value.kept != SettingsStore::Value::Kept::No)
                kept += value.line.size() + 1;
        QVERIFY(kept <= SettingsStore::MaxKeptBytes);
        // Kept lines are taken until the next does not fit. With lines of 203 bytes less than one
        // line's worth stays unused, well inside the 300 allowed here.
        QVERIFY(kept > SettingsStore::MaxKeptBytes - 300);
        QVERIFY(store.writeString("LastIP", QStringLiteral("pop.example.org")));
    }
    // The file as it was is beside it; the saved one keeps the first lines.
    const QStringList copies = QDir(QFileInfo(path).absolutePath()).entryList({"*.corrupt-*"}, QDir::Files);
    QCOMPARE(copies.size(), 1);
    QCOMPARE(readAll(QFileInfo(path).absolutePath() + u'/' + copies.first()), bytes);
    const QByteArray saved = readAll(path);
    QVERIFY(saved.size() < bytes.size());
    // Half the bound is far from the cut, so this part must be there whole and in order, whatever
    // line was the last one kept.
    QVERIFY(saved.contains(comments.left(SettingsStore::MaxKeptBytes / 2)));
    SettingsStore again(path);
    QVERIFY(again.open());
    // The saved file is within the bound, so the user is told once and not at every start.
    QVERIFY(again.notes().isEmpty());
}

// The guiless main creates a QCoreApplication and needs no display.
QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
