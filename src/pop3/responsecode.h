// ResponseCode: the code in brackets a POP3 server puts before the words of its "-ERR" (RFC 2449, RFC 3206).
#pragma once

#include <QString>
#include <QStringList>

// The response code of a negative reply, read only from a server that said
// it sends them: RESP-CODES in its CAPA for every code (RFC 2449, RFC 3206),
// or AUTH-RESP-CODE for [AUTH] alone (RFC 3206). A code from any other
// server is just words.
class ResponseCode
{
public:
    enum Code
    {
        None,
        InUse,      // [IN-USE]: another session holds the mailbox
        LoginDelay, // [LOGIN-DELAY]: too soon after the last login
        SysTemp,    // [SYS/TEMP]: a passing fault of the server
        SysPerm,    // [SYS/PERM]: a lasting fault of the server
        Auth,       // [AUTH]: the credentials, or the way they were offered
    };

    // line is the reply as read ("-ERR [IN-USE] ..."); capabilities the
    // server's CAPA lines.
    static Code of(const QString& line, const QStringList& capabilities);

    // A refusal of a login over an unencrypted connection, such as Dovecot's
    // "-ERR [AUTH] Plaintext authentication disallowed on non-secure (SSL/TLS)
    // connections.": the password was not wrong.
    static bool refusesClearText(const QString& line);
};
