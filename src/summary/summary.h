// TSummary: the summary window, the list of announced mails, and its delete on the server.
#pragma once

#include "summary/summarymodel.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class IDialogs;
class ISummaryMailbox;
class QPushButton;
class QTreeView;
class QWidget;
struct DeleteOutcome;
struct Mail;

// The list of announced mails: number, sender, subject, size and, with more
// than one mailbox, the mailbox; sortable by any column; Delete removes the
// selected mail on its mailbox's server. The mails live in a compact model
// for the life of the window; the list that shows them is built each time
// the window opens and dropped when it closes.
class TSummary : public QDialog
{
    Q_OBJECT
public:
    explicit TSummary(IDialogs& dialogs, QWidget* parent = nullptr);
    ~TSummary() override;

    // The (first) mailbox the rows are of, which deletes them on its server;
    // none until the start-up hands it.
    void setMailbox(ISummaryMailbox* mailbox);
    // One more mailbox (the first, when none is set). With more than one the
    // list has a "Mailbox" column that names each row's mailbox.
    void addMailbox(ISummaryMailbox* mailbox);
    // The mailbox is no longer watched: its rows go.
    void removeMailbox(ISummaryMailbox* mailbox);

    // Appends a row of the first mailbox; the size is that of the mail its
    // client listed last (its MsgSize) at this moment.
    void AddMail(const QString& number, const QString& from, const QString& subject, const QString& uidl = {},
                 const QByteArray& headerDigest = {});
    // Appends a row for a mail whose size was read earlier, of the mailbox
    // given (none: the first one; one not added yet is added).
    void AddListedMail(const Mail& mail, ISummaryMailbox* mailbox = nullptr);
    // The server's ids of the mailbox's mails 1, 2, ... as a check read them:
    // a row whose id is not among them goes, and one whose mail moved takes
    // its new number. Rows without an id stay as they are.
    void FollowIds(const QStringList& ids, ISummaryMailbox* mailbox = nullptr);
    // Empties the mailbox's rows (the check does this when the mailbox shrank).
    void Clear(ISummaryMailbox* mailbox = nullptr);
    int RowCount() const;
    void DeleteSelected();

    // The mails as the list shows them (or would, while closed).
    const QAbstractItemModel& mails() const { return m_model; }
    // The text of a cell as the list shows it (or would, while closed).
    QString cellText(int row, int column) const;
    int columnCount() const { return m_model.columnCount(); }
    // Selects a row, shown or not; -1 selects none. A selection outlives
    // the list's closing, as long as its row stays.
    void selectRow(int row);
    // The selected row, or -1.
    int selectedRow() const;

    // Handlers of the window.
    void OKClick();
    void ListView1ColumnClick(int column);
    // Negative when row a goes before row b, by SortColumn and SortDirection.
    int ListView1Compare(int a, int b) const;
    void ListView1KeyDown(int key);
    void FormResize();
    void FormActivate();

    // How long the pointer must rest on a row before the row is selected.
    void setHoverDelay(int milliseconds);
    // Comparisons made since the window was created; shows what adding a row costs.
    quint64 ComparisonCount() const { return m_comparisons; }

    int SortColumn = 0;
    int SortDirection = 0;

    // The list, while the window is shown; nullptr while it is closed.
    QTreeView* ListView1 = nullptr;
    QWidget* Panel1 = nullptr;
    QPushButton* OK = nullptr;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // A sort order; nothing when all rows compare equal.
    struct Order
    {
        int column;
        int sign;
        bool operator==(const Order&) const = default;
    };

    std::optional<Order> currentOrder() const;
    bool listIsInCurrentOrder() const;
    // -1, 0 or 1 as the order shown puts a before b (ListView1Compare on keys).
    int compareByDirection(const SummaryRowKey& a, const SummaryRowKey& b) const;
    void insertSorted(const Mail& mail, quint16 mailbox, const QString& caption);
    void sortList();
    void layoutControls();
    void showSelection(bool shown);

    // The list over the model, as the window opens; dropped as it closes.
    void buildList();
    void dropList();
    // The widths the columns take when the list is built.
    void resetColumnWidths();
    // Where the list's selection is kept while no list shows it.
    void keepSelection();
    void restoreSelection();

    // The mailbox's place among the window's mailboxes; none (nullptr) is
    // the first, and one not known yet is added.
    quint16 slotOf(ISummaryMailbox* mailbox);
    ISummaryMailbox* mailboxAt(quint16 slot) const;
    int mailboxCount() const;
    QString mailboxName(quint16 slot) const;
    void mailboxesChanged();
    void holdChecks();
    void resumeChecks();
    bool deleteUnderWay() const;

    void deleteMail(const ListedMail& row);
    // What the user is told of a delete, and the row removed when it went.
    void tellDelete(const ListedMail& row, const DeleteOutcome& outcome);

    IDialogs& m_dialogs;
    SummaryModel m_model;
    std::vector<ISummaryMailbox*> m_mailboxes{nullptr}; // slot 0 is the first mailbox
    std::optional<Order> m_knownOrder;                  // the order the rows are known to be in
    std::optional<quint64> m_selectedSerial;            // the selection while no list shows it
    int m_scrolledTo = 0;                               // the list's scroll position while closed
    bool m_listHadFocus = true;                         // when it was closed
    std::vector<int> m_columnWidths;
    int m_hoverDelay = 500;
    mutable quint64 m_comparisons = 0;
};
