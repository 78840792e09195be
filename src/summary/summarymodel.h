// SummaryModel: the summary list's mails, kept compact, as a table for a view.
#pragma once

#include "summary/summaryrow.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>
#include <functional>
#include <vector>

// The mails of the summary list, in the order the list shows them, as a
// table a view can show: "No.", "From", "Subject", "Size" and, where the
// window watches more than one mailbox, "Mailbox". It keeps of each mail
// only what no cell can work out again, and keeps it whether a view shows
// it or not: the number, id, size and mailbox in a small record, the id as
// the watch's own shared text, the header digest, sender and subject (in
// UTF-8) in one block of memory for all mails. The cells' texts are made
// when a view asks for them.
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

    quint64 serialAt(int row) const { return stored(row).serial; }
    quint16 mailboxAt(int row) const { return stored(row).mailbox; }
    const QString& uidlAt(int row) const { return stored(row).uidl; }
    int numberAt(int row) const { return stored(row).number; }
    bool hasOwnCaption(int row) const { return stored(row).ownCaption; }
    // The row that carries serial, or -1.
    int rowOf(quint64 serial) const;
    // The row, copied for a delete.
    ListedMail listed(int row) const;
    // The row's key for column; "Mailbox" only while its column shows.
    SummaryRowKey key(int row, int column) const;
    // The key a mail would have there, with its caption, of the mailbox.
    SummaryRowKey keyOf(const Mail& mail, const QString& caption, quint16 mailbox, int column) const;

    // Puts the mail at position, with a serial of its own, which it returns.
    // Its header lines are not kept; a caption that is not the mail's number
    // as decimal text is kept beside it.
    quint64 insertAt(int position, const Mail& mail, quint16 mailbox, const QString& caption);
    void renumber(int row, int number);
    // Removes every row for which gone (given the row) says so.
    void removeWhere(const std::function<bool(int row)>& gone);
    // Shows the rows in a new order: row i is the one that was at order[i].
    // Views keep their current and selected rows.
    void reorder(const std::vector<int>& order);

private:
    struct Stored
    {
        quint64 serial = 0; // 0: a gap, where a row went
        qint64 octets = 0;
        QString uidl;
        qsizetype texts = 0; // where its digest, sender and subject begin in m_texts
        quint32 fromBytes = 0;
        quint32 subjectBytes = 0;
        int number = 0;
        quint32 digestBytes = 0;
        quint16 mailbox = 0;
        bool ownCaption = false;
    };

    const Stored& stored(int row) const { return m_rows[m_order[size_t(row)]]; }
    QString from(const Stored& row) const;
    QString subject(const Stored& row) const;
    QString numberText(const Stored& row) const;
    QString cellText(const Stored& row, int column) const;
    QString mailboxName(quint16 mailbox) const;
    // Empties the stored row, which leaves a gap.
    void release(quint32 stored);
    // Closes the gaps, of rows and of their texts, once they are as large as
    // what is kept.
    void compact();

    std::vector<Stored> m_rows;   // in the order they came, with gaps where rows went
    std::vector<quint32> m_order; // shown row -> index in m_rows
    std::vector<char> m_texts;    // the rows' digests and texts, one after the other
    size_t m_rowGaps = 0;
    size_t m_textGaps = 0;              // bytes of m_texts no row uses
    QHash<quint64, QString> m_captions; // by serial: the captions of their own (rare)
    quint64 m_lastSerial = 0;
    QStringList m_headerTexts;
    std::function<QString(quint16)> m_mailboxNames;
    bool m_mailboxColumn = false;
};
