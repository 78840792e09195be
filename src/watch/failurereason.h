// FailureReason: why the client's last status query failed, in words for the user.
#pragma once

#include <QCoreApplication>
#include <QString>

class TPop3Client;

// Why the last status query of the client failed, in words for the user:
// the client's own error text when the client ended the attempt, else the
// server's negative reply, else the client's own error text, else what
// the silence, the closed line or the odd answer means. A connection stopped
// for its security, and a refusal with a response code the server announced,
// are told in the program's own short words. Read it before Quit, whose reply
// replaces the last response.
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
    // errorMessage gives (a "-ERR" to CAPA, say, was not why).
    static FailureReason of(const QString& lastResponse, const QString& errorMessage, bool closed = false,
                            bool endedByClient = false);

    Source source() const { return m_source; }
    QString text() const { return m_text; }

private:
    Source m_source = Source::NoAnswer;
    QString m_text;
};
