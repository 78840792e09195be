// MailboxesPage: the settings window's list of mailboxes, with Add, Change, Switch off and Remove.
#pragma once

#include <QWidget>

class IDialogs;
class IMailboxProbe;
class IServerFinder;
class MailboxList;
class QPushButton;
class QTreeWidget;

// The list of the user's mailboxes: server, user, password or sign-in, on or
// off. The first row is the login window's mailbox, changed there only. Add
// and Change open a MailboxWindow; Switch off (on) and Remove act on the
// selected row at once. Every change is saved as it is made (the settings
// window has no Cancel), and the list tells the program through its
// changed() signal.
class MailboxesPage : public QWidget
{
    Q_OBJECT
public:
    MailboxesPage(IDialogs& dialogs, QWidget* parent = nullptr);

    // The list, the login and the server lookup the page works on; before,
    // it offers nothing.
    void attach(MailboxList& list, IMailboxProbe& probe, IServerFinder& finder);

    QTreeWidget* MailboxTree = nullptr;
    QPushButton* AddBtn = nullptr;
    QPushButton* ChangeBtn = nullptr;
    QPushButton* SwitchBtn = nullptr;
    QPushButton* RemoveBtn = nullptr;

    // The row selected, as an index of MailboxList::entries(); -1: none.
    int selectedIndex() const;
    void selectIndex(int index);

public slots:
    void addClick();
    void changeClick();
    void switchClick();
    void removeClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void updateButtons();
    void openWindow(int index);
    void tellFailure(const QString& error);

    IDialogs& m_dialogs;
    MailboxList* m_list = nullptr;
    IMailboxProbe* m_probe = nullptr;
    IServerFinder* m_finder = nullptr;
};
