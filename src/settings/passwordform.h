// The saved password's stored forms: the protected one, written, and the legacy one, read.
#pragma once

#include "platform/keyring.h"

#include <QString>
#include <optional>

class DataProtection;

// The stored forms of the saved password ("Dimensions"), also used for the
// other secrets the settings keep.
//
// Protected form, the only one written: a marker and the base64 of the sealed
// UTF-8 password (DataProtection). The marker says where the key that sealed
// it is kept: "S1K:" the desktop keyring, "S1F:" the key file; "S1:", as
// written before the holder was recorded, says nothing of it and is still
// read. A marker keeps the form from ever being all digits, so it is never
// taken for the legacy form; the empty password has a protected form too.
//
// Legacy form, read only: two digits n, then n cells of three digits, one per
// character (its code, plus n in the cells 3, 6, 9, ...), then a tail that
// carries nothing.

// Whether the text is in the protected form (any of its markers).
bool IsProtectedForm(const QString& stored);

// Nothing, with *error for the user, when the password cannot be protected
// with a key from weakest or a safer holder.
std::optional<QString> EncodePassword(DataProtection& protection, const QString& password,
                                      QString* error = nullptr,
                                      Keyring::Holder weakest = Keyring::Holder::KeyFile);

// The weakest holder whose key may protect a value that replaces the stored
// one: a value whose key is in the desktop keyring is never replaced by one
// under the key file without the user's word. For the form that does not say,
// the key that opens it tells; one that no key at hand opens while the
// keyring cannot be reached counts as the keyring's.
Keyring::Holder WeakestHolderReplacing(DataProtection& protection, const QString& stored);

// Whether the stored value's key may be in the desktop keyring, which could
// not be reached at the last look: then the value is kept as it is.
bool KeptInUnreachableKeyring(DataProtection& protection, const QString& stored);

// The password, or the empty text when the stored text is empty or cannot be
// read; *error then says why (it stays empty for an empty stored text).
QString DecodePassword(DataProtection& protection, const QString& stored, QString* error = nullptr);

// The legacy digit form alone; nothing when it is shorter than it announces.
std::optional<QString> DecodeLegacyPassword(const QString& digits);
