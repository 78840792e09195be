/*
 * Turns a client configuration file into a list of usable POP3 servers in two passes. The first
 * walks the XML as a stream, keeps the names of the open elements in path, and collects the raw
 * texts of each POP3 server in an Entry. The second starts once the whole document has been read
 * without error, and checks and converts those texts. A breach of the file's rules ends the parse
 * with an error text, while a bad entry costs just itself.
 */
#include "lookup/autoconfigxml.h"

#include <QXmlStreamReader>

namespace {

struct Entry
{
    QString hostname;
    QString port;
    QString socketType;
};

bool isLabelCharacter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-');
}

// Writes port on success alone. The digit test comes first because toInt would also take a sign:
// "+110" is refused here. Five characters still let 65536 through to the range test, which refuses
// it.
bool toPort(const QString& text, quint16& port)
{
    bool ok = false;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > 5)
        return false;
    for (QChar c : trimmed)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    const int value = trimmed.toInt(&ok);
    if (!ok || value < 1 || value > 65535)
        return false;
    port = static_cast<quint16>(value);
    return true;
}

} // namespace

bool IsPlainHostName(const QString& name)
{
    if (name.isEmpty() || name.size() > 253)
        return false;
    // split keeps empty parts, so "a..b" and "a." each yield an empty label and are refused. A
    // caller has to cut a final dot first, as parse does.
    const QStringList labels = name.split(QLatin1Char('.'));
    for (const QString& label : labels) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(QLatin1Char('-')) ||
            label.endsWith(QLatin1Char('-')))
            return false;
        for (QChar c : label)
            if (!isLabelCharacter(c))
                return false;
    }
    return true;
}

AutoconfigXml AutoconfigXml::parse(const QByteArray& xml, const QString& mailAddress)
{
    AutoconfigXml result;
    if (xml.size() > MaxBytes) {
        result.m_error = QStringLiteral("the file is larger than %1 bytes").arg(MaxBytes);
        return result;
    }
    // Takes what follows the last @, or the whole text when there is none.
    const QString domain = mailAddress.section(QLatin1Char('@'), -1).toLower();

    QXmlStreamReader reader(xml);
    // No entity of the file's own is ever expanded: a file with a document
    // type declaration is refused below, and this limit stands in case one
    // slips through.
    reader.setEntityExpansionLimit(0);
    QList<Entry> entries;
    QStringList path;
    int elements = 0;
    bool inPop3Server = false;
    Entry entry;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD) {
            result.m_error = QStringLiteral("the file declares a document type");
            return result;
        }
        if (token == QXmlStreamReader::EntityReference) {
            result.m_error = QStringLiteral("the file refers to an entity");
            return result;
        }
        if (token == QXmlStreamReader::StartElement) {
            if (++elements > MaxElements) {
                result.m_error = QStringLiteral("the file has more than %1 elements").arg(MaxElements);
                return result;
            }
            // path does not hold the new element yet: with MaxDepth at 16, the sixteenth level
            // passes and the seventeenth is refused.
            if (path.size() >= MaxDepth) {
                result.m_error = QStringLiteral("the file nests deeper than %1 elements").arg(MaxDepth);
                return result;
            }
            path.append(reader.name().toString());
            if (path.size() == 1 && path.first() != QLatin1String("clientConfig")) {
                result.m_error = QStringLiteral("the file is no client configuration");
                return result;
            }
            // Matches clientConfig/emailProvider/incomingServer by depth as well as by name, so
            // the same element elsewhere in the tree starts no entry.
            if (path.size() == 3 && path.at(1) == QLatin1String("emailProvider") &&
                path.at(2) == QLatin1String("incomingServer") &&
                reader.attributes().value(QLatin1String("type")) == QLatin1String("pop3")) {
                inPop3Server = true;
                entry = Entry();
            } else if (inPop3Server && path.size() == 4) {
                const QString name = path.at(3);
                const QString text = reader.readElementText(QXmlStreamReader::SkipChildElements);
                // readElementText has already consumed the end tag, so the EndElement branch will
                // not see it and the name must be taken off here. Otherwise path would stay one
                // too deep and the server's own end would be missed.
                path.removeLast();
                if (reader.hasError())
                    break;
                // When a server repeats one of these elements, the last one wins.
                if (name == QLatin1String("hostname"))
                    entry.hostname = text.trimmed();
                else if (name == QLatin1String("port"))
                    entry.port = text.trimmed();
                else if (name == QLatin1String("socketType"))
                    entry.socketType = text.trimmed();
            }
        } else if (token == QXmlStreamReader::EndElement) {
            // The name of the element that ends is still in path, so a size of 3 means
            // incomingServer itself.
            if (inPop3Server && path.size() == 3) {
                entries.append(entry);
                inPop3Server = false;
            }
            if (!path.isEmpty())
                path.removeLast();
        }
    }
    if (reader.hasError()) {
        result.m_error = QStringLiteral("the file is not well-formed XML (%1)").arg(reader.errorString());
        return result;
    }
    if (elements == 0) {
        result.m_error = QStringLiteral("the file is empty");
        return result;
    }

    for (const Entry& e : entries) {
        AutoconfigServer server;
        QString host = e.hostname;
        host.replace(QLatin1String("%EMAILDOMAIN%"), domain);
        host = host.toLower();
        if (host.endsWith(QLatin1Char('.')))
            host.chop(1);
        // The name is tested after the replacement, so the part taken from the mail address is
        // checked too.
        if (!IsPlainHostName(host) || !toPort(e.port, server.port))
            continue;
        server.host = host;
        if (e.socketType.compare(QLatin1String("SSL"), Qt::CaseInsensitive) == 0)
            server.security = AutoconfigServer::Security::Tls;
        else if (e.socketType.compare(QLatin1String("STARTTLS"), Qt::CaseInsensitive) == 0)
            server.security = AutoconfigServer::Security::Stls;
        else if (e.socketType.compare(QLatin1String("plain"), Qt::CaseInsensitive) == 0)
            server.security = AutoconfigServer::Security::Plain;
        else
            continue;
        result.m_servers.append(server);
    }
    return result;
}
