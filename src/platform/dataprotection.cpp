/*
 * Seals a short secret into one self-contained byte string and opens it again. Protect asks the
 * keyring for a single key and writes nonce, cipher text and tag into one buffer; Unprotect reads
 * that layout back and tries the existing keys in turn. Both get libsodium before they touch the
 * keyring, so no key is fetched when the library cannot start. The caller's error must point to a
 * string, since failures write to it unchecked.
 */
#include "platform/dataprotection.h"

#include "platform/keyring.h"
#include "platform/sodiumlibrary.h"
#include "platform/wipememory.h"

#include <QCoreApplication>

namespace {

constexpr qsizetype kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr qsizetype kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
// The key is passed as a bare pointer, so a key type of another size has to stop the build.
static_assert(std::tuple_size_v<Keyring::Key> == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);

// Binds sealed values to this use, so that bytes sealed for another purpose
// under the same key do not open here.
constexpr unsigned char kContext[] = "Postlark saved password v1";

const unsigned char* bytesOf(const QByteArray& a)
{
    return reinterpret_cast<const unsigned char*>(a.constData());
}

// libsodium, loaded at the first seal or open; null, with *error in words,
// when it cannot start.
const SodiumLibrary* sodium(QString* error)
{
    const SodiumLibrary* library = SodiumLibrary::get();
    if (!library)
        *error = QCoreApplication::translate("DataProtection", "the encryption library could not start");
    return library;
}

} // namespace

DataProtection::DataProtection(Keyring& keyring) : m_keyring(keyring) {}

qsizetype DataProtection::Overhead()
{
    return kNonceBytes + kTagBytes;
}

std::optional<QByteArray> DataProtection::Protect(const QByteArray& plain, QString* error,
                                                  Keyring::Holder weakest, Keyring::Holder* heldBy)
{
    const SodiumLibrary* library = sodium(error);
    if (!library)
        return std::nullopt;
    std::optional<Keyring::Found> found = m_keyring.obtainKey(error, weakest);
    if (!found)
        return std::nullopt;
    if (heldBy)
        *heldBy = found->holder;

    // For 10 bytes of plain text this reserves 24 + 10 + 16 = 50.
    QByteArray sealed(kNonceBytes + plain.size() + kTagBytes, Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    // Each seal needs a fresh nonce: repeating one under the same key would break the encryption.
    library->randomBytes(nonce, size_t(kNonceBytes));
    unsigned long long sealedLength = 0;
    library->seal(nonce + kNonceBytes, &sealedLength, bytesOf(plain), (unsigned long long)plain.size(),
                  kContext, sizeof kContext - 1, nullptr, nonce, found->key.data());
    WipeMemory(found->key.data(), found->key.size());
    sealed.truncate(kNonceBytes + qsizetype(sealedLength));
    return sealed;
}

std::optional<QByteArray> DataProtection::Unprotect(const QByteArray& sealed, QString* error,
                                                    Keyring::Holder* openedBy)
{
    const SodiumLibrary* library = sodium(error);
    if (!library)
        return std::nullopt;
    // Exactly 40 bytes pass, as a sealed empty value; fewer would make the plain text's size below
    // negative.
    if (sealed.size() < kNonceBytes + kTagBytes) {
        *error = QCoreApplication::translate("DataProtection", "the stored value is too short");
        return std::nullopt;
    }
    QList<Keyring::Found> keys = m_keyring.existingKeys(error);
    if (keys.isEmpty())
        return std::nullopt;

    const unsigned char* nonce = bytesOf(sealed);
    const qsizetype cipherLength = sealed.size() - kNonceBytes;
    QByteArray plain(cipherLength - kTagBytes, Qt::Uninitialized);
    bool opened = false;
    // Runs on after a match so that the remaining keys are wiped too; opened keeps them from being
    // tried over the plain text.
    for (Keyring::Found& k : keys) {
        unsigned long long plainLength = 0;
        if (!opened && library->open(reinterpret_cast<unsigned char*>(plain.data()), &plainLength, nullptr,
                                     nonce + kNonceBytes, (unsigned long long)cipherLength, kContext,
                                     sizeof kContext - 1, nonce, k.key.data()) == 0) {
            opened = true;
            if (openedBy)
                *openedBy = k.holder;
        }
        WipeMemory(k.key.data(), k.key.size());
    }
    // One message covers both causes, because a failed tag check cannot tell a wrong key from
    // altered bytes.
    if (!opened) {
        WipeMemory(plain.data(), size_t(plain.size()));
        *error = QCoreApplication::translate("DataProtection",
                                             "it was not sealed with this user's key, or it was changed");
        return std::nullopt;
    }
    return plain;
}
