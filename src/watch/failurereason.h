// FailureReason: why the client's last status query failed, in words for the user.
#pragma once

#include <QCoreApplication>
#include <QString>

class TPop3Client;

// Why the last status query of the client failed, in short words for the
// user that fit the tooltip after its "Mail check failed : ": for a
// connection stopped for its security, a refusal with a response code the
// server announced, any other refusal by the server, the client's own reasons
// (told in our words; the trace keeps the client's), the silence, the closed
// line or the odd answer. A refusal keeps the server's own words apart, for a
// box. Read it before Quit, whose reply replaces the last response.
class FailureReason
{
    Q_DECLARE_TR_FUNCTIONS(FailureReason)

public:
    enum class Source
    {
        ServerRefused,
        ClientError,
        Security, // stopped for the connection's security: told in our words
        NoAnswer,
        Closed,
        OddAnswer
    };

    static FailureReason of(const TPop3Client& pop);
    // closed: the server ended the connection while the client waited;
    // endedByClient: the client gave up after lastResponse, for the reason
    // errorMessage gives (a "-ERR" to CAPA, say, was not why); loggedIn: a
    // refusal came after the login, not to it.
    static FailureReason of(const QString& lastResponse, const QString& errorMessage, bool closed = false,
                            bool endedByClient = false, bool loggedIn = true);
    // A check that an error ended in the middle: the connection broke off.
    static FailureReason brokenOff();

    Source source() const { return m_source; }
    // In short words for the user.
    QString text() const { return m_text; }
    // The server's own words when it refused, made harmless for a window;
    // empty otherwise.
    QString serverWords() const { return m_serverWords; }

private:
    Source m_source = Source::NoAnswer;
    QString m_text;
    QString m_serverWords;
};
