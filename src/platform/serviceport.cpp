/*
 * Turns a port text into a number, with 0 for whatever names no port. A text that starts with a
 * digit is read as a decimal number and nothing else; other texts must pass a character check,
 * then go to the system's services database and, when that has no answer, to a small built-in
 * table.
 */
#include "platform/serviceport.h"

#include <array>
#include <netdb.h>
#include <netinet/in.h>

namespace {

struct KnownService
{
    const char* name;
    const char* proto;
    quint16 port;
};

// For machines without /etc/services (minimal containers).
constexpr std::array<KnownService, 2> BuiltInServices{{
    {"pop3", "tcp", 110},
    {"pop3s", "tcp", 995},
}};

bool isServiceNameText(const QString& text)
{
    if (text.isEmpty() || text.size() > 64)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                             u == '-' || u == '_' || u == '.' || u == '+' || u == '/';
        if (!allowed)
            return false;
    }
    return true;
}

// Five characters at most keep value within 99999, so the int cannot overflow before the range
// check: 65535 passes, 70000 gives 0.
quint16 decimalPort(const QString& text)
{
    if (text.isEmpty() || text.size() > 5)
        return 0;
    int value = 0;
    for (const QChar c : text) {
        if (c.unicode() < '0' || c.unicode() > '9')
            return 0;
        value = value * 10 + (c.unicode() - '0');
    }
    return value <= 65535 ? static_cast<quint16>(value) : 0;
}

quint16 databasePort(const QByteArray& name, const QByteArray& proto)
{
    servent entry{};
    servent* found = nullptr;
    std::array<char, 4096> scratch{};
    if (getservbyname_r(name.constData(), proto.constData(), &entry, scratch.data(), scratch.size(),
                        &found) != 0 ||
        found == nullptr)
        return 0;
    // The port is held in network byte order, hence ntohs. The entry's strings may point into
    // scratch, so only the number leaves here.
    return ntohs(static_cast<quint16>(found->s_port));
}

} // namespace

quint16 lookupServicePort(const QString& port, const QString& proto)
{
    const QString text = port.trimmed();
    if (!text.isEmpty() && text.at(0).isDigit())
        return decimalPort(text);
    if (!isServiceNameText(text) || !isServiceNameText(proto))
        return 0;
    // The check above let only ASCII through, so toLatin1 loses nothing. The name keeps its case
    // for the database; the table ignores it, so POP3 matches there.
    const QByteArray name = text.toLatin1();
    const QByteArray protoName = proto.toLatin1().toLower();
    if (const quint16 found = databasePort(name, protoName))
        return found;
    for (const KnownService& known : BuiltInServices) {
        if (name.compare(known.name, Qt::CaseInsensitive) == 0 && protoName == known.proto)
            return known.port;
    }
    return 0;
}
