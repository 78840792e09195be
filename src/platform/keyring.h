// Keyring: where the user's settings key is kept: the desktop keyring, else a key file.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

// Where this user's settings key (32 random bytes) is kept: in the desktop
// keyring through the Secret Service when one serves, otherwise in a key file
// readable by the owner only, by default $XDG_DATA_HOME/postlark/key (or
// ~/.local/share/postlark/key).
//
// The choice is deterministic: a key in the keyring wins; else an existing
// key file; else a new key goes to the keyring when it serves, else to a new
// key file. A key file is thus made only where no keyring serves at all.
//
// A locked keyring is not an absent one: when our item or the default
// collection is locked, the Secret Service is asked to unlock it, which
// shows the desktop's own unlock prompt. When the user declines, nothing is
// read or made: no key file takes the place of the keyring.
//
// No bus is ever started for the keyring (the session bus must already be
// there), and the service and collection calls run with a D-Bus timeout of a
// few seconds; an unlock prompt waits for the user. The calls block the GUI
// thread while they last: call them only at start-up and when settings are
// saved, never while a server exchange waits.
//
// The key file is opened without following a link and used only when it is
// a plain file of this user that no one else may change; one that others
// could read is made the owner's alone, and notices() says so.
class Keyring
{
public:
    using Key = std::array<unsigned char, 32>;
    // From the safest holder to the weakest.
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
    explicit Keyring(const QString& keyFilePath = {});
    ~Keyring();

    Keyring(const Keyring&) = delete;
    Keyring& operator=(const Keyring&) = delete;

    static QString defaultKeyFilePath();
    QString keyFilePath() const { return m_keyFilePath; }

    // The key that new protected values use, created when there is none yet.
    // Nothing, with *error in words for the user, when no holder can give one.
    // weakest is the weakest holder the key may come from: with
    // SecretService, a key file is neither used nor made, and a keyring that
    // cannot be reached is an error (keyringUnreachable() says why).
    std::optional<Found> obtainKey(QString* error, Holder weakest = Holder::KeyFile);

    // Every key this user has, preferred first, for reading values that an
    // older choice of holder may have protected. Creates nothing.
    QList<Found> existingKeys(QString* error);

    // What the user should know of the key holders since the last call, each
    // a sentence; emptied by the call.
    QStringList takeNotices();

    // Why the desktop keyring could not be reached at the last look (no
    // session bus, no Secret Service); empty when it could, or when it is
    // locked or refused: those are no absent keyring.
    QString keyringUnreachable() const { return m_unreachable; }

private:
    // Locked: the keyring is locked, so a key may be there unseen; Blocked:
    // a key is there but cannot be used (damaged, or a key file that is not
    // safe); NoHolder: the holder itself cannot be reached.
    enum class Lookup
    {
        Found,
        Absent,
        Locked,
        Blocked,
        NoHolder
    };
    Lookup lookUpSecretService(Key& key, QString* error);
    // Looks up, and when the keyring is locked asks for it to be unlocked
    // and looks again.
    Lookup lookUpUnlocking(Key& key, QString* error);
    bool unlockSecretService(QString* error);
    Lookup storeInSecretService(const Key& key, QString* error);
    Lookup readKeyFile(Key& key, QString* error);
    bool createKeyFile(Key& key, QString* error);

    // Notes in m_unreachable whether the keyring could be reached.
    Lookup noteReach(Lookup lookup, const QString& error);

    QString m_keyFilePath;
    QStringList m_notices;
    QString m_unreachable;
    std::optional<Found> m_cached; // the key obtainKey gave, for the rest of the run
};
