// OAuthTokenStore: a sign-in's refresh token, kept protected in the settings store.
#pragma once

#include <QString>
#include <QStringList>

class DataProtection;
class SettingsStore;

// Keeps the refresh token of a sign-in as the saved password is kept: in its
// protected form (sealed under the user's key from the keyring) in the
// settings store, never in the clear. The access token lives in memory only;
// after a restart the refresh token gets a new one without the browser.
//
// A store with no value name holds the token in memory only: a sign-in made
// for a mailbox that the list does not keep yet. bind() then names the value
// it is kept under from there on.
class OAuthTokenStore
{
public:
    // The login window's mailbox's value; others name their own.
    OAuthTokenStore(SettingsStore& store, DataProtection& protection, QString valueName = ValueName());
    ~OAuthTokenStore();
    OAuthTokenStore(const OAuthTokenStore&) = delete;
    OAuthTokenStore& operator=(const OAuthTokenStore&) = delete;

    // The login window's mailbox's value name in the settings store.
    static QString ValueName() { return QStringLiteral("OAuthRefreshToken"); }
    QString valueName() const { return m_valueName; }
    // The values (the first stored one counts) whose key a new token's key
    // is never weaker than, while this one holds none.
    void setFloor(const QStringList& valueNames) { m_floor = valueNames; }
    // From now on the token is kept under valueName; the one held in memory
    // is forgotten (the caller has written it there).
    void bind(const QString& valueName);

    // False, with *error in words for the user, when it could not be protected or written.
    bool save(const QString& refreshToken, QString* error = nullptr);
    // Empty when none is kept or it cannot be read (*error then says why).
    QString load(QString* error = nullptr) const;
    bool clear(QString* error = nullptr);
    // Whether a sign-in is kept, without unsealing it.
    bool hasToken() const;

private:
    QString stored() const;

    SettingsStore& m_store;
    DataProtection& m_protection;
    QString m_valueName;
    QStringList m_floor;
    QString m_held; // with no value name
};
