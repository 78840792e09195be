// The saved password's stored forms: the protected one, written, and the legacy one, read.
#pragma once

#include <QString>
#include <optional>

class DataProtection;

// The stored forms of the saved password ("Dimensions").
//
// Protected form, the only one written: "S1:" and the base64 of the sealed
// UTF-8 password (DataProtection). The marker keeps it from ever being all
// digits, so it is never taken for the legacy form; the empty password has a
// protected form too.
//
// Legacy form, read only: two digits n, then n cells of three digits, one per
// character (its code, plus n in the cells 3, 6, 9, ...), then a tail that
// carries nothing.

// Nothing, with *error for the user, when the password cannot be protected.
std::optional<QString> EncodePassword(DataProtection& protection, const QString& password,
                                      QString* error = nullptr);

// The password, or the empty text when the stored text is empty or cannot be
// read; *error then says why (it stays empty for an empty stored text).
QString DecodePassword(DataProtection& protection, const QString& stored, QString* error = nullptr);

// The legacy digit form alone; nothing when it is shorter than it announces.
std::optional<QString> DecodeLegacyPassword(const QString& digits);
