// MailboxWindow: the small window that adds a mailbox to the list or changes one.
#pragma once

#include "settings/mailboxprobe.h"
#include "settings/savedmailbox.h"

#include <QDialog>
#include <memory>

class IDialogs;
class IMailboxProbe;
class IServerFinder;
class MailboxList;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class ServerAddressLookup;
class TWait;

// Adds a mailbox to the list, or changes the one at index: the login
// window's fields and a name of the user's choice. With the server address
// left empty and a mail address as the user id, OK first looks the server
// up as the login window does (each step on the cover, Cancel stops it,
// nothing found is told and changes no field). OK logs in once (the probe
// tells each failure, as the login window does; with "Sign in with the
// provider" ticked, after the sign-in in the browser, whose wait Cancel
// ends) and saves only a mailbox that took its password or sign-in; a
// refused entry (the same mailbox twice, a field left empty) is told before
// anything goes out.
class MailboxWindow : public QDialog
{
    Q_OBJECT
public:
    // index -1: a new mailbox.
    MailboxWindow(MailboxList& list, IMailboxProbe& probe, IServerFinder& finder, IDialogs& dialogs,
                  int index, QWidget* parent = nullptr);
    ~MailboxWindow() override;

    QLineEdit* Address = nullptr;
    QLineEdit* UserId = nullptr;
    QLineEdit* Password = nullptr; // changing: empty keeps the saved password
    QLineEdit* MailboxName = nullptr;
    QCheckBox* SignInBox = nullptr; // the login takes the provider's token, not the password
    QLabel* Cover =
        nullptr; // the lookup's steps, then "Connecting to mail server..." while the probe logs in
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

public slots:
    void okClick();
    void reject() override;

private:
    SavedMailbox typed() const;
    void focusField(QWidget* field);
    // Back to the fields after the lookup or the login.
    void ready();
    // The probe's login, with the password or the sign-in.
    MailboxProbeResult probe(const SavedMailbox& mailbox, const QString& password, bool addressFound);
    void focusAfter(const MailboxProbeResult& result);

    MailboxList& m_list;
    IMailboxProbe& m_probe;
    IDialogs& m_dialogs;
    int m_index;
    TWait* m_wait = nullptr; // the lookup's, which lets only Cancel through
    std::unique_ptr<ServerAddressLookup> m_lookup;
    bool m_busy = false; // looking the server up or logging in
};
