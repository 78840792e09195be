// The saved-password decoders on any text a settings file may hold, and the
// protected form's round trip and tamper check.
//
// The key lives in a key file in a temporary XDG_DATA_HOME, fixed so that the
// seed corpus holds values sealed under it; the session bus address points
// nowhere, so no keyring is ever touched.
#include "fuzzcheck.h"
#include "fuzzlimits.h"

#include "platform/dataprotection.h"
#include "platform/keyring.h"
#include "settings/passwordform.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

// The key of the seed corpus: the bytes 1 to 32.
QByteArray fixedKeyText()
{
    QByteArray key;
    for (char b = 1; b <= 32; ++b)
        key.append(b);
    return key.toBase64() + '\n';
}

struct Environment
{
    QString root;
    std::unique_ptr<Keyring> keyring;
    std::unique_ptr<DataProtection> protection;
};

Environment& environment()
{
    static Environment env = [] {
        Environment e;
        char pattern[] = "/tmp/postlark-fuzz-password.XXXXXX";
        FUZZ_CHECK(::mkdtemp(pattern) != nullptr);
        e.root = QString::fromLocal8Bit(pattern);
        ::setenv("XDG_DATA_HOME", pattern, 1);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/postlark-fuzz-bus", 1);
        ::unsetenv("DISPLAY");
        FUZZ_CHECK(QDir().mkpath(e.root + QStringLiteral("/postlark")));
        QFile key(e.root + QStringLiteral("/postlark/key"));
        FUZZ_CHECK(key.open(QIODevice::WriteOnly) && key.write(fixedKeyText()) > 0);
        key.close();
        key.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        e.keyring = std::make_unique<Keyring>();
        e.protection = std::make_unique<DataProtection>(*e.keyring);
        std::atexit([] { QDir(environment().root).removeRecursively(); });
        return e;
    }();
    return env;
}

bool allDigits(const QString& text)
{
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

void checkDecode(DataProtection& protection, const QString& stored)
{
    QString error = QStringLiteral("untouched");
    const QString password = DecodePassword(protection, stored, &error);
    if (stored.isEmpty())
        FUZZ_CHECK(password.isEmpty() && error.isEmpty());
    if (!error.isEmpty())
        FUZZ_CHECK(password.isEmpty()); // a value that cannot be read gives no password
    if (allDigits(stored) && !stored.isEmpty()) {
        const std::optional<QString> legacy = DecodeLegacyPassword(stored);
        FUZZ_CHECK(legacy.has_value() == error.isEmpty());
        if (legacy) {
            FUZZ_CHECK(*legacy == password);
            FUZZ_CHECK(legacy->size() == stored.left(2).toInt());
        }
    }
}

} // namespace

// A stored "Dimensions" text and a password, both short.
POSTLARK_FUZZ_LIMITS(4096)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    DataProtection& protection = *environment().protection;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    checkDecode(protection, QString::fromLatin1(bytes));
    checkDecode(protection, QString::fromUtf8(bytes));

    // Any password survives its protected form; a changed form opens never.
    const QString password = QString::fromUtf8(bytes);
    QString error;
    const std::optional<QString> stored = EncodePassword(protection, password, &error);
    FUZZ_CHECK(stored.has_value());
    FUZZ_CHECK(DecodePassword(protection, *stored, &error) == password && error.isEmpty());

    QByteArray sealed = QByteArray::fromBase64(stored->mid(3).toLatin1());
    const qsizetype at = qsizetype(size * 7919 % std::size_t(sealed.size()));
    sealed[at] = char(sealed[at] ^ (1 << (size % 8)));
    const QString tampered = QStringLiteral("S1:") + QString::fromLatin1(sealed.toBase64());
    FUZZ_CHECK(DecodePassword(protection, tampered, &error).isEmpty() && !error.isEmpty());
    return 0;
}
