// ServerAddress: the server address as the user writes it, taken apart for the socket.
#pragma once

#include <QString>

// The server address as the user writes it, taken apart into what the socket
// needs. Accepted forms, with blanks around them ignored:
//   host                  plain POP3 on the "pop3" service port (110)
//   host:port, [v6]:port  plain POP3, or implicit TLS when port is 995
//   [v6], v6              an IPv6 address on the "pop3" port
//   pop3://host[:port]    plain POP3
//   pop3s://host[:port]   implicit TLS, port 995 unless given
//   pop3+stls://host[:port]  plain POP3 that must turn to TLS (STLS) before
//                         the login, port 110 unless given
// The scheme is case-insensitive and may be followed by one "/". A port is a
// decimal number from 1 to 65535.
class ServerAddress
{
public:
    static ServerAddress parse(const QString& text);

    bool isValid() const { return m_valid; }
    QString host() const { return m_host; }
    // A decimal port or the service name "pop3".
    QString port() const { return m_port; }
    // Implicit TLS from the first byte.
    bool tls() const { return m_tls; }
    // STLS is required: the login never goes out in the clear.
    bool stlsRequired() const { return m_stlsRequired; }
    // The server the address reaches, as one text: the host in small letters
    // (an IPv6 address in brackets), a colon and the port number. "host",
    // "host:110" and "pop3+stls://host" are one server, "host:995" and
    // "pop3s://host" another. Empty for an address that is not valid.
    QString serverKey() const;
    // The serverKey of text; for text that is no valid address, the text
    // itself without blanks around it and in small letters.
    static QString keyOf(const QString& text);

private:
    bool m_valid = false;
    QString m_host;
    QString m_port;
    bool m_tls = false;
    bool m_stlsRequired = false;
};
