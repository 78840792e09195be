// MailboxWindow: the small window that adds a mailbox to the list or changes one.
#pragma once

#include "settings/savedmailbox.h"

#include <QDialog>

class IDialogs;
class IMailboxProbe;
class MailboxList;
class QLabel;
class QLineEdit;
class QPushButton;

// Adds a mailbox to the list, or changes the one at index: the login
// window's fields and a name of the user's choice. OK logs in once (the
// probe tells each failure, as the login window does) and saves only a
// mailbox that took its password; a refused entry (the same mailbox twice,
// a field left empty) is told before anything goes out.
class MailboxWindow : public QDialog
{
    Q_OBJECT
public:
    // index -1: a new mailbox.
    MailboxWindow(MailboxList& list, IMailboxProbe& probe, IDialogs& dialogs, int index,
                  QWidget* parent = nullptr);

    QLineEdit* Address = nullptr;
    QLineEdit* UserId = nullptr;
    QLineEdit* Password = nullptr; // changing: empty keeps the saved password
    QLineEdit* MailboxName = nullptr;
    QLabel* Cover = nullptr; // "Connecting to mail server..." while the probe logs in
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

public slots:
    void okClick();
    void reject() override;

private:
    SavedMailbox typed() const;
    void focusField(QWidget* field);

    MailboxList& m_list;
    IMailboxProbe& m_probe;
    IDialogs& m_dialogs;
    int m_index;
    bool m_probing = false;
};
