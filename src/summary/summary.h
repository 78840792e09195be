// TSummary: the summary window, the list of announced mails, and its delete on the server.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <optional>

class IDialogs;
class ISummaryMailbox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class HotTracker;
struct DeleteOutcome;
struct Mail;
struct SummaryRow;

// The list of announced mails: number, sender, subject, size; sortable by
// any column; Delete removes the selected mail on the server.
class TSummary : public QDialog
{
    Q_OBJECT
public:
    explicit TSummary(IDialogs& dialogs, QWidget* parent = nullptr);
    ~TSummary() override;

    // The mailbox the rows are of, which deletes them on the server; none
    // until the start-up hands it.
    void setMailbox(ISummaryMailbox* mailbox) { m_mailbox = mailbox; }

    // Appends a row; the size is that of the mail the mailbox's client
    // listed last (its MsgSize) at this moment.
    void AddMail(const QString& number, const QString& from, const QString& subject, const QString& uidl = {},
                 const QByteArray& headerDigest = {});
    // Appends a row for a mail whose size was read earlier.
    void AddListedMail(const Mail& mail);
    // The server's ids of mails 1, 2, ... as a check read them: a row whose id
    // is not among them goes, and one whose mail moved takes its new number.
    // Rows without an id stay as they are.
    void FollowIds(const QStringList& ids);
    // Empties the list (the check does this when the mailbox shrank).
    void Clear();
    int RowCount() const;
    void DeleteSelected();

    // Handlers of the window.
    void OKClick();
    void ListView1ColumnClick(int column);
    // Negative when a goes before b, by SortColumn and SortDirection.
    int ListView1Compare(const QTreeWidgetItem* a, const QTreeWidgetItem* b) const;
    void ListView1KeyDown(int key);
    void FormResize();
    void FormActivate();

    // How long the pointer must rest on a row before the row is selected.
    void setHoverDelay(int milliseconds);
    // Comparisons made since the window was created; shows what adding a row costs.
    quint64 ComparisonCount() const { return m_comparisons; }

    int SortColumn = 0;
    int SortDirection = 0;

    QTreeWidget* ListView1 = nullptr;
    QWidget* Panel1 = nullptr;
    QPushButton* OK = nullptr;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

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
    void insertSorted(QTreeWidgetItem* item);
    void sortList();
    void layoutControls();
    void showSelection(bool shown);
    void removeRow(quint64 serial);
    // The row is copied, so that a delete does not depend on the row
    // surviving the waits of its POP3 exchange.
    void deleteMail(const SummaryRow& row);
    // What the user is told of a delete, and the row removed when it went.
    void tellDelete(const SummaryRow& row, const DeleteOutcome& outcome);

    IDialogs& m_dialogs;
    ISummaryMailbox* m_mailbox = nullptr;
    HotTracker* m_hotTracker = nullptr;
    std::optional<Order> m_knownOrder; // the order the rows are known to be in
    quint64 m_nextSerial = 0;
    mutable quint64 m_comparisons = 0;
};
