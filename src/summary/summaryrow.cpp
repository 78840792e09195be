#include "summary/summaryrow.h"

#include "pop3/headertext.h"
#include "summary/summarykeys.h"

#include <QLocale>
#include <QTreeWidgetItem>

namespace {
enum RowRole
{
    NumberRole = Qt::UserRole,
    OctetsRole,
    FromRole,
    SubjectRole,
    SerialRole,
    UidlRole,
    DigestRole,
};

bool isNumericColumn(int column)
{
    return column == 0 || column == 3;
}
} // namespace

QTreeWidgetItem* MakeSummaryRow(const SummaryRow& row)
{
    auto* item = new QTreeWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setText(0, VisibleText(row.number));
    item->setText(1, VisibleText(row.mail.from));
    item->setText(2, VisibleText(row.mail.subject));
    item->setText(3, SizeText(row.mail.octets, QLocale()));
    item->setData(0, NumberRole, row.number);
    item->setData(0, OctetsRole, row.mail.octets);
    item->setData(0, FromRole, row.mail.from);
    item->setData(0, SubjectRole, row.mail.subject);
    item->setData(0, SerialRole, row.serial);
    item->setData(0, UidlRole, row.mail.uidl);
    item->setData(0, DigestRole, row.mail.headerDigest);
    return item;
}

SummaryRow SummaryRowOf(const QTreeWidgetItem* item)
{
    SummaryRow row;
    row.number = item->data(0, NumberRole).toString();
    row.mail.number = row.number.trimmed().toInt();
    row.mail.octets = item->data(0, OctetsRole).toLongLong();
    row.mail.from = item->data(0, FromRole).toString();
    row.mail.subject = item->data(0, SubjectRole).toString();
    row.serial = item->data(0, SerialRole).toULongLong();
    row.mail.uidl = item->data(0, UidlRole).toString();
    row.mail.headerDigest = item->data(0, DigestRole).toByteArray();
    return row;
}

void SetSummaryRowNumber(QTreeWidgetItem* item, const QString& number)
{
    item->setText(0, VisibleText(number));
    item->setData(0, NumberRole, number);
}

SummaryRowKey summaryRowKey(const QTreeWidgetItem* item, int column)
{
    // The user's decimal separator; QLocale() follows QLocale::setDefault(),
    // which is the system's locale unless the program changes it.
    const QLocale locale;
    SummaryRowKey key;
    switch (column) {
    case 0:
        key.number = NumericSortKey(item->data(0, NumberRole).toString(), locale);
        break;
    case 1:
        key.text = item->data(0, FromRole).toString();
        break;
    case 2:
        key.text = item->data(0, SubjectRole).toString();
        break;
    case 3: {
        QString size = item->text(3);
        const qsizetype unit = size.indexOf(QLatin1String(" Kb"));
        if (unit >= 0)
            size.remove(unit, 3);
        key.number = NumericSortKey(size, locale);
        break;
    }
    default:
        break;
    }
    return key;
}

int compareSummaryRowKeys(const SummaryRowKey& a, const SummaryRowKey& b, int column)
{
    if (isNumericColumn(column))
        return a.number < b.number ? -1 : (b.number < a.number ? 1 : 0);
    return CompareByCodePoint(a.text, b.text);
}
