// DataProtection: seals and opens short secrets under the user's key.
#pragma once

#include "platform/keyring.h"

#include <QByteArray>
#include <QString>
#include <optional>

// Protects short secrets for this user: XChaCha20-Poly1305 (libsodium's
// authenticated encryption) under the user's 32-byte key from Keyring.
// Sealed form: 24-byte random nonce, then cipher text with its 16-byte tag.
// libsodium is loaded at the first Protect or Unprotect.
class DataProtection
{
public:
    explicit DataProtection(Keyring& keyring);

    // Nothing, with *error in words for the user, when no key can be had
    // from weakest or a safer holder (Keyring::obtainKey). *heldBy says
    // where the key that sealed it is kept.
    std::optional<QByteArray> Protect(const QByteArray& plain, QString* error,
                                      Keyring::Holder weakest = Keyring::Holder::KeyFile,
                                      Keyring::Holder* heldBy = nullptr);
    // Nothing when the bytes were not sealed by one of this user's keys, or
    // were changed since. *openedBy says where the key that opened them is kept.
    std::optional<QByteArray> Unprotect(const QByteArray& sealed, QString* error,
                                        Keyring::Holder* openedBy = nullptr);

    Keyring& keyring() { return m_keyring; }

    static qsizetype Overhead(); // bytes a sealed value adds to its plain text

private:
    Keyring& m_keyring;
};
