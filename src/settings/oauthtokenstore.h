// OAuthTokenStore: the sign-in's refresh token, kept protected in the settings store.
#pragma once

#include <QString>

class DataProtection;
class SettingsStore;

// Keeps the refresh token of a sign-in as the saved password is kept: in its
// protected form (sealed under the user's key from the keyring) in the
// settings store, never in the clear. The access token lives in memory only;
// after a restart the refresh token gets a new one without the browser.
class OAuthTokenStore
{
public:
    OAuthTokenStore(SettingsStore& store, DataProtection& protection);

    // The value name in the settings store.
    static QString ValueName() { return QStringLiteral("OAuthRefreshToken"); }

    // False, with *error in words for the user, when it could not be protected or written.
    bool save(const QString& refreshToken, QString* error = nullptr);
    // Empty when none is kept or it cannot be read (*error then says why).
    QString load(QString* error = nullptr) const;
    bool clear(QString* error = nullptr);
    // Whether a sign-in is kept, without unsealing it.
    bool hasToken() const;

private:
    SettingsStore& m_store;
    DataProtection& m_protection;
};
