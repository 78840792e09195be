#include "summary/summarymodel.h"

#include "pop3/headertext.h"
#include "summary/summarykeys.h"

#include <QLocale>
#include <algorithm>

namespace {
constexpr int ShortColumnCount = 4;
// More runs of rows going at once than this, and the views are told to
// start afresh rather than run by run.
constexpr int MaxRemovalRuns = 32;
} // namespace

SummaryModel::SummaryModel(QObject* parent) : QAbstractTableModel(parent) {}

void SummaryModel::setMailboxColumnShown(bool shown)
{
    if (shown == m_mailboxColumn)
        return;
    if (shown) {
        beginInsertColumns({}, MailboxColumn, MailboxColumn);
        m_mailboxColumn = true;
        endInsertColumns();
    } else {
        beginRemoveColumns({}, MailboxColumn, MailboxColumn);
        m_mailboxColumn = false;
        endRemoveColumns();
    }
}

int SummaryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_order.size());
}

int SummaryModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return m_mailboxColumn ? ShortColumnCount + 1 : ShortColumnCount;
}

QVariant SummaryModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount() ||
        index.column() >= columnCount())
        return {};
    return cellText(at(index.row()), index.column());
}

QVariant SummaryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount() ||
        section >= m_headerTexts.size())
        return {};
    return m_headerTexts[section];
}

Qt::ItemFlags SummaryModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable; // read-only
}

int SummaryModel::rowOf(quint64 serial) const
{
    for (size_t i = 0; i < m_order.size(); ++i) {
        if (m_rows[m_order[i]].serial == serial)
            return int(i);
    }
    return -1;
}

SummaryRowKey SummaryModel::key(const SummaryRow& row, int column) const
{
    if (column == MailboxColumn)
        return summaryRowKey(row, column,
                             m_mailboxColumn && m_mailboxNames ? m_mailboxNames(row.mailbox) : QString());
    return summaryRowKey(row, column);
}

quint64 SummaryModel::insertAt(int position, SummaryRow row)
{
    position = std::clamp(position, 0, rowCount());
    row.serial = ++m_lastSerial;
    beginInsertRows({}, position, position);
    m_rows.push_back(std::move(row));
    m_order.insert(m_order.begin() + position, quint32(m_rows.size() - 1));
    endInsertRows();
    return m_lastSerial;
}

void SummaryModel::renumber(int row, int number)
{
    m_rows[m_order[size_t(row)]].renumber(number);
    const QModelIndex cell = index(row, 0);
    emit dataChanged(cell, cell, {Qt::DisplayRole});
}

void SummaryModel::removeWhere(const std::function<bool(const SummaryRow&)>& gone)
{
    // The runs of rows that go, as the list shows them: [first, last].
    std::vector<std::pair<int, int>> runs;
    for (int row = 0; row < rowCount(); ++row) {
        if (!gone(at(row)))
            continue;
        if (!runs.empty() && runs.back().second == row - 1)
            runs.back().second = row;
        else
            runs.emplace_back(row, row);
    }
    if (runs.empty())
        return;
    if (runs.size() > size_t(MaxRemovalRuns)) {
        beginResetModel();
        std::erase_if(m_order, [&](quint32 stored) {
            if (!gone(m_rows[stored]))
                return false;
            release(stored);
            return true;
        });
        compact();
        endResetModel();
        return;
    }
    // From the bottom up, so that the runs above keep their rows' numbers.
    for (auto run = runs.crbegin(); run != runs.crend(); ++run) {
        beginRemoveRows({}, run->first, run->second);
        for (int row = run->first; row <= run->second; ++row)
            release(m_order[size_t(row)]);
        m_order.erase(m_order.begin() + run->first, m_order.begin() + run->second + 1);
        endRemoveRows();
    }
    compact();
}

void SummaryModel::reorder(const std::vector<int>& order)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newRowOf(order.size());
    std::vector<quint32> reordered;
    reordered.reserve(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        reordered.push_back(m_order[size_t(order[i])]);
        newRowOf[size_t(order[i])] = int(i);
    }
    m_order = std::move(reordered);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before)
        after.append(index(newRowOf[size_t(old.row())], old.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

QString SummaryModel::cellText(const SummaryRow& row, int column) const
{
    switch (column) {
    case 0:
        return VisibleText(row.number());
    case 1:
        return VisibleText(row.mail.from);
    case 2:
        return VisibleText(row.mail.subject);
    case 3:
        return SizeText(row.mail.octets, QLocale());
    case MailboxColumn:
        return m_mailboxNames ? VisibleText(m_mailboxNames(row.mailbox)) : QString();
    default:
        return {};
    }
}

void SummaryModel::release(quint32 stored)
{
    m_rows[stored] = SummaryRow();
    ++m_gaps;
}

void SummaryModel::compact()
{
    if (m_order.empty()) {
        m_rows = {}; // gives the memory back
        m_gaps = 0;
        return;
    }
    // Amortised: a gap costs a row's fixed part (its texts went with it) until
    // there are as many gaps as rows.
    if (m_gaps < m_order.size())
        return;
    std::vector<quint32> moved(m_rows.size());
    size_t next = 0;
    for (size_t stored = 0; stored < m_rows.size(); ++stored) {
        if (m_rows[stored].serial == 0)
            continue;
        moved[stored] = quint32(next);
        if (stored != next)
            m_rows[next] = std::move(m_rows[stored]);
        ++next;
    }
    m_rows.resize(next);
    for (quint32& stored : m_order)
        stored = moved[stored];
    m_gaps = 0;
}
