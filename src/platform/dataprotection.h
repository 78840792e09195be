// DataProtection: seals and opens short secrets under the user's key.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

class Keyring;

// Protects short secrets for this user: XChaCha20-Poly1305 (libsodium's
// authenticated encryption) under the user's 32-byte key from Keyring.
// Sealed form: 24-byte random nonce, then cipher text with its 16-byte tag.
class DataProtection
{
public:
    explicit DataProtection(Keyring& keyring);

    // Nothing, with *error in words for the user, when no key can be had.
    std::optional<QByteArray> Protect(const QByteArray& plain, QString* error);
    // Nothing when the bytes were not sealed by one of this user's keys, or
    // were changed since.
    std::optional<QByteArray> Unprotect(const QByteArray& sealed, QString* error);

    static qsizetype Overhead(); // bytes a sealed value adds to its plain text

private:
    Keyring& m_keyring;
    bool m_ready = false;
};
