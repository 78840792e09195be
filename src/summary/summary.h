#pragma once

#include <QDialog>
#include <functional>

class IDialogs;
class QCheckBox;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TPop3Client;

// What the summary window needs of the main window, handed at creation.
struct TSummaryHost
{
    TPop3Client* pop = nullptr;                  // the main window's client
    QTimer* Timer1 = nullptr;                    // the check timer
    std::function<void()> GetAndDisplayMessages; // the main window's check
    std::function<bool()> CheckEnabled;          // the tray menu's Enabled is ticked
    QCheckBox* Sound = nullptr;                  // the settings window's options
    QCheckBox* PopUpChkBox = nullptr;
    QCheckBox* ask = nullptr;
};

// The list of announced mails: number, sender, subject, size; sortable by
// any column; Delete removes the selected mail on the server.
class TSummary : public QDialog
{
    Q_OBJECT
public:
    explicit TSummary(IDialogs& dialogs, QWidget* parent = nullptr);
    ~TSummary() override;

    void setHost(const TSummaryHost& host);

    // Appends a row; the size comes from the client's MsgSize at this moment.
    void AddMail(const QString& number, const QString& from, const QString& subject);
    // Empties the list (the check does this when the mailbox shrank).
    void Clear();
    int RowCount() const;
    void DeleteSelected();

    int SortColumn = 0;
    int SortDirection = 0;

    QTreeWidget* ListView1 = nullptr;
    QWidget* Panel1 = nullptr;
    QPushButton* OK = nullptr;

private:
    IDialogs& m_dialogs;
    TSummaryHost m_host;
};
