/*
 * Turns a secret into the text the settings keep, and back. EncodePassword seals the UTF-8 bytes
 * and puts before their base64 a marker chosen from the holder that Protect reports;
 * DecodePassword sorts a stored text by its shape and unpacks or unseals it. Before a replacement
 * is encoded, WeakestHolderReplacing works out from the old text which holder to pass as
 * EncodePassword's weakest. Nothing is remembered here between calls.
 */
#include "settings/passwordform.h"

#include "platform/dataprotection.h"
#include "platform/wipememory.h"

#include <QByteArray>
#include <QCoreApplication>

namespace {

// Where the sealing key is kept, by marker; the first says nothing of it.
const QLatin1StringView kUnsaidMarker{"S1:"};
const QLatin1StringView kKeyringMarker{"S1K:"};
const QLatin1StringView kKeyFileMarker{"S1F:"};

QLatin1StringView markerOf(const QString& stored)
{
    // No marker is the start of another (the third character differs), so the order of the tries
    // does not matter.
    for (const QLatin1StringView marker : {kUnsaidMarker, kKeyringMarker, kKeyFileMarker}) {
        if (stored.startsWith(marker))
            return marker;
    }
    return {};
}

// The sealed bytes of a protected form; nothing when it is not one or is damaged.
std::optional<QByteArray> sealedOf(const QString& stored)
{
    const QLatin1StringView marker = markerOf(stored);
    if (marker.isEmpty())
        return std::nullopt;
    // Without the abort option, characters outside the base64 alphabet would be skipped and a
    // damaged text would decode to other bytes.
    auto decoded = QByteArray::fromBase64Encoding(stored.mid(marker.size()).toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        return std::nullopt;
    return decoded.decoded;
}

// The array should be the only owner of its bytes: data() detaches a shared one, and then just the
// copy would be overwritten.
void wipe(QByteArray& bytes)
{
    if (!bytes.isEmpty())
        WipeMemory(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

// True for an empty text too, so callers deal with that case themselves.
bool isAllDigits(const QString& text)
{
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

} // namespace

bool IsProtectedForm(const QString& stored)
{
    return !markerOf(stored).isEmpty();
}

std::optional<QString> EncodePassword(DataProtection& protection, const QString& password, QString* error,
                                      Keyring::Holder weakest)
{
    QString reason;
    QByteArray plain = password.toUtf8();
    Keyring::Holder holder = Keyring::Holder::KeyFile;
    std::optional<QByteArray> sealed = protection.Protect(plain, &reason, weakest, &holder);
    // Wiped before the result is looked at, so the clear bytes also go when sealing failed.
    wipe(plain);
    if (!sealed) {
        if (error)
            *error = reason;
        return std::nullopt;
    }
    const QLatin1StringView marker =
        holder == Keyring::Holder::SecretService ? kKeyringMarker : kKeyFileMarker;
    return marker + QString::fromLatin1(sealed->toBase64());
}

Keyring::Holder WeakestHolderReplacing(DataProtection& protection, const QString& stored)
{
    const QLatin1StringView marker = markerOf(stored);
    if (marker == kKeyringMarker)
        return Keyring::Holder::SecretService;
    // Reached with "S1F:" and with no marker at all, as for an empty or legacy text: no keyring
    // key is given up by replacing these.
    if (marker != kUnsaidMarker)
        return Keyring::Holder::KeyFile;
    // Written before the holder was recorded: the key that opens it tells.
    std::optional<QByteArray> sealed = sealedOf(stored);
    if (!sealed)
        return Keyring::Holder::KeyFile; // damaged: nothing can be read from it anyway
    QString error;
    Keyring::Holder holder = Keyring::Holder::KeyFile;
    std::optional<QByteArray> plain = protection.Unprotect(*sealed, &error, &holder);
    if (plain) {
        wipe(*plain);
        return holder;
    }
    // A failure to open proves nothing while the keyring is out of reach, as the key may be there;
    // the stricter holder is then assumed.
    return protection.keyring().keyringUnreachable().isEmpty() ? Keyring::Holder::KeyFile
                                                               : Keyring::Holder::SecretService;
}

bool KeptInUnreachableKeyring(DataProtection& protection, const QString& stored)
{
    const QLatin1StringView marker = markerOf(stored);
    return (marker == kKeyringMarker || marker == kUnsaidMarker) &&
           !protection.keyring().keyringUnreachable().isEmpty();
}

std::optional<QString> DecodeLegacyPassword(const QString& digits)
{
    if (digits.size() < 2 || !isAllDigits(digits))
        return std::nullopt;
    const int n = digits.left(2).toInt();
    // More digits than needed are accepted as the tail, and "00" gives an empty password rather
    // than nothing.
    if (digits.size() < 2 + 3 * n)
        return std::nullopt;
    QString password;
    password.reserve(n);
    for (int i = 0; i < n; ++i) {
        int v = digits.mid(2 + 3 * i, 3).toInt();
        // For "04065066067072", n is 4 and the fourth cell (i = 3) gives 72 - 4 = 68, so the
        // password is "ABCD".
        if (i > 0 && i % 3 == 0)
            v -= n;
        // Cells of 000..999 minus up to 99 may go below zero; the code is
        // taken modulo 256 into 0..255 either way.
        password.append(QChar(char16_t(((v % 256) + 256) % 256)));
    }
    return password;
}

QString DecodePassword(DataProtection& protection, const QString& stored, QString* error)
{
    QString reason;
    QString password;
    // Tested before the digits, because isAllDigits accepts an empty text and the legacy decoder
    // would then report it as too short.
    if (stored.isEmpty()) {
        // nothing stored: the empty password
    } else if (isAllDigits(stored)) {
        if (std::optional<QString> legacy = DecodeLegacyPassword(stored))
            password = *legacy;
        else
            reason =
                QCoreApplication::translate("PasswordForm", "the stored value is shorter than it announces");
    } else if (!IsProtectedForm(stored)) {
        reason = QCoreApplication::translate("PasswordForm", "the stored value is in no known form");
    } else if (std::optional<QByteArray> sealed = sealedOf(stored); !sealed) {
        reason = QCoreApplication::translate("PasswordForm", "the stored value is damaged");
    } else if (std::optional<QByteArray> plain = protection.Unprotect(*sealed, &reason)) {
        password = QString::fromUtf8(*plain);
        wipe(*plain);
    }
    // Written on success too, as an empty text, so a caller can tell an empty password from a
    // failure by it.
    if (error)
        *error = reason;
    return password;
}
