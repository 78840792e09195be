/*
 * Holds the listed mails compactly and presents them to Qt's views as a flat, read-only table. A
 * row number leads through m_order to a record in m_rows, whose offset and lengths lead to its
 * UTF-8 texts in the shared buffer m_texts; captions that differ from the mail's number sit apart
 * in m_captions, by serial. Sorting therefore permutes m_order alone, and a removal leaves gaps in
 * records and texts that compact() closes later. The caller chooses positions and order, with
 * key() for rows in the list and keyOf() for a mail not yet added.
 */
#include "summary/summarymodel.h"

#include "pop3/headertext.h"
#include "summary/summarykeys.h"

#include <QLocale>
#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace {
constexpr int ShortColumnCount = 4;
// More runs of rows going at once than this, and the views are told to
// start afresh rather than run by run.
constexpr int MaxRemovalRuns = 32;

// A caption's key: a decimal caption's is its number times 100, exactly (an
// int times 100 stays far inside the key's 40 bits). The user's decimal
// separator: QLocale() follows QLocale::setDefault(), which is the system's
// locale unless the program changes it.
long double captionKey(int number, bool ownCaption, const QString& caption)
{
    // With a point as the decimal separator, number 12 gives 1200 and an own caption of 3.5 gives
    // 350; an own caption that is no number gives 0.
    return ownCaption ? NumericSortKey(caption, QLocale()) : static_cast<long double>(number) * 100;
}
} // namespace

SummaryModel::SummaryModel(QObject* parent) : QAbstractTableModel(parent) {}

void SummaryModel::setMailboxColumnShown(bool shown)
{
    if (shown == m_mailboxColumn)
        return;
    if (shown) {
        // The flag changes between the begin and end calls because columnCount() depends on it:
        // views must find the old count before and the new one after.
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
    return cellText(stored(index.row()), index.column());
}

QVariant SummaryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // A column beyond the end of m_headerTexts gets an empty value instead of an out-of-range
    // read.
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
    // A linear search, as serials follow no order once the list is sorted. Released records are
    // not met, since m_order no longer refers to them.
    for (size_t i = 0; i < m_order.size(); ++i) {
        if (m_rows[m_order[i]].serial == serial)
            return int(i);
    }
    return -1;
}

QString SummaryModel::from(const Stored& row) const
{
    // A record's texts lie end to end as digest, sender, subject. With texts 100, digestBytes 16
    // and fromBytes 20, the sender starts at 116 and the subject at 136.
    return QString::fromUtf8(m_texts.data() + row.texts + row.digestBytes, row.fromBytes);
}

QString SummaryModel::subject(const Stored& row) const
{
    return QString::fromUtf8(m_texts.data() + row.texts + row.digestBytes + row.fromBytes, row.subjectBytes);
}

QString SummaryModel::numberText(const Stored& row) const
{
    return row.ownCaption ? m_captions.value(row.serial) : QString::number(row.number);
}

QString SummaryModel::mailboxName(quint16 mailbox) const
{
    // While the column is hidden the name is empty, so keys of that column all compare equal.
    return m_mailboxColumn && m_mailboxNames ? m_mailboxNames(mailbox) : QString();
}

// The result owns copies of its texts, so it stays valid when the buffer is compacted or the row
// goes; its serial finds the row again through rowOf(). The row must exist.
ListedMail SummaryModel::listed(int row) const
{
    const Stored& shown = stored(row);
    ListedMail listed;
    listed.mail.number = shown.number;
    listed.mail.uidl = shown.uidl;
    listed.mail.octets = shown.octets;
    listed.mail.headerDigest = QByteArray(m_texts.data() + shown.texts, shown.digestBytes);
    listed.mail.from = from(shown);
    listed.mail.subject = subject(shown);
    listed.number = numberText(shown);
    listed.serial = shown.serial;
    listed.mailbox = shown.mailbox;
    return listed;
}

// Must build the same key as keyOf() does for the same mail, or a new mail would be placed by
// another rule than the rows around it. Text keys are taken before VisibleText, unlike the cells.
SummaryRowKey SummaryModel::key(int row, int column) const
{
    const Stored& shown = stored(row);
    SummaryRowKey key;
    switch (column) {
    case 0:
        key.number = captionKey(shown.number, shown.ownCaption, m_captions.value(shown.serial));
        break;
    case 1:
        key.text = from(shown);
        break;
    case 2:
        key.text = subject(shown);
        break;
    case 3:
        // The size cell's number times 100: its hundredths of a Kb.
        key.number = static_cast<long double>(SizeHundredths(shown.octets));
        break;
    case MailboxColumn:
        key.text = mailboxName(shown.mailbox);
        break;
    default:
        break;
    }
    return key;
}

SummaryRowKey SummaryModel::keyOf(const Mail& mail, const QString& caption, quint16 mailbox, int column) const
{
    SummaryRowKey key;
    switch (column) {
    case 0:
        // Decides on an own caption by the same test as insertAt(), so the key does not change
        // once the mail is stored.
        key.number = captionKey(mail.number, caption != QString::number(mail.number), caption);
        break;
    case 1:
        key.text = mail.from;
        break;
    case 2:
        key.text = mail.subject;
        break;
    case 3:
        key.number = static_cast<long double>(SizeHundredths(mail.octets));
        break;
    case MailboxColumn:
        key.text = mailboxName(mailbox);
        break;
    default:
        break;
    }
    return key;
}

quint64 SummaryModel::insertAt(int position, const Mail& mail, quint16 mailbox, const QString& caption)
{
    // An out-of-range position becomes the nearest end: with 3 rows, -1 means 0 and 9 means 3.
    position = std::clamp(position, 0, rowCount());
    Stored row;
    // Identifies the mail through sorting and compaction, when row numbers and record indexes
    // change. Serial 0 must stay unused here, as compact() takes it for a released record.
    row.serial = ++m_lastSerial;
    row.octets = mail.octets;
    row.uidl = mail.uidl;
    row.number = mail.number;
    row.mailbox = mailbox;
    row.ownCaption = caption != QString::number(mail.number);
    if (row.ownCaption)
        m_captions.insert(row.serial, caption);
    // Texts that could not be told apart from each other's ends are cut
    // short: never at 4 GiB for one header.
    const QByteArray from = mail.from.toUtf8();
    const QByteArray subject = mail.subject.toUtf8();
    const QByteArray& digest = mail.headerDigest;
    // Taken before the three appends, so it is the offset where the digest will begin.
    row.texts = qsizetype(m_texts.size());
    row.digestBytes = quint32(std::min<qsizetype>(digest.size(), std::numeric_limits<quint32>::max()));
    row.fromBytes = quint32(std::min<qsizetype>(from.size(), std::numeric_limits<quint32>::max()));
    row.subjectBytes = quint32(std::min<qsizetype>(subject.size(), std::numeric_limits<quint32>::max()));
    m_texts.insert(m_texts.end(), digest.constData(), digest.constData() + row.digestBytes);
    m_texts.insert(m_texts.end(), from.constData(), from.constData() + row.fromBytes);
    m_texts.insert(m_texts.end(), subject.constData(), subject.constData() + row.subjectBytes);

    beginInsertRows({}, position, position);
    m_rows.push_back(std::move(row));
    // The record goes to the end of m_rows and just its index into the middle of m_order: with
    // records 0, 1, 2 listed in turn, an insert at 1 gives 0, 3, 1, 2.
    m_order.insert(m_order.begin() + position, quint32(m_rows.size() - 1));
    endInsertRows();
    return m_lastSerial;
}

// The row keeps its place, so a list sorted by number may need sorting again afterwards. An own
// caption is dropped and the cell shows the plain number.
void SummaryModel::renumber(int row, int number)
{
    Stored& renumbered = m_rows[m_order[size_t(row)]];
    renumbered.number = number;
    if (renumbered.ownCaption)
        m_captions.remove(renumbered.serial);
    renumbered.ownCaption = false;
    const QModelIndex cell = index(row, 0);
    emit dataChanged(cell, cell, {Qt::DisplayRole});
}

void SummaryModel::removeWhere(const std::function<bool(int row)>& gone)
{
    // The runs of rows that go, as the list shows them: [first, last].
    std::vector<std::pair<int, int>> runs;
    // The predicate is asked about all rows before anything is removed, so it can rely on
    // unchanged row numbers. Rows 2, 3, 4 and 7 make the runs [2, 4] and [7, 7].
    for (int row = 0; row < rowCount(); ++row) {
        if (!gone(row))
            continue;
        if (!runs.empty() && runs.back().second == row - 1)
            runs.back().second = row;
        else
            runs.emplace_back(row, row);
    }
    if (runs.empty())
        return;
    // Counts runs, not rows: a thousand adjacent rows are one run, while 33 scattered ones cause a
    // reset, which invalidates persistent indexes and so a view's selection.
    if (runs.size() > size_t(MaxRemovalRuns)) {
        beginResetModel();
        std::vector<quint32> kept;
        kept.reserve(m_order.size());
        size_t run = 0;
        for (int row = 0; row < rowCount(); ++row) {
            while (run < runs.size() && runs[run].second < row)
                ++run;
            // The loop above has passed the runs that end before this row, so comparing with the
            // run's start is enough.
            if (run < runs.size() && runs[run].first <= row)
                release(m_order[size_t(row)]);
            else
                kept.push_back(m_order[size_t(row)]);
        }
        m_order = std::move(kept);
        compact();
        endResetModel();
        return;
    }
    // From the bottom up, so that the runs above keep their rows' numbers.
    for (auto run = runs.crbegin(); run != runs.crend(); ++run) {
        beginRemoveRows({}, run->first, run->second);
        // The records are released before the erase, which would lose their indexes.
        for (int row = run->first; row <= run->second; ++row)
            release(m_order[size_t(row)]);
        m_order.erase(m_order.begin() + run->first, m_order.begin() + run->second + 1);
        endRemoveRows();
    }
    // Changes record indexes but no row numbers, so the views need no signal for it.
    compact();
}

// order[i] is the present row that moves to row i, and order must name each row exactly once. For
// 2, 0, 1 the inverse newRowOf is 1, 2, 0: old row 0 is now row 1.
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
    // Read after layoutAboutToBeChanged, because selection models may create persistent indexes in
    // answer to that signal. Mapping them below keeps a selection on its mail, not on its row
    // number.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before)
        after.append(index(newRowOf[size_t(old.row())], old.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

QString SummaryModel::cellText(const Stored& row, int column) const
{
    switch (column) {
    case 0:
        return VisibleText(numberText(row));
    case 1:
        return VisibleText(from(row));
    case 2:
        return VisibleText(subject(row));
    case 3:
        return SizeText(row.octets, QLocale());
    case MailboxColumn:
        return VisibleText(mailboxName(row.mailbox));
    default:
        return {};
    }
}

// Empties the record but leaves its slot and text bytes in place, so other indexes and offsets
// stay valid until compact(). The caller must take the index out of m_order.
void SummaryModel::release(quint32 stored)
{
    Stored& row = m_rows[stored];
    // Must precede the reset of the record, which wipes the serial the caption is filed under.
    if (row.ownCaption)
        m_captions.remove(row.serial);
    m_textGaps += size_t(row.digestBytes) + row.fromBytes + row.subjectBytes;
    row = Stored();
    ++m_rowGaps;
}

// Closes the gaps when either the released records or the released text bytes are at least as many
// as those kept: with 100 rows listed, 99 released records alone do not trigger it, 100 do.
void SummaryModel::compact()
{
    if (m_order.empty()) {
        // Gives the memory back.
        m_rows = {};
        m_texts = {};
        m_captions.clear();
        m_rowGaps = 0;
        m_textGaps = 0;
        return;
    }
    // Amortised: gaps are closed once they are as large as what is kept.
    if (m_rowGaps < m_order.size() && m_textGaps < m_texts.size() - m_textGaps)
        return;
    // Maps old record indexes to new ones. If record 1 of 0, 1, 2 was released, moved[2] is 1; the
    // entry of a released record is never read.
    std::vector<quint32> moved(m_rows.size());
    std::vector<char> texts;
    texts.reserve(m_texts.size() - m_textGaps);
    size_t next = 0;
    for (size_t from = 0; from < m_rows.size(); ++from) {
        Stored& row = m_rows[from];
        if (row.serial == 0)
            continue;
        const qsizetype bytes = qsizetype(row.digestBytes) + row.fromBytes + row.subjectBytes;
        const qsizetype at = qsizetype(texts.size());
        texts.insert(texts.end(), m_texts.begin() + row.texts, m_texts.begin() + row.texts + bytes);
        row.texts = at;
        moved[from] = quint32(next);
        // next never exceeds from, so a move overwrites no record still to be read; the test
        // avoids moving a record onto itself.
        if (from != next)
            m_rows[next] = std::move(row);
        ++next;
    }
    m_rows.resize(next);
    m_texts = std::move(texts);
    // Until this is done m_order still holds old indexes, so no row may be read between the moves
    // and here.
    for (quint32& stored : m_order)
        stored = moved[stored];
    m_rowGaps = 0;
    m_textGaps = 0;
}
