// The size cell and the sort keys of the summary list on their own: the
// rounding of sizes, the numeric and the code-point order.

#include "summary/summarykeys.h"

#include <QLocale>
#include <QtTest/QTest>

// Qt Test calls each _data function before the test of the same name and then runs that test once
// per row. The tests share no state, so their order does not matter.
class TestSummaryKeys : public QObject
{
    Q_OBJECT
private slots:
    void sizeText_data();
    void sizeText();
    void compareByCodePoint_data();
    void compareByCodePoint();
    void numericSortKey_data();
    void numericSortKey();
};

namespace {
// Fixed locales keep the expected separators independent of the machine's own settings.
const QLocale dot(QLocale::English, QLocale::UnitedStates);
const QLocale comma(QLocale::German, QLocale::Germany);

// Reduces a key difference to -1, 0 or 1, so the rows state only an order and not key values.
int sign(long double value)
{
    return (value > 0) - (value < 0);
}
} // namespace

void TestSummaryKeys::sizeText_data()
{
    QTest::addColumn<qint64>("octets");
    QTest::addColumn<QString>("withDot");
    QTest::addColumn<QString>("withComma");
    QTest::newRow("empty") << qint64(0) << "0.00 Kb"
                           << "0,00 Kb";
    // 12.5 hundredths: a half, rounded away from zero (half-even would give 0.12).
    QTest::newRow("128, a half") << qint64(128) << "0.13 Kb"
                                 << "0,13 Kb";
    // 640 / 1024 is 0.625, again a half. Half-even would give 0.62.
    QTest::newRow("640, a half") << qint64(640) << "0.63 Kb"
                                 << "0,63 Kb";
    // 5 / 1024 is about 0.0049, or 0.49 hundredths, so it rounds down to zero.
    QTest::newRow("5, below a half") << qint64(5) << "0.00 Kb"
                                     << "0,00 Kb";
    QTest::newRow("1024") << qint64(1024) << "1.00 Kb"
                          << "1,00 Kb";
    QTest::newRow("1536") << qint64(1536) << "1.50 Kb"
                          << "1,50 Kb";
    // 5000 / 1024 is 4.8828, which rounds to 4.88.
    QTest::newRow("5000") << qint64(5000) << "4.88 Kb"
                          << "4,88 Kb";
    QTest::newRow("10230") << qint64(10230) << "9.99 Kb"
                           << "9,99 Kb";
    // No thousands separator in the integer part.
    QTest::newRow("a megabyte") << qint64(1048576) << "1024.00 Kb"
                                << "1024,00 Kb";
    // 2147483647 / 1024 is just under 2097152, so the rounding carries into the integer part.
    QTest::newRow("largest int") << qint64(2147483647) << "2097152.00 Kb"
                                 << "2097152,00 Kb";
}

void TestSummaryKeys::sizeText()
{
    QFETCH(qint64, octets);
    QFETCH(QString, withDot);
    QFETCH(QString, withComma);
    QCOMPARE(SizeText(octets, dot), withDot);
    QCOMPARE(SizeText(octets, comma), withComma);
}

void TestSummaryKeys::compareByCodePoint_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("expected");
    // Z is U+005A and a is U+0061. A dictionary order would put adam first.
    QTest::newRow("capitals first") << "Zed"
                                    << "adam" << -1;
    QTest::newRow("equal") << "adam"
                           << "adam" << 0;
    QTest::newRow("beginning is smaller") << "ab"
                                          << "abc" << -1;
    QTest::newRow("empty is smallest") << ""
                                       << " " << -1;
    // U+00C9 lies above Z at U+005A, although a dictionary would file it under E.
    QTest::newRow("accented after ASCII") << QString::fromUtf8("\u00c9va") << "Zed" << 1;
    // U+1F600 is stored as surrogates (D83D DE00), which as UTF-16 units
    // would sort before U+FFFD; by code point it is the greater.
    QTest::newRow("beyond the BMP") << QString::fromUtf8("\U0001F600") << QString::fromUtf8("\uFFFD") << 1;
    // U+10000 is stored as D800 DC00, and D800 is below E000, so comparing UTF-16 units would
    // reverse this pair. The shared "a" places the difference after the first character.
    QTest::newRow("private use before astral")
        << QString::fromUtf8("a\uE000") << QString::fromUtf8("a\U00010000") << -1;
    // Both share the high surrogate D83D, so the low ones, DE01 and DE00, decide.
    QTest::newRow("two astral") << QString::fromUtf8("\U0001F601") << QString::fromUtf8("\U0001F600") << 1;
}

void TestSummaryKeys::compareByCodePoint()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, expected);
    // Comparing both ways round shows that swapping the arguments flips the sign, which sorting
    // relies on. Only the sign is checked, so the function may return any magnitude.
    const int forward = CompareByCodePoint(a, b);
    const int backward = CompareByCodePoint(b, a);
    QCOMPARE((forward > 0) - (forward < 0), expected);
    QCOMPARE((backward > 0) - (backward < 0), -expected);
}

void TestSummaryKeys::numericSortKey_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("useComma");
    QTest::addColumn<int>("expected");
    // As text "10" would come first, since 1 sorts before 9.
    QTest::newRow("9 before 10") << "9"
                                 << "10" << false << -1;
    QTest::newRow("9.99 before 12.50") << "9.99"
                                       << "12.50" << false << -1;
    QTest::newRow("9,99 before 12,50") << "9,99"
                                       << "12,50" << true << -1;
    QTest::newRow("neighbouring sizes") << "4.87"
                                        << "4.88" << false << -1;
    // Equal keys mean the sort sees a tie, however the number is written.
    QTest::newRow("same value, other text") << "1.5"
                                            << "1.50" << false << 0;
    QTest::newRow("blanks around") << " 12 "
                                   << "12" << false << 0;
    QTest::newRow("sign") << "-1"
                          << "0" << false << -1;
    // 1e3 is read as 1000, just above 999.99.
    QTest::newRow("exponent") << "1e3"
                              << "999.99" << false << 1;
    // Beyond 40 significant bits two numbers are one key.
    QTest::newRow("equal in 40 bits") << "1"
                                      << "1.00000000000001" << false << 0;
    // Near 1, 40 significant bits give steps of 2^-39, about 1.8e-12. A difference of 1e-9 spans
    // many steps, while the 1e-14 of the row above is lost within one.
    QTest::newRow("apart in 40 bits") << "1"
                                      << "1.000000001" << false << -1;
    // No number, or a number in the other separator's form: key 0.
    QTest::newRow("letters") << "abc"
                             << "0" << false << 0;
    QTest::newRow("dot under comma") << "4.88"
                                     << "0" << true << 0;
    QTest::newRow("lone separator") << "."
                                    << "0" << false << 0;
    // The leading digits do not count on their own: a key of 12 would give 1 here, not 0.
    QTest::newRow("trailing text") << "12x"
                                   << "0" << false << 0;
}

void TestSummaryKeys::numericSortKey()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, useComma);
    QFETCH(int, expected);
    const QLocale& locale = useComma ? comma : dot;
    QCOMPARE(sign(NumericSortKey(a, locale) - NumericSortKey(b, locale)), expected);
}

// Strings and locales need no widgets, so the test runs without a display.
QTEST_GUILESS_MAIN(TestSummaryKeys)
#include "tst_summarykeys.moc"
