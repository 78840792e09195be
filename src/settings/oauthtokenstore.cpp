#include "settings/oauthtokenstore.h"

#include "settings/passwordform.h"
#include "settings/settingsstore.h"

#include <QCoreApplication>

OAuthTokenStore::OAuthTokenStore(SettingsStore& store, DataProtection& protection)
    : m_store(store), m_protection(protection)
{
}

bool OAuthTokenStore::save(const QString& refreshToken, QString* error)
{
    // Kept no weaker than the sign-in it replaces.
    const std::optional<QString> sealed = EncodePassword(
        m_protection, refreshToken, error,
        WeakestHolderReplacing(m_protection, m_store.readString(ValueName()).value_or(QString())));
    return sealed && m_store.writeString(ValueName(), *sealed, error);
}

QString OAuthTokenStore::load(QString* error) const
{
    const QString stored = m_store.readString(ValueName()).value_or(QString());
    if (stored.isEmpty())
        return {};
    // Only the protected form: a refresh token was never kept in another.
    if (!IsProtectedForm(stored)) {
        if (error)
            *error = QCoreApplication::translate("OAuthTokenStore", "the stored sign-in is in no known form");
        return {};
    }
    return DecodePassword(m_protection, stored, error);
}

bool OAuthTokenStore::clear(QString* error)
{
    return m_store.removeValue(ValueName(), error);
}

bool OAuthTokenStore::hasToken() const
{
    return !m_store.readString(ValueName()).value_or(QString()).isEmpty();
}
