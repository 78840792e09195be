#include "platform/dataprotection.h"

#include "platform/keyring.h"

#include <QCoreApplication>
#include <sodium.h>

namespace {

constexpr qsizetype kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr qsizetype kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
static_assert(std::tuple_size_v<Keyring::Key> == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);

// Binds sealed values to this use, so that bytes sealed for another purpose
// under the same key do not open here.
constexpr unsigned char kContext[] = "Postlark saved password v1";

const unsigned char* bytesOf(const QByteArray& a)
{
    return reinterpret_cast<const unsigned char*>(a.constData());
}

} // namespace

DataProtection::DataProtection(Keyring& keyring) : m_keyring(keyring), m_ready(sodium_init() >= 0) {}

qsizetype DataProtection::Overhead()
{
    return kNonceBytes + kTagBytes;
}

std::optional<QByteArray> DataProtection::Protect(const QByteArray& plain, QString* error,
                                                  Keyring::Holder weakest, Keyring::Holder* heldBy)
{
    if (!m_ready) {
        *error = QCoreApplication::translate("DataProtection", "the encryption library could not start");
        return std::nullopt;
    }
    std::optional<Keyring::Found> found = m_keyring.obtainKey(error, weakest);
    if (!found)
        return std::nullopt;
    if (heldBy)
        *heldBy = found->holder;

    QByteArray sealed(kNonceBytes + plain.size() + kTagBytes, Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    randombytes_buf(nonce, size_t(kNonceBytes));
    unsigned long long sealedLength = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(nonce + kNonceBytes, &sealedLength, bytesOf(plain),
                                               (unsigned long long)plain.size(), kContext,
                                               sizeof kContext - 1, nullptr, nonce, found->key.data());
    sodium_memzero(found->key.data(), found->key.size());
    sealed.truncate(kNonceBytes + qsizetype(sealedLength));
    return sealed;
}

std::optional<QByteArray> DataProtection::Unprotect(const QByteArray& sealed, QString* error,
                                                    Keyring::Holder* openedBy)
{
    if (!m_ready) {
        *error = QCoreApplication::translate("DataProtection", "the encryption library could not start");
        return std::nullopt;
    }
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
    for (Keyring::Found& k : keys) {
        unsigned long long plainLength = 0;
        if (!opened &&
            crypto_aead_xchacha20poly1305_ietf_decrypt(
                reinterpret_cast<unsigned char*>(plain.data()), &plainLength, nullptr, nonce + kNonceBytes,
                (unsigned long long)cipherLength, kContext, sizeof kContext - 1, nonce, k.key.data()) == 0) {
            opened = true;
            if (openedBy)
                *openedBy = k.holder;
        }
        sodium_memzero(k.key.data(), k.key.size());
    }
    if (!opened) {
        sodium_memzero(plain.data(), size_t(plain.size()));
        *error = QCoreApplication::translate("DataProtection",
                                             "it was not sealed with this user's key, or it was changed");
        return std::nullopt;
    }
    return plain;
}
