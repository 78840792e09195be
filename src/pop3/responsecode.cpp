/*
 * Maps a refusing reply line to an enum value, believing the bracketed text only if the server's
 * capability lines announce it. The clear-text check stands apart: it goes by the wording of the
 * reply and needs no capabilities.
 */
#include "pop3/responsecode.h"

namespace {
bool listed(const QStringList& capabilities, const QString& name)
{
    for (const QString& line : capabilities)
        if (line.section(QLatin1Char(' '), 0, 0).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
} // namespace

ResponseCode::Code ResponseCode::of(const QString& line, const QStringList& capabilities)
{
    if (!line.startsWith(QLatin1String("-ERR [")))
        return None;
    // The code starts at index 6, just after "-ERR [": for "-ERR [IN-USE] busy" close is 12, so
    // mid(6, 6) gives "IN-USE".
    const qsizetype close = line.indexOf(QLatin1Char(']'));
    if (close < 0)
        return None;
    // A code may have more parts after a slash than the client knows.
    const QString code = line.mid(6, close - 6).toUpper();
    const bool codes = listed(capabilities, QStringLiteral("RESP-CODES"));
    // Decided before the RESP-CODES test below, because AUTH-RESP-CODE alone is enough here. The
    // slash in the prefix keeps a longer word such as "AUTHX" from matching.
    if (code == QLatin1String("AUTH") || code.startsWith(QLatin1String("AUTH/")))
        return codes || listed(capabilities, QStringLiteral("AUTH-RESP-CODE")) ? Auth : None;
    if (!codes)
        return None;
    if (code == QLatin1String("IN-USE") || code.startsWith(QLatin1String("IN-USE/")))
        return InUse;
    if (code == QLatin1String("LOGIN-DELAY") || code.startsWith(QLatin1String("LOGIN-DELAY/")))
        return LoginDelay;
    if (code == QLatin1String("SYS/TEMP") || code.startsWith(QLatin1String("SYS/TEMP/")))
        return SysTemp;
    if (code == QLatin1String("SYS/PERM") || code.startsWith(QLatin1String("SYS/PERM/")))
        return SysPerm;
    return None;
}

bool ResponseCode::refusesClearText(const QString& line)
{
    if (!line.startsWith(QLatin1Char('-')))
        return false;
    return line.contains(QLatin1String("plaintext auth"), Qt::CaseInsensitive) ||
           line.contains(QLatin1String("plain text auth"), Qt::CaseInsensitive) ||
           line.contains(QLatin1String("cleartext login"), Qt::CaseInsensitive);
}
