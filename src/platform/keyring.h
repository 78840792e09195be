#pragma once

#include <QList>
#include <QString>
#include <array>
#include <optional>

// Where this user's settings key (32 random bytes) is kept: in the desktop
// keyring through the Secret Service when one serves, otherwise in a key file
// readable by the owner only, by default $XDG_DATA_HOME/postlark/key (or
// ~/.local/share/postlark/key).
//
// The choice is deterministic: a key in the keyring wins; else an existing
// key file; else a new key goes to the keyring when it serves (reachable and
// unlocked), else to a new key file.
//
// The keyring is never asked to unlock anything, so no call opens a password
// prompt: items of a locked keyring are seen but not read, and a locked
// keyring takes no new item. No bus is ever started for it (the session bus
// must already be there), and the service and collection calls run with a
// D-Bus timeout of a few seconds. The calls still block the GUI thread while
// they last: call it only at start-up and when settings are saved, never
// while a server exchange waits.
class TKeyring
{
public:
    using Key = std::array<unsigned char, 32>;
    enum class Holder
    {
        SecretService,
        KeyFile
    };

    struct Found
    {
        Key key{};
        Holder holder = Holder::KeyFile;
    };

    // keyFilePath empty: the default key file of the user's data folder.
    explicit TKeyring(const QString& keyFilePath = {});
    ~TKeyring();

    TKeyring(const TKeyring&) = delete;
    TKeyring& operator=(const TKeyring&) = delete;

    static QString defaultKeyFilePath();
    QString keyFilePath() const { return m_keyFilePath; }

    // The key that new protected values use, created when there is none yet.
    // Nothing, with *error in words for the user, when no holder can give one.
    std::optional<Found> obtainKey(QString* error);

    // Every key this user has, preferred first, for reading values that an
    // older choice of holder may have protected. Creates nothing.
    QList<Found> existingKeys(QString* error);

private:
    // Blocked: a key is there but cannot be read (a locked keyring item, a
    // damaged key file); NoHolder: the holder itself cannot be reached.
    enum class Lookup
    {
        Found,
        Absent,
        Blocked,
        NoHolder
    };
    Lookup lookUpSecretService(Key& key, QString* error);
    bool storeInSecretService(const Key& key, QString* error);
    Lookup readKeyFile(Key& key, QString* error);
    bool createKeyFile(Key& key, QString* error);

    QString m_keyFilePath;
    std::optional<Found> m_cached; // the key obtainKey gave, for the rest of the run
};
