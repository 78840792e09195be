// AutoconfigXml: the POP3 servers of a mail client configuration file, read within bounds.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One POP3 server that a client configuration file names.
struct AutoconfigServer
{
    enum class Security
    {
        Tls,  // socketType SSL: TLS from the first byte
        Stls, // socketType STARTTLS: STLS before the login
        Plain // socketType plain: the password in the clear
    };
    QString host;
    quint16 port = 0;
    Security security = Security::Plain;
};

// The POP3 servers (incomingServer type="pop3") of a client configuration
// file in the widely used clientConfig format, in the file's order, which is
// its order of preference. The file comes from the network, so it is read
// within bounds: at most MaxBytes, elements nested at most MaxDepth deep, at
// most MaxElements elements, and no document type declaration, so no entity
// of its own can be declared, let alone expanded. A file beyond a bound, or
// not well-formed, is refused whole.
class AutoconfigXml
{
public:
    static constexpr qint64 MaxBytes = 64 * 1024;
    static constexpr int MaxDepth = 16;
    static constexpr int MaxElements = 2000;

    // Reads xml; the placeholder %EMAILDOMAIN% in a host name becomes the
    // domain of mailAddress.
    static AutoconfigXml parse(const QByteArray& xml, const QString& mailAddress);

    bool isValid() const { return m_error.isEmpty(); }
    // Why the file was refused; empty when it was read.
    QString errorString() const { return m_error; }
    // Servers with a host and a port that can be used; entries with an
    // unknown socketType, a bad host name or a bad port are left out.
    QList<AutoconfigServer> pop3Servers() const { return m_servers; }

private:
    QString m_error;
    QList<AutoconfigServer> m_servers;
};

// Whether name is a host name that may be connected to: letters, digits,
// hyphens and dots, labels of 1 to 63 characters, at most 253 in all.
bool IsPlainHostName(const QString& name);
