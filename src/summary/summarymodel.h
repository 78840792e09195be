// SummaryModel: the summary list's mails, kept compact, as a table for a view.
#pragma once

#include "summary/summaryrow.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <functional>
#include <vector>

// The mails of the summary list, in the order the list shows them, as a
// table a view can show: "No.", "From", "Subject", "Size" and, where the
// window watches more than one mailbox, "Mailbox". A row is a SummaryRow
// and nothing more: the cells' texts are made when a view asks for them, so
// the list costs the mails' own texts while no view shows it.
class SummaryModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int MailboxColumn = 4;

    explicit SummaryModel(QObject* parent = nullptr);

    // The captions of the five columns.
    void setHeaderTexts(const QStringList& texts) { m_headerTexts = texts; }
    // The name of a row's mailbox, for the "Mailbox" column.
    void setMailboxNames(std::function<QString(quint16)> names) { m_mailboxNames = std::move(names); }
    void setMailboxColumnShown(bool shown);
    bool mailboxColumnShown() const { return m_mailboxColumn; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const SummaryRow& at(int row) const { return m_rows[m_order[size_t(row)]]; }
    // The row that carries serial, or -1.
    int rowOf(quint64 serial) const;
    // The row's key for column; "Mailbox" only while its column shows.
    SummaryRowKey key(const SummaryRow& row, int column) const;

    // Puts the row at position with a serial of its own, which it returns.
    quint64 insertAt(int position, SummaryRow row);
    void renumber(int row, int number);
    // Removes every row for which gone says so.
    void removeWhere(const std::function<bool(const SummaryRow&)>& gone);
    // Shows the rows in a new order: row i is the one that was at order[i].
    // Views keep their current and selected rows.
    void reorder(const std::vector<int>& order);

private:
    QString cellText(const SummaryRow& row, int column) const;
    // Empties the stored row (its serial 0 marks the gap).
    void release(quint32 stored);
    // Closes the gaps once they are as many as the rows, in place.
    void compact();

    std::vector<SummaryRow> m_rows; // in the order they came, with gaps where rows went
    std::vector<quint32> m_order;   // shown row -> index in m_rows
    size_t m_gaps = 0;
    quint64 m_lastSerial = 0;
    QStringList m_headerTexts;
    std::function<QString(quint16)> m_mailboxNames;
    bool m_mailboxColumn = false;
};
