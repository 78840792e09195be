// The ids of the last mails a big mailbox announced by the count: which ones
// a session asks, when a read mail becomes a mark, and where a listing finds
// them again after mails went.

#include "watch/countmarks.h"

#include <QtTest/QTest>

namespace {

// Marks of mails 11..14 with ids "m11".."m14", all announced.
CountMarks fourMarks()
{
    CountMarks marks;
    for (int number = 11; number <= 14; ++number)
        marks.noteRead(number, QStringLiteral("m%1").arg(number), true);
    return marks;
}

QList<int> numbersOf(const CountMarks& marks)
{
    QList<int> numbers;
    for (const CountMarks::Mark& mark : marks.all())
        numbers << mark.number;
    return numbers;
}

} // namespace

class TestCountMarks : public QObject
{
    Q_OBJECT
private slots:
    void aReadMailMarksOnceAnnounced();
    void keepsTheLatestFew();
    void asksOnlyUnknownNumbers();
    void relocate_data();
    void relocate();
    void deleteMovesTheMarksAbove();
};

void TestCountMarks::aReadMailMarksOnceAnnounced()
{
    CountMarks marks = fourMarks();
    marks.noteRead(15, QStringLiteral("m15"), false);
    // Read but not announced: the count does not go on from it yet.
    QVERIFY(marks.marks(14));
    QVERIFY(!marks.marks(15));
    marks.noteAnnounced(15);
    QVERIFY(marks.marks(15));
    QCOMPARE(marks.latest().uidl, QStringLiteral("m15"));
}

void TestCountMarks::keepsTheLatestFew()
{
    CountMarks marks = fourMarks();
    marks.noteRead(20, QStringLiteral("m20"), true);
    marks.noteRead(3, QStringLiteral("m3"), true); // older than all: goes at once
    QCOMPARE(numbersOf(marks), QList<int>({12, 13, 14, 20}));
}

void TestCountMarks::asksOnlyUnknownNumbers()
{
    CountMarks marks = fourMarks();
    marks.noteRead(16, QStringLiteral("m16"), false);
    QCOMPARE(marks.unknownUpTo(16), QList<int>({15}));
    QCOMPARE(marks.unknownUpTo(30), QList<int>({30, 29, 28, 27}));
    QCOMPARE(CountMarks().unknownUpTo(2), QList<int>({2, 1}));
}

void TestCountMarks::relocate_data()
{
    // Where a listing of count mails found m11..m14 (0: not there, -1:
    // listed twice), the marks left and the number the count goes on after.
    QTest::addColumn<QList<int>>("found");
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("left");
    QTest::addColumn<int>("latest");
    QTest::newRow("one below went") << QList<int>{10, 11, 12, 13} << 20 << QList<int>{10, 11, 12, 13} << 13;
    QTest::newRow("the newest went") << QList<int>{11, 12, 13, 0} << 20 << QList<int>{11, 12, 13} << 13;
    QTest::newRow("all went") << QList<int>{0, 0, 0, 0} << 20 << QList<int>{} << 0;
    QTest::newRow("listed twice") << QList<int>{11, 12, 13, -1} << 20 << QList<int>{11, 12, 13} << 13;
    QTest::newRow("out of order") << QList<int>{11, 12, 14, 13} << 20 << QList<int>{11, 12, 13} << 13;
    // Mails only go below: one found higher up is not the mark it was.
    QTest::newRow("the newest higher up") << QList<int>{11, 12, 13, 16} << 20 << QList<int>{11, 12, 13} << 13;
    QTest::newRow("all higher up") << QList<int>{13, 14, 15, 16} << 20 << QList<int>{} << 0;
    QTest::newRow("beyond the count") << QList<int>{11, 12, 13, 21} << 20 << QList<int>{11, 12, 13} << 13;
}

void TestCountMarks::relocate()
{
    QFETCH(QList<int>, found);
    QFETCH(int, count);
    QFETCH(QList<int>, left);
    QFETCH(int, latest);
    CountMarks marks = fourMarks();
    QCOMPARE(marks.relocate(found, count), latest);
    QCOMPARE(numbersOf(marks), left);
}

void TestCountMarks::deleteMovesTheMarksAbove()
{
    CountMarks marks = fourMarks();
    marks.deleted(12);
    QCOMPARE(numbersOf(marks), QList<int>({11, 12, 13}));
    QCOMPARE(marks.latest().uidl, QStringLiteral("m14"));
    marks.deleted(30);
    QCOMPARE(numbersOf(marks), QList<int>({11, 12, 13}));
}

QTEST_GUILESS_MAIN(TestCountMarks)
#include "tst_countmarks.moc"
