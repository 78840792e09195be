/*
 * Splits a typed address from left to right into scheme, host and port. The result becomes valid
 * only after the last check, so an early return can leave a host or TLS flag already filled in:
 * isValid() has to be asked first. serverKey() then reduces different spellings of one server to
 * the same text.
 */
#include "pop3/serveraddress.h"

namespace {

const QString defaultService = QStringLiteral("pop3");
const QString tlsPort = QStringLiteral("995");

// A port written as 1 to 65535 in decimal, returned without leading zeros;
// empty when the text is no such number.
QString canonicalPort(const QString& text)
{
    // The limit of five digits keeps toInt() within range; "00995" becomes "995", while "000995"
    // is refused for its length.
    if (text.isEmpty() || text.size() > 5)
        return {};
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return {};
    const int value = text.toInt();
    return value >= 1 && value <= 65535 ? QString::number(value) : QString();
}

} // namespace

ServerAddress ServerAddress::parse(const QString& text)
{
    ServerAddress address;
    QString rest = text.trimmed();
    bool schemeGiven = false;
    if (rest.startsWith(QLatin1String("pop3://"), Qt::CaseInsensitive)) {
        schemeGiven = true;
        rest.remove(0, 7);
    } else if (rest.startsWith(QLatin1String("pop3s://"), Qt::CaseInsensitive)) {
        schemeGiven = true;
        address.m_tls = true;
        rest.remove(0, 8);
    } else if (rest.startsWith(QLatin1String("pop3+stls://"), Qt::CaseInsensitive)) {
        schemeGiven = true;
        address.m_stlsRequired = true;
        rest.remove(0, 12);
    }
    // Only a scheme allows the closing slash: "host/" keeps it and fails the host check below.
    if (schemeGiven && rest.endsWith(QLatin1Char('/')))
        rest.chop(1);

    QString portText;
    // Kept apart from portText so that "host:", with a colon but no digits, is refused instead of
    // getting the default port.
    bool portGiven = false;
    if (rest.startsWith(QLatin1Char('['))) {
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        if (close < 0)
            return address;
        address.m_host = rest.mid(1, close - 1);
        const QString after = rest.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(QLatin1Char(':')))
                return address;
            portGiven = true;
            portText = after.mid(1);
        }
        // Brackets are for IPv6 addresses only, so "[host]:110" is refused for having no colon
        // inside.
        if (!address.m_host.contains(QLatin1Char(':')))
            return address;
    } else if (rest.count(QLatin1Char(':')) == 1) {
        const qsizetype colon = rest.indexOf(QLatin1Char(':'));
        address.m_host = rest.left(colon);
        portGiven = true;
        portText = rest.mid(colon + 1);
    } else {
        // No colon, or an IPv6 address written without brackets.
        address.m_host = rest;
    }

    if (address.m_host.isEmpty() || address.m_host.contains(QLatin1Char('/')) ||
        address.m_host.contains(QLatin1Char(' ')) || address.m_host.contains(QLatin1Char('[')))
        return address;

    if (portGiven) {
        address.m_port = canonicalPort(portText);
        if (address.m_port.isEmpty())
            return address;
        if (!schemeGiven && address.m_port == tlsPort)
            address.m_tls = true;
    } else {
        address.m_port = address.m_tls ? tlsPort : defaultService;
    }
    address.m_valid = true;
    return address;
}

QString ServerAddress::serverKey() const
{
    if (!m_valid)
        return {};
    const QString host = m_host.toLower();
    const QString port = m_port == defaultService ? QStringLiteral("110") : m_port;
    return (host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host) +
           QLatin1Char(':') + port;
}

QString ServerAddress::keyOf(const QString& text)
{
    const ServerAddress address = parse(text);
    return address.isValid() ? address.serverKey() : text.trimmed().toLower();
}
