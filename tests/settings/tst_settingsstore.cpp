#include "settings/settingsstore.h"
#include "settingsfiles.h"
#include "settingstestenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

// name=data for strings, name:data for other types; in file order.
QStringList describe(const QList<TSettingsStore::Value>& values)
{
    QStringList out;
    for (const auto& v : values)
        out.append(v.name + (v.isString ? u'=' : u':') + v.data);
    return out;
}

} // namespace

class TestSettingsStore : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void serializeRoundTrip_data();
    void serializeRoundTrip();
    void firstOpenCreatesPrivateEmptyFile();
    void namesIgnoreCaseAcrossRestart();
    void readStopsAtZeroCharacter();
    void otherTypesKeptButNotRead();
    void openTightensLooseMode();
    void garbageIsSetAsideAndFreshFileStarted();
    void truncatedFileLoadsWhatItCan();
    void unusableLocations_data();
    void unusableLocations();
    void defaultPathFollowsXdgConfig();

private:
    std::unique_ptr<SettingsTestEnv> m_env;

private slots:
    void init()
    {
        m_env = std::make_unique<SettingsTestEnv>();
        QVERIFY(m_env->isValid());
    }
    void cleanup() { m_env.reset(); }
};

void TestSettingsStore::parse_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("errorLine");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<bool>("droppedTail");

    QTest::newRow("empty file") << QByteArray() << true << 0 << QStringList() << false;
    QTest::newRow("header only, comments, CRLF")
        << QByteArray("; comment\r\n# another\r\n\r\n[HKEY_CURRENT_USER\\Software\\PLK_Postlark]\r\n") << true
        << 0 << QStringList() << false;
    QTest::newRow("header in other case, BOM, blanks")
        << QByteArray("\xEF\xBB\xBF  [hkey_current_user\\software\\plk_postlark]  \n \"LastIP\" = \"h\" \n")
        << true << 0 << QStringList{"LastIP=h"} << false;
    QTest::newRow("escapes") << kHeader + "\"a\"=\"q\\\"b\\\\s\\n\\r\\t\\x41\\x00z\"\n"
                             << true << 0 << QStringList{QStringLiteral("a=q\"b\\s\n\r\tA") + QChar(0) + u'z'}
                             << false;
    QTest::newRow("UTF-8 text") << kHeader + "\"MailAccountName\"=\"j\xC3\xBCrg \xE2\x82\xAC\"\n"
                                << true << 0
                                << QStringList{QStringLiteral("MailAccountName=j\u00fcrg \u20ac")} << false;
    QTest::newRow("other types") << kHeader + "\"IPAddress0\"=a,b\n\"Interval\"=dword:00000005\n\"E\"=\n"
                                 << true << 0
                                 << QStringList{"IPAddress0:a,b", "Interval:dword:00000005", "E:"} << false;
    QTest::newRow("same name twice, later wins") << kHeader + "\"PopUp\"=\"True\"\n\"popup\"=\"False\"\n"
                                                 << true << 0 << QStringList{"PopUp=False"} << false;
    QTest::newRow("value before section")
        << QByteArray("\"a\"=\"b\"\n" + kHeader) << false << 1 << QStringList() << false;
    QTest::newRow("foreign section") << kHeader + "[General]\n\"a\"=\"b\"\n"
                                     << false << 2 << QStringList() << false;
    QTest::newRow("unquoted name") << kHeader + "a=\"b\"\n" << false << 2 << QStringList() << false;
    QTest::newRow("no equals") << kHeader + "\"a\" \"b\"\n" << false << 2 << QStringList() << false;
    QTest::newRow("bad escape") << kHeader + "\"a\"=\"\\q\"\n" << false << 2 << QStringList() << false;
    QTest::newRow("short hex escape") << kHeader + "\"a\"=\"\\x4\"\n" << false << 2 << QStringList() << false;
    QTest::newRow("text after value") << kHeader + "\"a\"=\"b\" c\n" << false << 2 << QStringList() << false;
    QTest::newRow("unterminated quote, finished line") << kHeader + "\"a\"=\"b\n\"c\"=\"d\"\n"
                                                       << false << 2 << QStringList() << false;
    QTest::newRow("not UTF-8") << kHeader + "\"a\"=\"\xFF\xFE\"\n" << false << 2 << QStringList() << false;
    QTest::newRow("binary garbage") << QByteArray("\x00\x01\x02\x89PNG\r\n", 9) << false << 1 << QStringList()
                                    << false;
    QTest::newRow("cut inside a value")
        << kHeader + "\"LastIP\"=\"h\"\n\"Interval\"=\"1" << true << 0 << QStringList{"LastIP=h"} << true;
    QTest::newRow("cut inside a UTF-8 character")
        << kHeader + "\"a\"=\"b\"\n\"c\"=\"\xC3" << true << 0 << QStringList{"a=b"} << true;
    QTest::newRow("garbage without a newline")
        << QByteArray("\x89PNG\x1a") << false << 1 << QStringList() << false;
    QTest::newRow("whole last line without newline")
        << kHeader + "\"a\"=\"b\"" << true << 0 << QStringList{"a=b"} << false;
}

void TestSettingsStore::parse()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ok);
    QFETCH(int, errorLine);
    QFETCH(QStringList, values);
    QFETCH(bool, droppedTail);

    const TSettingsStore::ParseResult r = TSettingsStore::parse(bytes);
    QCOMPARE(r.ok, ok);
    if (!ok) {
        QCOMPARE(r.errorLine, errorLine);
        QVERIFY(!r.error.isEmpty());
    }
    QCOMPARE(describe(r.values), values);
    QCOMPARE(r.droppedTail, droppedTail);
}

void TestSettingsStore::serializeRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("quotes and backslashes") << QStringLiteral("C:\\Program Files\\\"mail\".exe \\x41");
    QTest::newRow("blanks kept") << QStringLiteral("  padded\t ");
    QTest::newRow("line breaks") << QStringLiteral("one\ntwo\r\nthree");
    QTest::newRow("control characters") << QStringLiteral("a\x01\x1f\x7f") + QChar(0) + u'b';
    QTest::newRow("beyond Latin-1") << QStringLiteral("\u00e9\u4e2d\U0001F600");
    QTest::newRow("looks like a section") << QStringLiteral("[General]");
}

void TestSettingsStore::serializeRoundTrip()
{
    QFETCH(QString, text);
    const QList<TSettingsStore::Value> values{{QStringLiteral("Name \"x\""), text, true},
                                              {QStringLiteral("Other"), QStringLiteral("a,b"), false}};
    const TSettingsStore::ParseResult r = TSettingsStore::parse(TSettingsStore::serialize(values));
    QVERIFY(r.ok);
    QCOMPARE(describe(r.values), describe(values));
}

void TestSettingsStore::firstOpenCreatesPrivateEmptyFile()
{
    const QString path = m_env->settingsFile();
    {
        TSettingsStore store(path);
        QVERIFY(store.open());
        QVERIFY(!store.existedBefore());
        QVERIFY(!store.valuesLoaded());
        QVERIFY(store.notes().isEmpty());
    }
    QVERIFY(QFileInfo(path).isFile());
    QCOMPARE(modeOf(path), 0600);
    // The folders the store made are the owner's alone.
    QCOMPARE(modeOf(m_env->configHome() + "/postlark"), 0700);
    QCOMPARE(modeOf(m_env->configHome() + "/postlark/Software"), 0700);
    const TSettingsStore::ParseResult r = TSettingsStore::parse(readAll(path));
    QVERIFY(r.ok);
    QVERIFY(r.values.isEmpty());
    QVERIFY(readAll(path).contains("[HKEY_CURRENT_USER\\Software\\PLK_Postlark]"));

    TSettingsStore again(path);
    QVERIFY(again.open());
    QVERIFY(again.existedBefore());
    QVERIFY(again.valuesLoaded());
}

void TestSettingsStore::namesIgnoreCaseAcrossRestart()
{
    const QString path = m_env->settingsFile();
    {
        TSettingsStore store(path);
        QVERIFY(store.open());
        QVERIFY(store.writeString("PopUp", "True"));
        QVERIFY(store.writeString("Popup", "False"));
        QCOMPARE(store.values().size(), 1);
    }
    TSettingsStore store(path);
    QVERIFY(store.open());
    QCOMPARE(describe(store.values()), QStringList{"PopUp=False"});
    QCOMPARE(store.readString("POPUP"), std::optional<QString>("False"));
    QCOMPARE(store.readString("Missing"), std::optional<QString>(QString()));
    QVERIFY(store.removeValue("popUP"));
    QVERIFY(store.values().isEmpty());
    QCOMPARE(modeOf(path), 0600);
}

void TestSettingsStore::readStopsAtZeroCharacter()
{
    TSettingsStore store(m_env->settingsFile());
    QVERIFY(store.open());
    QVERIFY(store.writeString("LastIP", QStringLiteral("host") + QChar(0) + QStringLiteral("tail")));
    QCOMPARE(store.readString("LastIP"), std::optional<QString>("host"));
}

void TestSettingsStore::otherTypesKeptButNotRead()
{
    const QString path = m_env->settingsFile();
    QVERIFY(writeAll(path, kHeader + "\"IPAddress0\"=a,b\n\"Beep\"=\"True\"\n"));
    TSettingsStore store(path);
    QVERIFY(store.open());
    QCOMPARE(store.readString("IPAddress0"), std::nullopt);
    QCOMPARE(store.readString("Beep"), std::optional<QString>("True"));
    // Writing another value keeps the hand-written one as it was.
    QVERIFY(store.writeString("Interval", "7"));
    QVERIFY(readAll(path).contains("\"IPAddress0\"=a,b\n"));
    // Writing the value itself makes it a string.
    QVERIFY(store.writeString("ipaddress0", "h"));
    QCOMPARE(TSettingsStore::parse(readAll(path)).values.first().isString, true);
}

void TestSettingsStore::openTightensLooseMode()
{
    const QString path = m_env->settingsFile();
    QVERIFY(writeAll(path, kHeader));
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadGroup | QFileDevice::ReadOther));
    TSettingsStore store(path);
    QVERIFY(store.open());
    QCOMPARE(modeOf(path), 0600);
    QVERIFY(store.writeString("MailAccountName", "u"));
    QCOMPARE(modeOf(path), 0600);
    // No temporary file is left beside it.
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), QStringList{"PLK_Postlark.ini"});
}

void TestSettingsStore::garbageIsSetAsideAndFreshFileStarted()
{
    const QString path = m_env->settingsFile();
    const QByteArray garbage("\x7f"
                             "ELF\x02\x01 not settings at all\n\xff\n",
                             27);
    QVERIFY(writeAll(path, garbage));

    TSettingsStore store(path);
    QVERIFY(store.open());
    QVERIFY(store.existedBefore());
    QVERIFY(!store.valuesLoaded());
    QCOMPARE(store.notes().size(), 1);
    QVERIFY2(store.notes().first().contains("line 1"), qPrintable(store.notes().first()));

    const QStringList aside = QDir(QFileInfo(path).absolutePath()).entryList({"PLK_Postlark.ini.corrupt-*"});
    QCOMPARE(aside.size(), 1);
    QVERIFY(store.notes().first().contains(aside.first()));
    QCOMPARE(readAll(QFileInfo(path).absolutePath() + "/" + aside.first()), garbage);
    QVERIFY(TSettingsStore::parse(readAll(path)).ok);
    QVERIFY(store.writeString("LastIP", "h"));
    QCOMPARE(modeOf(path), 0600);
}

void TestSettingsStore::truncatedFileLoadsWhatItCan()
{
    const QString path = m_env->settingsFile();
    QVERIFY(writeAll(path, kHeader + "\"LastIP\"=\"h\"\n\"MailAccountName\"=\"us"));
    TSettingsStore store(path);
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

void TestSettingsStore::unusableLocations_data()
{
    QTest::addColumn<QString>("blocker"); // made a plain file, relative to the root
    QTest::addColumn<QString>("folder");  // made a folder, relative to the root
    QTest::addColumn<QString>("file");    // the settings file, relative to the root
    QTest::addColumn<bool>("existed");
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

    TSettingsStore store(root + "/" + file);
    QVERIFY(!store.open());
    QCOMPARE(store.existedBefore(), existed);
    QVERIFY(!store.valuesLoaded());
    QCOMPARE(store.notes().size(), 1);
    QString error;
    QVERIFY(!store.writeString("LastIP", "h", &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(store.values().isEmpty());
    if (!blocker.isEmpty())
        QCOMPARE(readAll(root + "/" + blocker), QByteArray("not a folder"));
}

void TestSettingsStore::defaultPathFollowsXdgConfig()
{
    QCOMPARE(TSettingsStore::defaultFilePath(), m_env->settingsFile());
}

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
