/*
 * Converts the saved password to and from its stored text. Encoding seals the UTF-8 bytes and puts
 * their base64 behind a marker. Decoding chooses by the look of the text: digits alone go to the
 * legacy reader, marked text is unsealed, and anything else is refused with a reason.
 */
#include "settings/passwordform.h"

#include "platform/dataprotection.h"

#include <QByteArray>
#include <QCoreApplication>

#include <sodium.h>

namespace {

const QString kMarker = QStringLiteral("S1:");

// Overwrites the bytes before letting go of them, since clear() alone would leave their content in
// the released memory.
void wipe(QByteArray& bytes)
{
    if (!bytes.isEmpty())
        sodium_memzero(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

// True for empty text too, so both callers test the length or emptiness first.
bool isAllDigits(const QString& text)
{
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

} // namespace

std::optional<QString> EncodePassword(DataProtection& protection, const QString& password, QString* error)
{
    QString reason;
    QByteArray plain = password.toUtf8();
    std::optional<QByteArray> sealed = protection.Protect(plain, &reason);
    // Wiped before the result is examined, so the failure path is covered as well.
    wipe(plain);
    if (!sealed) {
        if (error)
            *error = reason;
        return std::nullopt;
    }
    return kMarker + QString::fromLatin1(sealed->toBase64());
}

std::optional<QString> DecodeLegacyPassword(const QString& digits)
{
    if (digits.size() < 2 || !isAllDigits(digits))
        return std::nullopt;
    const int n = digits.left(2).toInt();
    // For n = 2 at least 2 + 3 * 2 = 8 digits are needed; further ones are the ignored tail.
    if (digits.size() < 2 + 3 * n)
        return std::nullopt;
    QString password;
    password.reserve(n);
    for (int i = 0; i < n; ++i) {
        int v = digits.mid(2 + 3 * i, 3).toInt();
        // With n = 4, a fourth cell (i = 3) of "069" gives 69 - 4 = 65, the letter A.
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
    if (stored.isEmpty()) {
        // nothing stored: the empty password
    } else if (isAllDigits(stored)) {
        if (std::optional<QString> legacy = DecodeLegacyPassword(stored))
            password = *legacy;
        else
            reason =
                QCoreApplication::translate("PasswordForm", "the stored value is shorter than it announces");
    } else if (!stored.startsWith(kMarker)) {
        reason = QCoreApplication::translate("PasswordForm", "the stored value is in no known form");
    } else {
        // Strict decoding reports a stray character as damage instead of skipping it.
        auto decoded = QByteArray::fromBase64Encoding(stored.mid(kMarker.size()).toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok) {
            reason = QCoreApplication::translate("PasswordForm", "the stored value is damaged");
        } else if (std::optional<QByteArray> plain = protection.Unprotect(decoded.decoded, &reason)) {
            password = QString::fromUtf8(*plain);
            wipe(*plain);
        }
    }
    // Also written on success, where the empty reason clears an old message.
    if (error)
        *error = reason;
    return password;
}
