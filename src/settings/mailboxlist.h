// MailboxList: the user's mailboxes as the settings file keeps them, each one's password protected.
#pragma once

#include "platform/keyring.h"
#include "settings/savedmailbox.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class DataProtection;
class OAuthTokenStore;
class SettingsStore;

// The user's mailboxes. The first is the login window's: it is kept under
// the values the login has always written ("LastIP", "MailAccountName",
// "OAuthSignIn", and the password in "SavePass" and "Dimensions"), so that a
// settings file of one mailbox reads and is written as it always was. Each
// mailbox after it is a group of values named by its number, which no older
// reader knows and so keeps as it stands:
//     "Mailbox2Address"="pop.example.org"
//     "Mailbox2User"="jo"
//     "Mailbox2Enabled"="True"          missing: True
//     "Mailbox2SignIn"="True"           missing: False
//     "Mailbox2Name"="Work"             missing: no name
//     "Mailbox2Dimensions"="S1:..."     the password, protected as the first's
//     "Mailbox2OAuthRefreshToken"="S1K:..."  instead, with SignIn: the sign-in's
// A mailbox keeps the secret of the way it logs in and no other: the
// password, or the refresh token of its sign-in with the provider (missing
// when the provider gave no lasting one; one that cannot be read is told
// when the mailbox is checked).
// Numbers need not follow each other; the list is in their order, and a new
// mailbox takes the next number after every one the file holds. A group that
// cannot be used (no address, a value of the wrong form, a second entry for
// one mailbox) is told once at load, left out of the list and never written:
// its lines stay in the file as they are.
class MailboxList : public QObject
{
    Q_OBJECT
public:
    // At most this many mailboxes are watched; more in the file are kept
    // there and told.
    static constexpr int MaxMailboxes = 50;

    MailboxList(SettingsStore& store, DataProtection& protection, Keyring& keyring,
                QObject* parent = nullptr);

    // Reads the list from the store (then changed()); sentences for the
    // user about the groups that cannot be used.
    QStringList load();

    // Index 0 is the login window's mailbox (its fields empty before the
    // first login), then the others in the file's order. Never two with
    // the same key among the others. One of them has the first's key only
    // when the login window's mailbox became that one after it was added:
    // it is kept for the user to remove, and is the first's to watch.
    QList<SavedMailbox> entries() const;
    int count() const { return int(m_extras.size()) + 1; }
    SavedMailbox entry(int index) const;

    // The saved password of the mailbox at index: for the first the one
    // saved with "Save my password" (empty when none is saved). Empty with
    // *error for the user when it cannot be read (no key, a damaged value).
    QString password(int index, QString* error = nullptr) const;

    // Why entry may not take the place index (-1 for a new mailbox): a
    // field left empty, the list full, or the same mailbox as another
    // (the first included); a text for the user, or empty when it may.
    QString refusal(const SavedMailbox& entry, int index = -1) const;

    // Each change is one write of the file; false with *error for the user
    // when it was refused (refusal), the secret could not be protected or
    // the file not written: then nothing changed. Indexes from 1: the first
    // mailbox is the login window's own. The secret is the password, or for
    // a mailbox that signs in the refresh token (empty: none lasting).
    bool add(const SavedMailbox& entry, const QString& secret, QString* error = nullptr);
    // secret nothing: the saved one stays.
    bool change(int index, const SavedMailbox& entry, const std::optional<QString>& secret,
                QString* error = nullptr);
    bool setEnabled(int index, bool enabled, QString* error = nullptr);
    // Removes the mailbox with its saved password or sign-in.
    bool remove(int index, QString* error = nullptr);

    // The value name of the refresh token of the mailbox at index (empty
    // for none), and the token; empty with *error when it cannot be read.
    QString tokenValueName(int index) const;
    QString refreshToken(int index, QString* error = nullptr) const;
    // A store of the sign-in kept under valueName (never weaker than the
    // first mailbox's secrets); with no name, one that holds it in memory.
    std::unique_ptr<OAuthTokenStore> tokenStore(const QString& valueName) const;

    // What the key holders told since the last call (a new key made, a
    // keyring left locked), each a sentence.
    QStringList takeNotices();

    // A value's name in the file for the mailbox numbered number, for the
    // tests and the README: valueName(2, "Address") is "Mailbox2Address".
    static QString valueName(int number, const QString& field);

signals:
    // The list or a password changed: sent after the write, and after load.
    void changed();
    // A mailbox that signed in was removed, went back to its password or
    // signed in as another account, after the write; refreshToken is the
    // one it had (empty: none could be read), for the provider to take back.
    void signInDropped(const SavedMailbox& mailbox, const QString& refreshToken);

private:
    struct Extra
    {
        int number = 0;
        SavedMailbox entry;
    };

    SavedMailbox first() const;
    // Which mailbox of the list (from 1, or from 0 withFirst) other than
    // index has entry's key, as a text for the user; empty for none.
    QString sameAs(const SavedMailbox& entry, int index, bool withFirst) const;
    static constexpr int MaxNumber = 999999999; // nine digits in a value's name
    int nextNumber() const;
    bool isExtra(int index) const { return index >= 1 && index < count(); }
    Keyring::Holder weakestFor(int number, QLatin1StringView field) const;
    bool write(int number, const SavedMailbox& entry, const std::optional<QString>& secret, QString* error);

    SettingsStore& m_store;
    DataProtection& m_protection;
    Keyring& m_keyring;
    QList<Extra> m_extras;
    QSet<int> m_usedNumbers; // of every group in the file, usable or not
};
