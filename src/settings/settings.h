// Settings: the steps that move the settings between the settings file, the login window and the options.
#pragma once

#include <QString>
#include <memory>

class IDialogs;
class MailboxList;
class OAuthTokenStore;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QTimer;
class QWidget;
class ServerTrust;
class UserOptions;

// The login window's controls that the store loads and saves.
struct LoginFields
{
    QLineEdit* userid = nullptr;
    QLineEdit* password = nullptr;
    QComboBox* Addressc = nullptr;
    QWidget* CoverPnl = nullptr;
    QCheckBox* signInWithProvider = nullptr; // none: the login window has no such choice
};

// The per-user settings and the steps that move them between the store, the
// login window's controls and the user's options (UserOptions, which the
// settings window shows); this class keeps
// the open store with the key that protects the password and the trusted
// certificates, the address count, and the password of the last login.
class Settings
{
public:
    // filePath empty: the user's configuration directory.
    Settings(IDialogs& dialogs, const QString& filePath = {});
    ~Settings();

    void Open();
    bool SettingsExist() const;
    int AddressCount() const;
    // Whether Load found a saved password in force that it could not read
    // (no key, the keyring left locked, a damaged value): then no login may
    // start by itself, as it would send the empty password.
    bool SavedPasswordUnreadable() const;

    void Load(const LoginFields& login, UserOptions& options, QTimer& checkTimer);
    // Also remembers the password of this login for SaveFromSettingsWindow.
    void SaveAtLogin(const LoginFields& login, const UserOptions& options);
    // Saves the password the user last logged in with (the field's text
    // before any login), never a field that a failed check emptied.
    void SaveFromSettingsWindow(const LoginFields& login, UserOptions& options);
    // The certificates trusted per address and the clear-text notices given.
    ServerTrust& serverTrust();
    // The refresh token of a sign-in with the provider, kept as the password is.
    OAuthTokenStore& oauthTokens();
    // The user's mailboxes, the login window's first; read by Load, which
    // tells the groups that cannot be used. Its changed() follows every change.
    MailboxList& mailboxList();
    // The password of the mailbox at index in MailboxList::entries(): for
    // the first the one of the last login, else the saved one; empty with
    // *error set when it cannot be read.
    QString mailboxPassword(int index, QString* error = nullptr) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
