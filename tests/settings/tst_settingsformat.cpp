// SettingsFormat: the settings file's text, parsed and written back.
#include "settings/settingsformat.h"
#include "settingsfiles.h"
#include "settingsvalues.h"

#include <QRegularExpression>
#include <QTest>

// Drives the settings text through parsing and writing in memory, with no file on disk. A table of
// byte strings goes to the parser, and each accepted input is then serialized and parsed again, so
// that reading and writing are held to one another. A second table starts from values and takes
// them through the text and back. The last test compares the written bytes exactly, which shows
// where comments and a newly added value end up.
class TestSettingsFormat : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void serializeRoundTrip_data();
    void serializeRoundTrip();
    void commentsWrittenBackInPlace();
};

void TestSettingsFormat::parse_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("errorLine"); // the first line not understood, 0 for none
    // The entries have the form describe() gives: name=text for a string, name:raw text for
    // another type, and # before a whole kept line, so "# another" becomes "## another".
    QTest::addColumn<QStringList>("values");
    // True where the file stops in the middle of a line. That line is dropped without counting as
    // an error, so errorLine stays 0.
    QTest::addColumn<bool>("droppedTail");

    QTest::newRow("empty file") << QByteArray() << true << 0 << QStringList() << false;
    QTest::newRow("header only, comments, CRLF")
        << QByteArray("; comment\r\n# another\r\n\r\n[HKEY_CURRENT_USER\\Software\\PLK_Postlark]\r\n") << true
        << 0 << QStringList{"#; comment", "## another"} << false;
    // Comments are kept where they stand, also the user's in the section.
    QTest::newRow("comments in and around the section")
        << kHeader + "; the account\n\"a\"=\"b\"\n  # later\n[Other]\n; theirs\n"
        << true << 5 << QStringList{"#; the account", "a=b", "#  # later", "#[Other]", "#; theirs"} << false;
    // The first line of a file the program wrote is its own and not kept twice.
    QTest::newRow("the program's own first line")
        << "; Postlark settings\n" + kHeader + "; Postlark settings\n"
        << true << 0 << QStringList{"#; Postlark settings"} << false;
    QTest::newRow("comments only") << QByteArray("; nothing yet\n") << true << 0
                                   << QStringList{"#; nothing yet"} << false;
    QTest::newRow("header in other case, BOM, blanks")
        << QByteArray("\xEF\xBB\xBF  [hkey_current_user\\software\\plk_postlark]  \n \"LastIP\" = \"h\" \n")
        << true << 0 << QStringList{"LastIP=h"} << false;
    // A hex escape takes exactly two digits: \x41 is A, and \x00z is a zero character followed by
    // z.
    QTest::newRow("escapes") << kHeader + "\"a\"=\"q\\\"b\\\\s\\n\\r\\t\\x41\\x00z\"\n"
                             << true << 0 << QStringList{QStringLiteral("a=q\"b\\s\n\r\tA") + QChar(0) + u'z'}
                             << false;
    QTest::newRow("UTF-8 text") << kHeader + "\"MailAccountName\"=\"j\xC3\xBCrg \xE2\x82\xAC\"\n"
                                << true << 0
                                << QStringList{QStringLiteral("MailAccountName=j\u00fcrg \u20ac")} << false;
    QTest::newRow("other types") << kHeader + "\"IPAddress0\"=a,b\n\"Interval\"=dword:00000005\n\"E\"=\n"
                                 << true << 0
                                 << QStringList{"IPAddress0:a,b", "Interval:dword:00000005", "E:"} << false;
    // The single entry has the spelling of the first line and the text of the second.
    QTest::newRow("same name twice, later wins") << kHeader + "\"PopUp\"=\"True\"\n\"popup\"=\"False\"\n"
                                                 << true << 0 << QStringList{"PopUp=False"} << false;
    // A line not understood is skipped and kept; the values around it load.
    QTest::newRow("value before section") << QByteArray("\"a\"=\"b\"\n" + kHeader + "\"c\"=\"d\"\n") << true
                                          << 1 << QStringList{"#\"a\"=\"b\"", "c=d"} << false;
    // The foreign header is itself the line reported, and the values under it stay raw lines,
    // since loading them would mix another section's names with ours.
    QTest::newRow("foreign section") << kHeader + "[General]\n\"a\"=\"b\"\n"
                                     << true << 2 << QStringList{"#[General]", "#\"a\"=\"b\""} << false;
    QTest::newRow("back in the section after a foreign one")
        << kHeader + "[General]\n\"a\"=\"b\"\n" + kHeader + "\"c\"=\"d\"\n"
        << true << 2 << QStringList{"#[General]", "#\"a\"=\"b\"", "c=d"} << false;
    QTest::newRow("unquoted name") << kHeader + "a=\"b\"\n\"c\"=\"d\"\n"
                                   << true << 2 << QStringList{"#a=\"b\"", "c=d"} << false;
    QTest::newRow("no equals") << kHeader + "\"a\" \"b\"\n"
                               << true << 2 << QStringList{"#\"a\" \"b\""} << false;
    QTest::newRow("bad escape") << kHeader + "\"a\"=\"\\q\"\n"
                                << true << 2 << QStringList{"#\"a\"=\"\\q\""} << false;
    QTest::newRow("short hex escape") << kHeader + "\"a\"=\"\\x4\"\n"
                                      << true << 2 << QStringList{"#\"a\"=\"\\x4\""} << false;
    QTest::newRow("text after value") << kHeader + "\"a\"=\"b\" c\n"
                                      << true << 2 << QStringList{"#\"a\"=\"b\" c"} << false;
    // The newline shows that the line was written to its end, so it is kept as not understood. The
    // same open quote at the very end of the file counts as a cut tail instead.
    QTest::newRow("unterminated quote, finished line")
        << kHeader + "\"a\"=\"b\n\"c\"=\"d\"\n"
        << true << 2 << QStringList{"#\"a\"=\"b", "c=d"} << false;
    QTest::newRow("not UTF-8") << kHeader + "\"a\"=\"\xFF\xFE\"\n\"c\"=\"d\"\n"
                               << true << 2 << QStringList{QStringLiteral("#\"a\"=\"\uFFFD\uFFFD\""), "c=d"}
                               << false;
    // Without the section nothing in the file is ours.
    QTest::newRow("binary garbage") << QByteArray("\x00\x01\x02\x89PNG\r\n", 9) << false << 1 << QStringList()
                                    << false;
    // Comments alone are accepted, but a value with no section anywhere makes the whole file fail,
    // and then not even the line is kept.
    QTest::newRow("values but no section")
        << QByteArray("\"a\"=\"b\"\n") << false << 1 << QStringList() << false;
    QTest::newRow("cut inside a value")
        << kHeader + "\"LastIP\"=\"h\"\n\"Interval\"=\"1" << true << 0 << QStringList{"LastIP=h"} << true;
    QTest::newRow("cut inside a UTF-8 character")
        << kHeader + "\"a\"=\"b\"\n\"c\"=\"\xC3" << true << 0 << QStringList{"a=b"} << true;
    QTest::newRow("garbage without a newline")
        << QByteArray("\x89PNG\x1a") << false << 1 << QStringList() << false;
    // A missing last newline is no proof of a cut: the closing quote is there, so the value loads.
    QTest::newRow("whole last line without newline")
        << kHeader + "\"a\"=\"b\"" << true << 0 << QStringList{"a=b"} << false;
}

void TestSettingsFormat::parse()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ok);
    QFETCH(int, errorLine);
    QFETCH(QStringList, values);
    QFETCH(bool, droppedTail);

    const SettingsFormat::ParseResult r = SettingsFormat::parse(bytes);
    QCOMPARE(r.ok, ok);
    QCOMPARE(r.errorLine, errorLine);
    // Error text and line number come together. Both can be set while ok is true, because a
    // skipped line does not fail the file.
    QCOMPARE(r.error.isEmpty(), errorLine == 0);
    QCOMPARE(describe(r.values), values);
    QCOMPARE(r.droppedTail, droppedTail);
    if (!ok)
        return;
    // What is written back reads the same: kept lines stay where they belong.
    const SettingsFormat::ParseResult again = SettingsFormat::parse(SettingsFormat::serialize(r.values));
    QVERIFY(again.ok);
    // The count would fall if a line from outside the section were written inside it: "a"="b" from
    // before the header would then load as a value.
    QCOMPARE(again.keptLines.size(), r.keptLines.size());
    // The pattern picks the entries that do not start with #, so this compares the values and
    // their order.
    QCOMPARE(describe(again.values).filter(QRegularExpression("^[^#]")),
             describe(r.values).filter(QRegularExpression("^[^#]")));
    // Saving twice must give the same bytes, or comments would wander and first lines pile up with
    // every save.
    QCOMPARE(SettingsFormat::serialize(again.values), SettingsFormat::serialize(r.values));
}

void TestSettingsFormat::serializeRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    // The text has its own backslash before x41. Unless that backslash is escaped on writing, it
    // comes back as A.
    QTest::newRow("quotes and backslashes") << QStringLiteral("C:\\Program Files\\\"mail\".exe \\x41");
    QTest::newRow("blanks kept") << QStringLiteral("  padded\t ");
    // A raw line break would end the line inside the quotes, so breaks have to be written as
    // escapes.
    QTest::newRow("line breaks") << QStringLiteral("one\ntwo\r\nthree");
    QTest::newRow("control characters") << QStringLiteral("a\x01\x1f\x7f") + QChar(0) + u'b';
    QTest::newRow("beyond Latin-1") << QStringLiteral("\u00e9\u4e2d\U0001F600");
    QTest::newRow("looks like a section") << QStringLiteral("[General]");
}

void TestSettingsFormat::serializeRoundTrip()
{
    QFETCH(QString, text);
    // The quotes in the first name show that names need escaping as well as texts. The second
    // value is not a string, so its a,b has to come back as raw text.
    const QList<SettingsFormat::Value> values{{QStringLiteral("Name \"x\""), text, true},
                                              {QStringLiteral("Other"), QStringLiteral("a,b"), false}};
    const SettingsFormat::ParseResult r = SettingsFormat::parse(SettingsFormat::serialize(values));
    QVERIFY(r.ok);
    QCOMPARE(describe(r.values), describe(values));
}

// A file written by hand, read and written back: the comments stand where
// they stood (those outside the section before and after it), and the
// program's first line is written once; like every line, they end in LF.
void TestSettingsFormat::commentsWrittenBackInPlace()
{
    const QByteArray file = "; Postlark settings\n; mine, before\n" + kHeader +
                            "; the account\r\n\"LastIP\"=\"h\"\n# end of mine\n[Other]\n; theirs\n";
    SettingsFormat::ParseResult r = SettingsFormat::parse(file);
    QVERIFY(r.ok);
    // The new value goes to the end of the list, behind the kept [Other] lines, yet it must be
    // written before them. After that header it would belong to the foreign section and not load
    // again.
    r.values.append(SettingsFormat::Value(QStringLiteral("Beep"), QStringLiteral("False")));
    QCOMPARE(SettingsFormat::serialize(r.values),
             "; Postlark settings\n; mine, before\n" + kHeader +
                 "; the account\n\"LastIP\"=\"h\"\n# end of mine\n\"Beep\"=\"False\"\n[Other]\n; theirs\n");
}

QTEST_APPLESS_MAIN(TestSettingsFormat)
#include "tst_settingsformat.moc"
