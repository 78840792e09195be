// The summary window without the server's side of a delete: its looks, its
// rows and size cells, the header clicks and activations that order them,
// the place a new row takes, the OK button's place, and the list's pointer
// and focus behaviour.

#include "fakedialogs.h"
#include "sizedmailbox.h"
#include "summary/summary.h"

#include <QHeaderView>
#include <QImage>
#include <QLocale>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QScrollBar>
#include <QTreeView>
#include <QtTest/QTest>
#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Goes through cellText rather than the view's model, so it works while the window is closed and
// ListView1 is null. The texts come in the order shown, top row first.
QStringList column(const TSummary& summary, int index)
{
    QStringList texts;
    for (int row = 0; row < summary.RowCount(); ++row)
        texts << summary.cellText(row, index);
    return texts;
}

// The point is in the viewport's coordinates and lies in the No. cell, so a mouse event made with
// it must go to the viewport. ListView1 is null until the window is shown, so show() comes first.
QPoint rowCentre(const TSummary& summary, int row)
{
    return summary.ListView1->visualRect(summary.ListView1->model()->index(row, 0)).center();
}

// Sends a real mouse click through the header, so the signal's connection is tested along with the
// handler. Like rowCentre it needs the shown list. Tests of a closed window call
// ListView1ColumnClick instead.
void clickHeader(TSummary& summary, int section)
{
    QHeaderView* header = summary.ListView1->header();
    const int x = header->sectionViewportPosition(section) + header->sectionSize(section) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
}

// What the list's order must be: the rows a test added, stably sorted by the
// rules of the window, computed here without its code.
struct ModelRow
{
    // Kept as a number, since the No. column sorts by value: 9 comes before 10, which a comparison
    // of texts would reverse.
    int number;
    QString from;
    QString subject;
    qint64 octets;
};

// Adding 512, half the divisor, rounds to the nearest hundredth with halves going up: 128 octets
// give 13312 / 1024 = 13, shown as 0.13 Kb. 1024 and 1025 octets both give 100 and so count as
// equal keys.
qint64 hundredthsOfKb(qint64 octets)
{
    return (octets * 100 + 512) / 1024;
}

// Negative, zero or positive, as a comes before, with or after b in ascending order; the direction
// is applied by modelSort. Texts are compared by code point: QString's own operator< goes by
// UTF-16 units, where U+1F600 starts with the surrogate D83D and would come before U+FFFD.
int modelCompare(const ModelRow& a, const ModelRow& b, int sortColumn)
{
    auto cmp = [](const auto& x, const auto& y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (sortColumn) {
    case 0:
        return cmp(a.number, b.number);
    case 1:
        return cmp(a.from.toUcs4(), b.from.toUcs4());
    case 2:
        return cmp(a.subject.toUcs4(), b.subject.toUcs4());
    case 3:
        return cmp(hundredthsOfKb(a.octets), hundredthsOfKb(b.octets));
    default:
        return 0;
    }
}

// Direction 1 puts the greater first, -1 the smaller first, and 0 makes every pair equal, so the
// stable sort changes nothing. With direction 1, 11 against 10 compares as 1 * -1 = -1, so 11
// comes first. Equal keys give 0 in either direction and keep the order they came in.
void modelSort(QList<ModelRow>& rows, int sortColumn, int direction)
{
    std::stable_sort(rows.begin(), rows.end(), [&](const ModelRow& a, const ModelRow& b) {
        return modelCompare(a, b, sortColumn) * -direction < 0;
    });
}

} // namespace

// Every test function, and every data row of it, gets a window of its own from init(), so no sort
// state, selection or mail carries over. Tests either call the window's handlers directly, which
// works while it is closed, or show it first and send events to ListView1.
class TestSummary : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void windowAsDesigned();
    void rowCells_data();
    void rowCells();
    void headerClicksAndActivation();
    void activationByTheDesktop();
    void smallerFirstOrder_data();
    void smallerFirstOrder();
    void insertionMatchesStableSort_data();
    void insertionMatchesStableSort();
    void newRowCostsABinarySearch();
    void columnClickKeepsSelection_data();
    void columnClickKeepsSelection();
    void formResize_data();
    void formResize();
    void restingPointerSelectsForDelete();
    void selectionHiddenWithoutFocus();
    void okCloses();
    void listOnlyWhileShown();
    void closedFromInsideTheList_data();
    void closedFromInsideTheList();
    void mailboxColumn();

private:
    // Declared before the window, which puts its questions to this object: members are destroyed
    // in reverse order, so the dialogs outlive it.
    FakeDialogs m_dialogs;
    std::unique_ptr<TSummary> m_summary;
};

// The dialogs are emptied in place and the window is made anew around them. With false as the
// answer a delete ends at its question, so a test can press Delete and still have all its rows.
void TestSummary::init()
{
    m_dialogs = FakeDialogs();
    m_dialogs.defaultAnswer = false;
    m_summary = std::make_unique<TSummary>(m_dialogs);
}

// Runs after a failed test too, so the default locale set by rowCells cannot reach the tests that
// follow.
void TestSummary::cleanup()
{
    m_summary.reset();
    QLocale::setDefault(QLocale::system());
}

// Covers the state before the first show, then the list that the show creates. Widths that depend
// on the font are checked as lower bounds and sums, the rest as exact values.
void TestSummary::windowAsDesigned()
{
    TSummary& s = *m_summary;
    QCOMPARE(s.windowTitle(), QStringLiteral("Summary of Mails ( Press  Del to DELETE the selected mail ) "));
    const Qt::WindowFlags flags = s.windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!s.windowIcon().isNull());
    QCOMPARE(s.size(), QSize(585, 259));
    QCOMPARE(s.SortColumn, 0);
    // Zero means no order yet: rows stay as they come until an activation sets -1.
    QCOMPARE(s.SortDirection, 0);

    // The list is there while the window is.
    QVERIFY(!s.ListView1);
    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    QTreeView* list = s.ListView1;
    QVERIFY(list);
    QCOMPARE(list->objectName(), QStringLiteral("ListView1"));
    QCOMPARE(list->model()->columnCount(), 4);
    const QStringList captions = {"No.", "From", "Subject", "Size"};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(list->model()->headerData(i, Qt::Horizontal).toString(), captions[i]);
    // 30, 250, 250 and 50 wide, but a four-digit number and a size of
    // hundreds of Kb are never cut: From and Subject give way.
    const QFontMetrics metrics(list->font());
    // The text's width varies with the font of the machine, so only a minimum can be required here
    // and for the Size column.
    QVERIFY(list->columnWidth(0) >= std::max(30, metrics.horizontalAdvance(QStringLiteral("9999"))));
    QVERIFY(list->columnWidth(3) >= std::max(50, metrics.horizontalAdvance(QStringLiteral("999.99 Kb"))));
    // From and Subject share what the other two leave of 580. At 30 and 50 that is 500, or 250
    // each; an odd remainder leaves them one pixel apart, which the next check allows.
    QCOMPARE(list->columnWidth(1) + list->columnWidth(2), 580 - list->columnWidth(0) - list->columnWidth(3));
    QVERIFY(std::abs(list->columnWidth(1) - list->columnWidth(2)) <= 1);
    QVERIFY(list->header()->sectionsClickable());
    // Clicks must reach the window's own handler, while the view's built-in sorting stays off so
    // that it doesn't order the rows by rules of its own.
    QVERIFY(!list->isSortingEnabled());
    QVERIFY(!list->rootIsDecorated());
    QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
    // The panel takes the bottom 39 pixels and the list the 220 above it, so the two meet without
    // a gap.
    QCOMPARE(list->geometry(), QRect(0, 0, 585, 259 - 39));

    QCOMPARE(s.Panel1->geometry(), QRect(0, 259 - 39, 585, 39));
    QCOMPARE(s.OK->text(), QStringLiteral("&OK"));
    QCOMPARE(s.OK->size(), QSize(177, 25));
    QCOMPARE(s.OK->y(), 8);
    QVERIFY(s.OK->isDefault());
}

void TestSummary::rowCells_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("sizes");
    QTest::newRow("dot") << "en_US" << QStringList{"0.13 Kb", "1.00 Kb", "1.50 Kb", "4.88 Kb"};
    QTest::newRow("comma") << "de_DE" << QStringList{"0,13 Kb", "1,00 Kb", "1,50 Kb", "4,88 Kb"};
}

// The default locale is set before the first row is added. Each AddMail follows a use(), because
// the size shown is the one the mailbox's client read last.
void TestSummary::rowCells()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, sizes);
    QLocale::setDefault(QLocale(locale));
    SizedMailbox mailbox({128, 1024, 1536, 5000});
    QVERIFY(mailbox.listening());
    m_summary->setMailbox(&mailbox);

    for (int i = 0; i < 4; ++i) {
        QVERIFY(mailbox.use(i));
        m_summary->AddMail(QString::number(i + 1), QStringLiteral(" Ann"), QStringLiteral(" Hello"));
    }
    QCOMPARE(column(*m_summary, 0), QStringList({"1", "2", "3", "4"}));
    QCOMPARE(column(*m_summary, 1), QStringList(4, QStringLiteral(" Ann")));
    QCOMPARE(column(*m_summary, 2), QStringList(4, QStringLiteral(" Hello")));
    QCOMPARE(column(*m_summary, 3), sizes);

    // Rows sort by the size in the same separator.
    m_summary->SortDirection = 1;
    // The click turns the direction from 1 to -1, smaller first. The sizes were added in ascending
    // order, so the column must come out unchanged; a reversed order would show.
    m_summary->ListView1ColumnClick(3);
    QCOMPARE(column(*m_summary, 3), sizes);

    // A header can hold anything; what reaches the list has no control characters.
    m_summary->AddMail(QStringLiteral("5"), QStringLiteral("Eve\x1b[2J\r\nX"), QStringLiteral("tab\there"));
    // The new row is the last one: no use() came before it, so its size is again 5000 octets, and
    // an equal key goes after the row already there. Its two texts carry an escape, CR, LF and a
    // tab, all of the category tested.
    for (int cell = 1; cell <= 2; ++cell) {
        const QString text = m_summary->cellText(m_summary->RowCount() - 1, cell);
        QVERIFY2(std::none_of(text.begin(), text.end(),
                              [](QChar c) { return c.category() == QChar::Other_Control; }),
                 qPrintable(text));
    }
}

// Follows one list through the rule of the direction: an activation sets -1 without moving a row,
// and each header click flips the sign and then sorts, whichever column was clicked.
void TestSummary::headerClicksAndActivation()
{
    // As texts these would sort 10, 11, 2, 9, so the orders expected below also prove that the
    // comparison is numeric.
    for (const char* number : {"9", "10", "2", "11"})
        m_summary->AddMail(QLatin1String(number), QStringLiteral("x"), QStringLiteral("y"));
    // Before any activation every row compares equal: the order they came in.
    QCOMPARE(column(*m_summary, 0), QStringList({"9", "10", "2", "11"}));

    // The window opens (the headers are the shown list's) and is activated.
    m_summary->show();
    m_summary->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_summary.get()));
    QCOMPARE(m_summary->SortDirection, -1);
    QCOMPARE(column(*m_summary, 0), QStringList({"9", "10", "2", "11"})); // activation does not sort

    // The activation left -1, so this first click makes it 1.
    clickHeader(*m_summary, 0);
    QCOMPARE(m_summary->SortDirection, 1);
    QCOMPARE(column(*m_summary, 0), QStringList({"11", "10", "9", "2"})); // highest first

    clickHeader(*m_summary, 0);
    QCOMPARE(column(*m_summary, 0), QStringList({"2", "9", "10", "11"}));

    // Another column flips the direction too; all equal there, so the rows stay.
    clickHeader(*m_summary, 1);
    QCOMPARE(m_summary->SortColumn, 1);
    QCOMPARE(m_summary->SortDirection, 1);
    QCOMPARE(column(*m_summary, 0), QStringList({"2", "9", "10", "11"}));

    // After an activation the next click is greater-first again.
    m_summary->FormActivate();
    // The direction goes to -1 with the activation and back to 1 with the click. Without the
    // activation this click would have turned 1 into -1.
    clickHeader(*m_summary, 0);
    QCOMPARE(column(*m_summary, 0), QStringList({"11", "10", "9", "2"}));

    // A new row takes its place in the order shown.
    m_summary->AddMail(QStringLiteral("5"), QStringLiteral("x"), QStringLiteral("y"));
    QCOMPARE(column(*m_summary, 0), QStringList({"11", "10", "9", "5", "2"}));
    // An activation makes the order smaller-first: the next row re-sorts the list.
    m_summary->FormActivate();
    // The rows still stand greater first while the direction already says smaller first. A binary
    // search in such a list would miss the right place, so the whole list has to be sorted here,
    // not just the new row placed.
    m_summary->AddMail(QStringLiteral("7"), QStringLiteral("x"), QStringLiteral("y"));
    QCOMPARE(column(*m_summary, 0), QStringList({"2", "5", "7", "9", "10", "11"}));
}

// Unlike the direct calls of FormActivate elsewhere, this has the window system activate the
// window, twice. The states arrive as events, so they are polled for.
void TestSummary::activationByTheDesktop()
{
    for (const char* number : {"1", "3", "2"})
        m_summary->AddMail(QLatin1String(number), QStringLiteral("x"), QStringLiteral("y"));
    m_summary->show();
    m_summary->activateWindow();
    QTRY_COMPARE(m_summary->SortDirection, -1);
    QCOMPARE(column(*m_summary, 0), QStringList({"1", "3", "2"}));
    // A marker that differs from -1: only a second activation that is really handled can bring -1
    // back.
    m_summary->SortDirection = 5;
    QWidget other;
    other.show();
    other.activateWindow();
    // The window must have lost its active state first, or activating it again would be no change
    // and bring no event.
    QTRY_VERIFY(!m_summary->isActiveWindow());
    m_summary->activateWindow();
    QTRY_COMPARE(m_summary->SortDirection, -1);
}

// Each row gives three mails and the order they must end in. expectedRows holds their indexes of
// arrival, which tell rows with equal keys apart.
void TestSummary::smallerFirstOrder_data()
{
    QTest::addColumn<int>("sortColumn");
    QTest::addColumn<QList<int>>("sizes");
    QTest::addColumn<QStringList>("froms");
    QTest::addColumn<QStringList>("expectedColumn");
    QTest::addColumn<QStringList>("expectedRows"); // the rows by the order they came in
    const QStringList same(3, QStringLiteral("same"));
    // The rows' numbers are 10, 2 and 9.
    QTest::newRow("No.: 9 before 10") << 0 << QList<int>{100, 100, 100} << same << QStringList{"2", "9", "10"}
                                      << QStringList{"1", "2", "0"};
    // As texts 12.50 would come before 9.99, so this order needs the value. 10230 octets give
    // 1023512 / 1024 = 999 in whole hundredths.
    QTest::newRow("Size: 9.99 Kb before 12.50 Kb")
        << 3 << QList<int>{12800, 10230, 1024} << same << QStringList{"1.00 Kb", "9.99 Kb", "12.50 Kb"}
        << QStringList{"2", "1", "0"};
    // Code points decide, without regard to case or language: A is 65, Z is 90 and a is 97, so Zed
    // stands between Adam and adam.
    QTest::newRow("From: Zed before adam")
        << 1 << QList<int>{100, 100, 100} << QStringList{"adam", "Zed", "Adam"}
        << QStringList{"Adam", "Zed", "adam"} << QStringList{"2", "1", "0"};
    // Equal keys keep the order in which the rows came.
    QTest::newRow("Size: equal keys")
        << 3 << QList<int>{1030, 1024, 1025} << same << QStringList{"1.00 Kb", "1.00 Kb", "1.01 Kb"}
        << QStringList{"1", "2", "0"};
    QTest::newRow("From: all equal") << 1 << QList<int>{100, 100, 100} << same << same
                                     << QStringList{"0", "1", "2"};
}

// The subject of each mail is its index of arrival, so column 2 read after the sort shows which
// row went where.
void TestSummary::smallerFirstOrder()
{
    QFETCH(int, sortColumn);
    QFETCH(QList<int>, sizes);
    QFETCH(QStringList, froms);
    QFETCH(QStringList, expectedColumn);
    QFETCH(QStringList, expectedRows);
    SizedMailbox mailbox(sizes);
    QVERIFY(mailbox.listening());
    m_summary->setMailbox(&mailbox);
    const QStringList numbers = {"10", "2", "9"};
    for (int i = 0; i < 3; ++i) {
        QVERIFY(mailbox.use(i));
        m_summary->AddMail(numbers[i], froms[i], QString::number(i));
    }
    // Set to 1 so that the click flips it to -1, the smaller-first order under test.
    m_summary->SortDirection = 1;
    m_summary->ListView1ColumnClick(sortColumn);
    QCOMPARE(m_summary->SortDirection, -1);
    QCOMPARE(column(*m_summary, sortColumn), expectedColumn);
    QCOMPARE(column(*m_summary, 2), expectedRows);
}

void TestSummary::insertionMatchesStableSort_data()
{
    QTest::addColumn<int>("sortColumn");
    QTest::newRow("No.") << 0;
    QTest::newRow("From") << 1;
    QTest::newRow("Subject") << 2;
    QTest::newRow("Size") << 3;
}

// Adds random rows one at a time and compares the result with a model that appends each row and
// sorts everything again. Both must agree, since placing a row after its equals gives the same
// order as a stable sort. The cells are compared once, at the end, so a row misplaced on the way
// shows there unless a later sort puts it right.
void TestSummary::insertionMatchesStableSort()
{
    QFETCH(int, sortColumn);
    // Few distinct keys, so that most rows have equals.
    const QList<int> sizes = {300, 1024, 1025, 1536, 5000, 10230};
    // The names vary in case, include an empty one, and hold a character outside the 16-bit range
    // next to U+FFFD, a pair whose order differs between code points and UTF-16 units.
    const QStringList names = {"Zed",
                               "adam",
                               "Adam",
                               "adam",
                               QString::fromUtf8("\u00c9va"),
                               QString::fromUtf8("\U0001F600"),
                               QString::fromUtf8("\uFFFD"),
                               ""};
    SizedMailbox mailbox(sizes);
    QVERIFY(mailbox.listening());
    m_summary->setMailbox(&mailbox);

    // The seed is fixed for each column, so a failing run can be repeated exactly.
    QRandomGenerator random(20261220 + sortColumn);
    QList<ModelRow> model;
    int modelColumn = sortColumn;
    int modelDirection = 0;
    // Set directly rather than by a click, which would also flip the direction and sort.
    m_summary->SortColumn = sortColumn;
    // The size is chosen on the server before AddMail reads it. A QVERIFY that fails in here
    // leaves the lambda only; the test is marked as failed but the loop goes on.
    auto addRow = [&] {
        const int index = random.bounded(int(sizes.size()));
        QVERIFY(mailbox.use(index));
        const ModelRow row{int(random.bounded(12)), names[random.bounded(int(names.size()))],
                           QStringLiteral("s%1").arg(random.bounded(5)), sizes[index]};
        m_summary->AddMail(QString::number(row.number), row.from, row.subject);
        model.append(row);
        modelSort(model, modelColumn, modelDirection);
    };
    // Rows that come before the first activation keep their order.
    for (int i = 0; i < 5; ++i)
        addRow();
    // The model's rows are not sorted here, only its direction is changed: an activation moves no
    // row, and the next addRow sorts both sides.
    m_summary->FormActivate();
    modelDirection = -1;
    for (int i = 0; i < 300; ++i) {
        // Now and then the user sorts or the window is activated again.
        const int event = random.bounded(40);
        // Out of 40 values one activates and one clicks, so 300 rounds bring about seven of each,
        // with runs of plain insertions in between.
        if (event == 0) {
            m_summary->FormActivate();
            modelDirection = -1;
        } else if (event == 1) {
            // Half the clicks or more go to the column under test, so its order is exercised in
            // both directions; the others make the window change its sort key midway.
            const int clicked = random.bounded(2) ? sortColumn : int(random.bounded(4));
            m_summary->ListView1ColumnClick(clicked);
            modelColumn = clicked;
            modelDirection = -modelDirection;
            modelSort(model, modelColumn, modelDirection);
        }
        addRow();
    }

    QCOMPARE(m_summary->RowCount(), int(model.size()));
    for (int i = 0; i < model.size(); ++i) {
        const ModelRow& row = model[i];
        const qint64 hundredths = hundredthsOfKb(row.octets);
        // The fraction is padded to two digits: 1024 octets give 100 hundredths, which must read
        // 1.00 and not 1.0.
        const QStringList expected = {
            QString::number(row.number), row.from, row.subject,
            QStringLiteral("%1.%2 Kb").arg(hundredths / 100).arg(hundredths % 100, 2, 10, QLatin1Char('0'))};
        const QStringList shown = {m_summary->cellText(i, 0), m_summary->cellText(i, 1),
                                   m_summary->cellText(i, 2), m_summary->cellText(i, 3)};
        QCOMPARE(shown, expected);
    }
}

// Guards the cost of adding to a long list that is already in order. The activation and the click
// give greater first, so each higher number goes to the top.
void TestSummary::newRowCostsABinarySearch()
{
    m_summary->FormActivate();
    m_summary->ListView1ColumnClick(0);
    for (int i = 1; i < 10000; ++i)
        m_summary->AddMail(QString::number(i), QStringLiteral("a"), QStringLiteral("b"));
    const quint64 before = m_summary->ComparisonCount();
    m_summary->AddMail(QStringLiteral("10000"), QStringLiteral("a"), QStringLiteral("b"));
    // Halving 9999 rows down to one place takes at most 14 steps, as 2^14 is 16384, and two
    // comparisons are allowed for each. Sorting the list again would need at least 9999.
    QVERIFY2(m_summary->ComparisonCount() - before <= 2 * 14,
             qPrintable(QString::number(m_summary->ComparisonCount() - before)));
    QCOMPARE(m_summary->cellText(0, 0), QStringLiteral("10000"));
    QCOMPARE(m_summary->cellText(9999, 0), QStringLiteral("1"));
}

void TestSummary::columnClickKeepsSelection_data()
{
    QTest::addColumn<bool>("shown");
    QTest::newRow("window closed") << false;
    QTest::newRow("window shown") << true;
}

// The selection belongs to the mail, not to the row number, and the window keeps it with or
// without a list on the screen. Hence the two data rows.
void TestSummary::columnClickKeepsSelection()
{
    QFETCH(bool, shown);
    for (const char* number : {"1", "3", "2"})
        m_summary->AddMail(QLatin1String(number), QStringLiteral("x"), QStringLiteral("y"));
    if (shown)
        m_summary->show();
    m_summary->selectRow(1); // "3"
    m_summary->FormActivate();
    m_summary->ListView1ColumnClick(0);
    QCOMPARE(column(*m_summary, 0), QStringList({"3", "2", "1"}));
    QCOMPARE(m_summary->selectedRow(), 0);
    if (shown) {
        const QModelIndexList selected = m_summary->ListView1->selectionModel()->selectedIndexes();
        QCOMPARE(selected.size(), 4); // the whole row, and only it
        // The current index must move with the selection, because the arrow keys start from it.
        QCOMPARE(m_summary->ListView1->currentIndex().row(), 0);
    }
    // A mail sorted in above it moves it down with it.
    m_summary->AddMail(QStringLiteral("4"), QStringLiteral("x"), QStringLiteral("y"));
    // With 4 on top the mail 3 is now in row 1; reading the number through selectedRow shows that
    // the selection still names the same mail.
    QCOMPARE(m_summary->cellText(m_summary->selectedRow(), 0), QStringLiteral("3"));
}

// The left edges equal half the window's width less half the button's, each cut to a whole number:
// 292 - 88 = 204, 293 - 88 = 205, 150 - 88 = 62 and 50 - 88 = -38. Halving the difference instead
// would give 204 for the width 586.
void TestSummary::formResize_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("left");
    QTest::newRow("585 wide") << 585 << 204;
    QTest::newRow("586 wide") << 586 << 205;
    QTest::newRow("odd half") << 301 << 62;
    QTest::newRow("narrower than the button") << 100 << -38;
}

void TestSummary::formResize()
{
    QFETCH(int, width);
    QFETCH(int, left);
    // A hidden window gets its resize event only when shown.
    m_summary->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_summary.get()));
    m_summary->resize(width, 300);
    QCOMPARE(m_summary->Panel1->width(), width);
    QCOMPARE(m_summary->OK->x(), left);
    QCOMPARE(m_summary->OK->width(), 177);
    // QRect's bottom is top + height - 1, so 299 is the last pixel row of a window 300 high.
    QCOMPARE(m_summary->Panel1->geometry().bottom(), 299);
}

// A pointer that rests on a row selects it after the hover delay, without a click, and Delete then
// acts on that row. The delay is cut to 10 ms before the window opens to keep the test short.
void TestSummary::restingPointerSelectsForDelete()
{
    for (const char* number : {"1", "2", "3"})
        m_summary->AddMail(QLatin1String(number), QStringLiteral("x"), QStringLiteral("y"));
    m_summary->setHoverDelay(10);
    m_summary->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_summary.get()));
    QCOMPARE(m_summary->selectedRow(), -1);

    QTest::mouseMove(m_summary->ListView1->viewport(), rowCentre(*m_summary, 1));
    QTRY_COMPARE(m_summary->selectedRow(), 1);

    // The Delete key acts on it, whatever the modifiers; other keys do nothing.
    m_summary->ListView1->setFocus();
    QTest::keyClick(m_summary->ListView1, Qt::Key_Backspace);
    QVERIFY(m_dialogs.questions.isEmpty());
    QTest::keyClick(m_summary->ListView1, Qt::Key_Delete, Qt::ShiftModifier | Qt::ControlModifier);
    // The question names the mail's number, not its row, and comes just once. It is answered with
    // no, so the three rows are still there for the next move.
    QCOMPARE(m_dialogs.questions, QStringList({"Are you sure, You want to DELETE mail : 2"}));

    QTest::mouseMove(m_summary->ListView1->viewport(), rowCentre(*m_summary, 2));
    QTRY_COMPARE(m_summary->selectedRow(), 2);
}

// Looks at a painted pixel, since the selection itself doesn't change: without the focus the
// selected row must be drawn like any other.
void TestSummary::selectionHiddenWithoutFocus()
{
    for (const char* number : {"1", "2"})
        m_summary->AddMail(QLatin1String(number), QStringLiteral("xxxxxxxx"), QStringLiteral("yyyyyyyy"));
    m_summary->show();
    m_summary->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_summary.get()));
    m_summary->selectRow(0);

    // A point in the selected row's From cell, clear of its short text.
    const QRect row = m_summary->ListView1->visualRect(m_summary->ListView1->model()->index(0, 1));
    QHeaderView* header = m_summary->ListView1->header();
    const QPoint blank(header->sectionViewportPosition(1) + header->sectionSize(1) - 10, row.center().y());
    // Each call paints the viewport anew, so the colour belongs to the focus at that moment.
    auto colourInRow = [&] { return m_summary->ListView1->viewport()->grab().toImage().pixelColor(blank); };
    const QColor base = m_summary->ListView1->palette().color(QPalette::Active, QPalette::Base);

    m_summary->OK->setFocus();
    QTRY_VERIFY(!m_summary->ListView1->hasFocus());
    QCOMPARE(colourInRow(), base);

    m_summary->ListView1->setFocus();
    QTRY_VERIFY(m_summary->ListView1->hasFocus());
    // Only a difference from the base colour is asked for, because the highlight's own colour
    // depends on the style and palette.
    QVERIFY(colourInRow() != base);

    QCOMPARE(m_summary->selectedRow(), 0); // hidden, never lost
}

void TestSummary::okCloses()
{
    m_summary->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_summary.get()));
    // Shown centred on the screen.
    const QPoint offset =
        m_summary->frameGeometry().center() - m_summary->screen()->availableGeometry().center();
    // The length is |x| + |y|, so one pixel of rounding in each direction is allowed.
    QVERIFY2(offset.manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
    QTest::mouseClick(m_summary->OK, Qt::LeftButton);
    QVERIFY(!m_summary->isVisible());
}

// The mails, the selection, the column widths and the scroll position live in the window, while
// the view that shows them is made on show and dropped on close. Counting widgets before and after
// proves that closing leaves nothing behind.
void TestSummary::listOnlyWhileShown()
{
    TSummary& s = *m_summary;
    // The window's own controls, which no number of mails changes.
    const qsizetype ownWidgets = s.findChildren<QWidget*>().size();
    for (int i = 1; i <= 1000; ++i)
        s.AddMail(QString::number(i), QStringLiteral("x"), QStringLiteral("y"));
    QVERIFY(!s.ListView1);
    QCOMPARE(s.findChildren<QWidget*>().size(), ownWidgets);
    QVERIFY(s.findChildren<QAbstractItemView*>().isEmpty());
    QCOMPARE(s.cellText(999, 0), QStringLiteral("1000"));

    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    QVERIFY(s.ListView1);
    QCOMPARE(s.ListView1->model()->rowCount(), 1000);
    QVERIFY(s.ListView1->isVisible());
    s.ListView1->setColumnWidth(1, 200); // the user widens a column, then selects
    s.selectRow(2);
    // Scrolls the selected row 2 out of sight, so that reopening has to restore the selection and
    // the scroll position separately; bringing the current row into view would change the latter.
    s.ListView1->scrollToBottom();
    const int scrolled = s.ListView1->verticalScrollBar()->value();
    QVERIFY(scrolled > 0);

    s.close();
    QVERIFY(!s.ListView1);
    // The pointer is null at once, but the view itself is deleted by a posted event. No event loop
    // runs here, so that event has to be delivered by hand before the widgets are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(s.findChildren<QAbstractItemView*>().isEmpty());
    QCOMPARE(s.findChildren<QWidget*>().size(), ownWidgets);
    // The mails stay, and more come while it is closed.
    s.AddMail(QStringLiteral("1001"), QStringLiteral("x"), QStringLiteral("y"));
    QCOMPARE(s.RowCount(), 1001);
    // 1001 is the highest number and goes to the end, so the selected row keeps its place.
    QCOMPARE(s.selectedRow(), 2);

    // Opened again, the list is as the user left it.
    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    QCOMPARE(s.ListView1->model()->rowCount(), 1001);
    QCOMPARE(s.findChildren<QTreeView*>().size(), 1);
    QCOMPARE(s.selectedRow(), 2);
    QCOMPARE(s.ListView1->currentIndex().row(), 2);
    QCOMPARE(s.ListView1->columnWidth(1), 200);
    // The value is counted from the top, so the mail added at the end meanwhile doesn't change it.
    QCOMPARE(s.ListView1->verticalScrollBar()->value(), scrolled);
    // The list takes the focus, as the window's first control.
    s.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&s));
    QTRY_VERIFY(s.ListView1->hasFocus());
}

void TestSummary::closedFromInsideTheList_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Escape") << int(Qt::Key_Escape);
    QTest::newRow("Enter presses OK") << int(Qt::Key_Return);
}

// Closing drops the list while the list is still handling the key. Deleting it right there would
// leave its handler running on a destroyed object, so the deletion has to wait for the event loop.
void TestSummary::closedFromInsideTheList()
{
    QFETCH(int, key);
    m_summary->AddMail(QStringLiteral("1"), QStringLiteral("x"), QStringLiteral("y"));
    m_summary->show();
    m_summary->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_summary.get()));
    // A plain copy of the pointer, good for the key click because the deletion is deferred; after
    // that the list may go at any turn of the event loop.
    QTreeView* list = m_summary->ListView1;
    list->setFocus();
    QTRY_VERIFY(list->hasFocus());
    // The key's handler is the list's own: the list goes after it returns.
    QTest::keyClick(list, Qt::Key(key));
    QVERIFY(!m_summary->isVisible());
    QVERIFY(!m_summary->ListView1);
    // Polling runs the event loop, which is what carries out the pending deletion.
    QTRY_VERIFY(m_summary->findChildren<QAbstractItemView*>().isEmpty());
    QCOMPARE(m_summary->RowCount(), 1);
}

// Follows the fifth column from its coming with a second mailbox to its going with the removal of
// one. The sizes shown are the octets of the Mail passed in, so no use() is needed here.
void TestSummary::mailboxColumn()
{
    SizedMailbox work({2048, 128}, QStringLiteral("work"));
    SizedMailbox home({1024}, QStringLiteral("home"));
    QVERIFY(work.listening() && home.listening());
    m_summary->setMailbox(&work);
    Mail mail;
    mail.number = 1;
    mail.from = QStringLiteral(" Ann");
    mail.octets = 2048;
    // Without a mailbox named, the mail belongs to the one given to setMailbox, as the column
    // shows later on.
    m_summary->AddListedMail(mail);
    mail.number = 2;
    mail.octets = 128;
    m_summary->AddListedMail(mail, &work);
    // One mailbox: the four columns, as ever.
    QCOMPARE(m_summary->columnCount(), 4);
    m_summary->show();
    QCOMPARE(m_summary->ListView1->header()->count(), 4);

    m_summary->addMailbox(&home);
    mail.number = 1;
    mail.octets = 1024;
    m_summary->AddListedMail(mail, &home);
    QCOMPARE(m_summary->columnCount(), 5);
    QCOMPARE(m_summary->ListView1->model()->headerData(4, Qt::Horizontal).toString(),
             QStringLiteral("Mailbox"));
    QCOMPARE(column(*m_summary, 4), QStringList({"work", "work", "home"}));
    // The number 1 appears twice: a mail's number is unique only within its mailbox, so a row is
    // told by the two together.
    QCOMPARE(column(*m_summary, 0), QStringList({"1", "2", "1"}));
    // All five fit in the window, none cut to nothing.
    int widths = 0;
    for (int i = 0; i < 5; ++i) {
        QVERIFY(m_summary->ListView1->columnWidth(i) >= 30);
        widths += m_summary->ListView1->columnWidth(i);
    }
    QCOMPARE(widths, 580);

    // The column sorts like From: by the names' characters.
    m_summary->FormActivate();
    // The activation set -1, so this click sorts greater first, and work comes before home. The
    // next one reverses that.
    m_summary->ListView1ColumnClick(4);
    QCOMPARE(column(*m_summary, 4), QStringList({"work", "work", "home"}));
    m_summary->ListView1ColumnClick(4);
    QCOMPARE(column(*m_summary, 4), QStringList({"home", "work", "work"}));
    // The two rows of work are equal in the sorted column and keep their order of arrival, 2.00 Kb
    // before 0.13 Kb.
    QCOMPARE(column(*m_summary, 3), QStringList({"1.00 Kb", "2.00 Kb", "0.13 Kb"}));

    // A mailbox's shrinking empties its rows only; a mailbox that goes takes
    // its rows and, the last but one, the column with it.
    m_summary->Clear(&home);
    QCOMPARE(column(*m_summary, 4), QStringList({"work", "work"}));
    m_summary->AddListedMail(mail, &home);
    // The list is sorted by the Mailbox column at this moment, so the removal also takes away the
    // column that orders it.
    m_summary->removeMailbox(&work);
    QCOMPARE(m_summary->columnCount(), 4);
    QCOMPARE(m_summary->ListView1->header()->count(), 4);
    QCOMPARE(column(*m_summary, 3), QStringList({"1.00 Kb"}));
}

// Makes the application object and runs the slots. The class with Q_OBJECT is defined in this
// .cpp, so its generated .moc code has to be included below it, where the class is already known.
QTEST_MAIN(TestSummary)
#include "tst_summary.moc"
