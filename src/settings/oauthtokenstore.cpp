/*
 * Keeps one refresh token, either sealed in the settings file under m_valueName or, when that name
 * is empty, in m_held for as long as the object lives. Every operation chooses between the two by
 * that name.
 */
#include "settings/oauthtokenstore.h"

#include "settings/passwordform.h"
#include "settings/settingsstore.h"

#include <QCoreApplication>
#include <utility>

OAuthTokenStore::OAuthTokenStore(SettingsStore& store, DataProtection& protection, QString valueName)
    : m_store(store), m_protection(protection), m_valueName(std::move(valueName))
{
}

OAuthTokenStore::~OAuthTokenStore() = default;

// Drops the held token, so that it cannot pass for one of the new name. The file is not touched.
void OAuthTokenStore::bind(const QString& valueName)
{
    m_valueName = valueName;
    m_held.clear();
}

QString OAuthTokenStore::stored() const
{
    return m_valueName.isEmpty() ? QString() : m_store.readString(m_valueName).value_or(QString());
}

bool OAuthTokenStore::save(const QString& refreshToken, QString* error)
{
    if (m_valueName.isEmpty()) {
        m_held = refreshToken;
        return true;
    }
    // Kept no weaker than the sign-in it replaces, or than the floor's.
    QString replaced = stored();
    // The floor counts only when nothing is stored yet; its first value that is not empty decides
    // the holder.
    for (const QString& name : std::as_const(m_floor)) {
        if (!replaced.isEmpty())
            break;
        replaced = m_store.readString(name).value_or(QString());
    }
    const std::optional<QString> sealed =
        EncodePassword(m_protection, refreshToken, error, WeakestHolderReplacing(m_protection, replaced));
    // When sealing fails nothing is written, and the earlier token stays in the file.
    return sealed && m_store.writeString(m_valueName, *sealed, error);
}

QString OAuthTokenStore::load(QString* error) const
{
    if (m_valueName.isEmpty())
        return m_held;
    const QString kept = stored();
    if (kept.isEmpty())
        return {};
    // Only the protected form: a refresh token was never kept in another.
    if (!IsProtectedForm(kept)) {
        if (error)
            *error = QCoreApplication::translate("OAuthTokenStore", "the stored sign-in is in no known form");
        return {};
    }
    return DecodePassword(m_protection, kept, error);
}

bool OAuthTokenStore::clear(QString* error)
{
    if (m_valueName.isEmpty()) {
        m_held.clear();
        return true;
    }
    return m_store.removeValue(m_valueName, error);
}

bool OAuthTokenStore::hasToken() const
{
    // Tells only that a value is there; load may still fail to read it.
    return m_valueName.isEmpty() ? !m_held.isEmpty() : !stored().isEmpty();
}
