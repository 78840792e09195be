// Scripts of the scripted POP3 server for a login as ann: greetings and the replies to USER and PASS.
#pragma once

#include <QString>

namespace LoginScripts {

inline const char* const Greeting = "S: +OK ready\nC: CAPA\nS: -ERR unknown command\n";

// A server whose CAPA lists RESP-CODES: its refusals carry codes.
inline const char* const CodedGreeting = "S: +OK ready\nC: CAPA\nS: +OK\nS: USER\nS: RESP-CODES\nS: .\n";

// The greeting, USER ann with its reply, PASS with passReply when given, and QUIT.
inline QString script(const char* userReply, const char* passReply = nullptr, const char* greeting = Greeting)
{
    QString text = QString::fromLatin1(greeting) + QStringLiteral("C: USER ann\nS: ") +
                   QString::fromLatin1(userReply) + QLatin1Char('\n');
    if (passReply)
        text += QStringLiteral("C: PASS *\nS: ") + QString::fromLatin1(passReply) + QLatin1Char('\n');
    return text + QStringLiteral("C: QUIT\nS: +OK bye\n");
}

} // namespace LoginScripts
