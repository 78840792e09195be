// Inputs that the fuzz targets (fuzz/) once broke, replayed so that the fault
// stays fixed.
#include "settings/settingsformat.h"

#include <QtTest/QtTest>

class TestFuzzFindings : public QObject
{
    Q_OBJECT

private slots:
    void settingsValueOfAnotherTypeSurvivesASave_data();
    void settingsValueOfAnotherTypeSurvivesASave();
    void settingsLoneQuoteIsRefusedAtOnce();
};

void TestFuzzFindings::settingsValueOfAnotherTypeSurvivesASave_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("data");
    QTest::addColumn<bool>("isString");
    // White space other than blanks after '=' (a form feed, a no-break
    // space) once made the reader keep a lone quote or a quoted text as a
    // value of another type; written back, it read as a broken string or a
    // string, and a broken one set the whole file aside at the next start.
    QTest::newRow("no-break space, string") << QByteArray("\"Beep\"=\xc2\xa0\"1\"") << "1" << true;
    QTest::newRow("vertical tab, word") << QByteArray("\"PopUp\"=\v dword:1 \f") << "dword:1" << false;
}

void TestFuzzFindings::settingsValueOfAnotherTypeSurvivesASave()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, data);
    QFETCH(bool, isString);
    const QByteArray file =
        "[HKEY_CURRENT_USER\\Software\\PLK_Postlark]\n" + line + "\n\"LastIP\"=\"127.0.0.1\"\n";
    const SettingsFormat::ParseResult read = SettingsFormat::parse(file);
    QVERIFY2(read.ok, qPrintable(read.error));
    QCOMPARE(read.values.size(), 2);
    QCOMPARE(read.values[0].data, data);
    QCOMPARE(read.values[0].isString, isString);

    const SettingsFormat::ParseResult again = SettingsFormat::parse(SettingsFormat::serialize(read.values));
    QVERIFY2(again.ok, qPrintable(again.error));
    QCOMPARE(again.values.size(), 2);
    QCOMPARE(again.values[0].data, data);
    QCOMPARE(again.values[0].isString, isString);
    QCOMPARE(again.values[1].data, QStringLiteral("127.0.0.1"));
}

void TestFuzzFindings::settingsLoneQuoteIsRefusedAtOnce()
{
    // It is a broken string from the start, as "AskMe"=" is: the line is
    // not read as a value, and it is written back as it was, never as a
    // value of another type that a later start would read differently.
    const QByteArray file = "[HKEY_CURRENT_USER\\Software\\PLK_Postlark]\n\"AskMe\"=\f\f\"\n\"Beep\"=\"1\"\n";
    const SettingsFormat::ParseResult read = SettingsFormat::parse(file);
    QVERIFY(read.ok);
    QCOMPARE(read.errorLine, 2);
    QCOMPARE(read.error, QStringLiteral("a broken quoted value"));
    QCOMPARE(read.values.size(), 2);
    QCOMPARE(read.values[0].kept, SettingsFormat::Value::Kept::InSection);
    QCOMPARE(read.values[1].data, QStringLiteral("1"));
    QVERIFY(SettingsFormat::serialize(read.values).endsWith("\"AskMe\"=\f\f\"\n\"Beep\"=\"1\"\n"));
}

QTEST_GUILESS_MAIN(TestFuzzFindings)
#include "tst_fuzzfindings.moc"
