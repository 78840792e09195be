// The summary list's model on its own: each mail kept whole in its compact
// form, through insertions, removals (few and scattered) and new orders.

#include "summary/summarymodel.h"

#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QtTest/QTest>

namespace {

// Derives each field from i, so that holds() can rebuild the expected mail from the number alone.
// The padding varies the text lengths: i = 12 adds five x to the sender and two é to the subject.
// The digest repeats char(i), so it comes round again after 256 mails.
Mail mailOf(int i)
{
    Mail mail;
    mail.number = i;
    mail.uidl = QStringLiteral("id-%1").arg(i);
    mail.octets = 100 + i;
    mail.headerDigest = QByteArray(32, char(i));
    mail.from = QStringLiteral(" Sender %1 <s%1@example.org>").arg(i) + QString(i % 7, u'x');
    mail.subject = QStringLiteral(" Subject %1").arg(i) + QString(i % 5, u'\u00e9');
    mail.headerText = QStringLiteral("From: whatever\r\n");
    return mail;
}

// Whether row holds mail i, every part of it.
bool holds(const SummaryModel& model, int row, int i)
{
    // The header text is the one part not compared with this mail: mailOf() sets it, but the model
    // is expected to hand it back empty.
    const Mail expected = mailOf(i);
    const ListedMail listed = model.listed(row);
    return listed.mail.number == expected.number && listed.mail.uidl == expected.uidl &&
           listed.mail.octets == expected.octets && listed.mail.headerDigest == expected.headerDigest &&
           listed.mail.from == expected.from && listed.mail.subject == expected.subject &&
           listed.mail.headerText.isEmpty() && listed.number == QString::number(i) &&
           model.data(model.index(row, 1), Qt::DisplayRole).toString() == expected.from;
}

} // namespace

class TestSummaryModel : public QObject
{
    Q_OBJECT
private slots:
    void keepsEachMail_data();
    void keepsEachMail();
    void removalsKeepTheRest();
    void newOrderKeepsPersistentRows();
};

// Each row gives the texts and digest of one mail and the caption it is inserted with. The mail's
// number is 3 in all of them.
void TestSummaryModel::keepsEachMail_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QByteArray>("digest");
    QTest::addColumn<QString>("caption");
    QTest::newRow("plain") << " Ann <ann@example.org>"
                           << " Hello" << QByteArray(32, '\x7f') << "3";
    QTest::newRow("nothing at all") << ""
                                    << "" << QByteArray() << "3";
    // The digest is given its length of 3 because a plain C string would end at the first NUL. The
    // sender has a NUL after its first letter, so text cut short there would fail the comparison.
    QTest::newRow("NUL and controls inside")
        << QStringLiteral("A\u0000n\x1b[2J") << QStringLiteral("\r\n\t") << QByteArray("\0\0\0", 3) << "3";
    // The emoji lies outside the 16-bit range and takes two QChars, so a character here is not
    // always one unit.
    QTest::newRow("beyond Latin-1") << QStringLiteral("\u00c4pfel \U0001F600")
                                    << QStringLiteral("\u6f22\u5b57") << QByteArray(1, '\xff') << "3";
    // The caption differs from the number 3 by its spaces, so it passes only if the caption itself
    // is stored and not rebuilt from the number.
    QTest::newRow("a caption of its own") << "x"
                                          << "y" << QByteArray() << " 3 ";
}

void TestSummaryModel::keepsEachMail()
{
    QFETCH(QString, from);
    QFETCH(QString, subject);
    QFETCH(QByteArray, digest);
    QFETCH(QString, caption);
    SummaryModel model;
    model.insertAt(0, mailOf(1), 0, QStringLiteral("1"));
    Mail mail;
    mail.number = 3;
    mail.uidl = QStringLiteral("UID3");
    mail.octets = 5000;
    mail.headerDigest = digest;
    mail.from = from;
    mail.subject = subject;
    // Inserted at the end, as row 1, then pushed to row 2 by the next insertion. The serial
    // returned here must still find it there.
    const quint64 serial = model.insertAt(1, mail, 7, caption);
    model.insertAt(1, mailOf(2), 0, QStringLiteral("2")); // before it

    const ListedMail listed = model.listed(2);
    QCOMPARE(listed.serial, serial);
    QCOMPARE(listed.mailbox, quint16(7));
    QCOMPARE(listed.number, caption);
    QCOMPARE(listed.mail.number, 3);
    QCOMPARE(listed.mail.uidl, mail.uidl);
    QCOMPARE(listed.mail.octets, mail.octets);
    QCOMPARE(listed.mail.headerDigest, digest);
    QCOMPARE(listed.mail.from, from);
    QCOMPARE(listed.mail.subject, subject);
    // 5000 / 1024 is 4.8828, shown with two decimals.
    QCOMPARE(model.data(model.index(2, 3), Qt::DisplayRole).toString(), QStringLiteral("4.88 Kb"));
    QVERIFY(holds(model, 0, 1) && holds(model, 1, 2));
    QCOMPARE(model.rowOf(serial), 2);
}

void TestSummaryModel::removalsKeepTheRest()
{
    SummaryModel model;
    for (int i = 1; i <= 1000; ++i)
        model.insertAt(model.rowCount(), mailOf(i), 0, QString::number(i));

    // Scattered: two in three go, the views start afresh, and the gaps
    // (more than the rows kept) are closed.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // Keeps the multiples of 3 up to 999, which are 333 mails. Row r then holds mail 3 * (r + 1):
    // row 0 holds 3 and row 332 holds 999.
    model.removeWhere([&](int row) { return model.numberAt(row) % 3 != 0; });
    QCOMPARE(resets.size(), 1);
    QCOMPARE(model.rowCount(), 333);
    for (int row = 0; row < model.rowCount(); ++row)
        QVERIFY2(holds(model, row, 3 * (row + 1)), qPrintable(QString::number(row)));

    // A few runs: removed run by run, other rows' places kept for the views.
    const QPersistentModelIndex kept(model.index(model.rowCount() - 1, 0));
    // This spy and the persistent index above are made after the reset, since a model reset
    // invalidates persistent indexes.
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // Of the mails left, 12, 15 and 18 fall in this range. They stand in adjacent rows 3 to 5, so
    // they go as one run with one signal.
    model.removeWhere([&](int row) { return model.numberAt(row) > 10 && model.numberAt(row) <= 20; });
    model.removeWhere([&](int row) { return model.numberAt(row) == 501; });
    QCOMPARE(removed.size(), 2);
    QCOMPARE(resets.size(), 1);
    // 333 less the three mails of the first run and the single mail 501.
    QCOMPARE(model.rowCount(), 329);
    QVERIFY(kept.isValid());
    QCOMPARE(kept.row(), model.rowCount() - 1);
    QVERIFY(holds(model, kept.row(), 999));
    // Rows 0 to 2 still hold 3, 6 and 9, so 21 has moved up to row 3.
    QVERIFY(holds(model, 3, 21));

    // Rows added after the gaps were closed stand beside the old ones.
    for (int i = 1001; i <= 1200; ++i)
        model.insertAt(0, mailOf(i), 0, QString::number(i));
    // Each new mail went in at row 0, so the newest is first, 1001 is at row 199 and the older
    // mails follow.
    QVERIFY(holds(model, 0, 1200));
    QVERIFY(holds(model, 199, 1001));
    QVERIFY(holds(model, model.rowCount() - 1, 999));

    // An emptied model must take new mails as a fresh one does, which the insertion below checks.
    model.removeWhere([](int) { return true; });
    QCOMPARE(model.rowCount(), 0);
    model.insertAt(0, mailOf(5), 0, QStringLiteral("5"));
    QVERIFY(holds(model, 0, 5));
}

void TestSummaryModel::newOrderKeepsPersistentRows()
{
    SummaryModel model;
    for (int i = 1; i <= 5; ++i)
        model.insertAt(model.rowCount(), mailOf(i), 0, QString::number(i));
    const QPersistentModelIndex second(model.index(1, 2));
    // Reverses the five rows. The persistent index on row 1 must follow its mail to row 4 - 1 = 3
    // and keep its column.
    model.reorder({4, 3, 2, 1, 0});
    for (int row = 0; row < 5; ++row)
        QVERIFY(holds(model, row, 5 - row));
    QCOMPARE(second.row(), 3);
    QCOMPARE(second.column(), 2);
}

QTEST_MAIN(TestSummaryModel)
#include "tst_summarymodel.moc"
