// TSummary: the summary window, the list of announced mails, and its delete on the server.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class IDialogs;
class QCheckBox;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class HotTracker;
class MailboxExchange;
class TPop3Client;
struct Mail;
struct SummaryRow;

// What the summary window needs of the main window, handed at creation.
struct SummaryHost
{
    TPop3Client* pop = nullptr;                  // the main window's client
    QTimer* Timer1 = nullptr;                    // the check timer
    std::function<void()> GetAndDisplayMessages; // the main window's check
    std::function<bool()> CheckEnabled;          // the tray menu's Enabled is ticked
    QCheckBox* Sound = nullptr;                  // the settings window's options
    QCheckBox* PopUpChkBox = nullptr;
    QCheckBox* ask = nullptr;
    // The main window's one exchange at a time: a delete holds it, so that no
    // check of the main window's own runs between its steps, and refuses to
    // begin while a check talks to the server. Without one, the window
    // guards only its own deletes.
    MailboxExchange* exchange = nullptr;
    // Forgets which mails were announced, so that the next check lists them all again.
    std::function<void()> ForgetAnnounced;
    // Hands the client what its next login needs beyond the password (a new
    // access token when the main window signs in with the provider); false,
    // with *failure for the user, when it cannot.
    std::function<bool(QString* failure)> PrepareLogin;
};

// The list of announced mails: number, sender, subject, size; sortable by
// any column; Delete removes the selected mail on the server.
class TSummary : public QDialog
{
    Q_OBJECT
public:
    explicit TSummary(IDialogs& dialogs, QWidget* parent = nullptr);
    ~TSummary() override;

    void setHost(const SummaryHost& host);

    // Appends a row; the size comes from the client's MsgSize at this moment.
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
    // The row's mail is copied, so that a delete does not depend on the row
    // surviving the waits of its POP3 exchange.
    void deleteMail(const SummaryRow& mail);
    MailboxExchange& exchange() const;
    // The main window's check, run with the sound, the pop-ups and the
    // question off in the session the delete left open: its QUIT commits
    // the delete (or this one's, when the check did not end the session).
    void commitDeleteWithRecheck();

    IDialogs& m_dialogs;
    SummaryHost m_host;
    HotTracker* m_hotTracker = nullptr;
    std::optional<Order> m_knownOrder; // the order the rows are known to be in
    quint64 m_nextSerial = 0;
    mutable quint64 m_comparisons = 0;
    // The guard of a window handed none: it has no main window to share with.
    std::unique_ptr<MailboxExchange> m_ownExchange;
};
