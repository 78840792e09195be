#include "watch/failurereason.h"

#include "pop3/headertext.h"
#include "pop3/pop3client.h"
#include "pop3/responsecode.h"
#include "watch/securitytexts.h"

namespace {

// The client's own reasons, which its trace words for a developer, in short
// words for the user. A reason with a part of its own (the server's address)
// is matched by what comes before it; the part is left out, as the user
// knows the server.
struct ClientReason
{
    const char* text;   // the client's words, or what comes before the part
    const char* phrase; // the user's words, for translation
    bool prefix = false;
};
constexpr ClientReason kClientReasons[] = {
    {"-ERR Receive Timeout", QT_TRANSLATE_NOOP("FailureReason", "the server did not answer in time")},
    {"-ERR Disconneced unexpectedly", QT_TRANSLATE_NOOP("FailureReason", "the connection broke off")},
    {"-ERR Reply too long", QT_TRANSLATE_NOOP("FailureReason", "the server's answer was too long")},
    {"-ERR No host specified", QT_TRANSLATE_NOOP("FailureReason", "no server address is given")},
    {"-ERR Invalid character in user name",
     QT_TRANSLATE_NOOP("FailureReason", "the user ID holds a bad character")},
    {"-ERR Invalid character in password",
     QT_TRANSLATE_NOOP("FailureReason", "the password holds a bad character")},
    {"-ERR Invalid character in token",
     QT_TRANSLATE_NOOP("FailureReason", "the token holds a bad character")},
    {"-ERR The server offers no token login (SASL XOAUTH2 or OAUTHBEARER)",
     QT_TRANSLATE_NOOP("FailureReason", "the server offers no sign-in by token")},
    {"-ERR The token is sent only over an encrypted connection (STLS or TLS)",
     QT_TRANSLATE_NOOP("FailureReason", "the token needs an encrypted line")},
    {"-ERR AUTH: the server sent no challenge",
     QT_TRANSLATE_NOOP("FailureReason", "the server broke off the sign-in")},
    {"-ERR Can't connect to host ", QT_TRANSLATE_NOOP("FailureReason", "the server could not be reached"),
     true},
    {"-ERR SetAddr: Cannot convert host address ",
     QT_TRANSLATE_NOOP("FailureReason", "the server's name was not found"), true},
};

// The client's reason in the user's words; any other text of the client's
// (a command out of turn, a socket's own error) is a connection that failed.
QString inUsersWords(const QString& clientText)
{
    for (const ClientReason& reason : kClientReasons) {
        if (reason.prefix ? clientText.startsWith(QLatin1String(reason.text))
                          : clientText == QLatin1String(reason.text))
            return FailureReason::tr(reason.phrase);
    }
    return FailureReason::tr("the connection failed");
}

} // namespace

FailureReason FailureReason::of(const TPop3Client& pop)
{
    FailureReason reason;
    const QString hint = SecurityTexts::StopHint(pop.LastSecurityStop(), pop.LastTlsFailure());
    if (!hint.isEmpty()) {
        reason.m_source = Source::Security;
        reason.m_text = hint;
        return reason;
    }
    const QString reply = pop.LastResponse();
    if (!pop.Encrypted() && ResponseCode::refusesClearText(reply)) {
        reason.m_source = Source::Security;
        reason.m_text = SecurityTexts::ClearTextRefusedHint();
        return reason;
    }
    reason.m_source = Source::ServerRefused;
    switch (ResponseCode::of(reply, pop.Capabilities())) {
    case ResponseCode::InUse:
        reason.m_text = tr("another program is using the mailbox");
        break;
    case ResponseCode::LoginDelay:
        reason.m_text = tr("the server asks for fewer logins");
        break;
    case ResponseCode::SysTemp:
        reason.m_text = tr("the mail server has a passing problem");
        break;
    case ResponseCode::SysPerm:
        reason.m_text = tr("the mail server has a lasting problem");
        break;
    case ResponseCode::Auth:
    case ResponseCode::None:
        break;
    }
    if (!reason.m_text.isEmpty()) {
        reason.m_serverWords = VisibleText(DecodeHeaderText(reply));
        return reason;
    }
    // A session that ended by itself was closed by the server (or the line
    // dropped); one whose reply ran out of time the client closed itself.
    return of(pop.LastResponse(), pop.ErrorMessage(),
              pop.ProtocolState() == pop3Disconnected && !pop.LastReplyTimedOut(), pop.EndedByClient(),
              pop.ProtocolState() == pop3Transaction);
}

FailureReason FailureReason::brokenOff()
{
    FailureReason reason;
    reason.m_source = Source::ClientError;
    reason.m_text = inUsersWords(QStringLiteral("-ERR Disconneced unexpectedly"));
    return reason;
}

FailureReason FailureReason::of(const QString& lastResponse, const QString& errorMessage, bool closed,
                                bool endedByClient, bool loggedIn)
{
    FailureReason reason;
    if (endedByClient && !errorMessage.isEmpty()) {
        reason.m_source = Source::ClientError;
        reason.m_text = inUsersWords(errorMessage);
    } else if (lastResponse.startsWith(QLatin1Char('-'))) {
        reason.m_source = Source::ServerRefused;
        reason.m_text = loggedIn ? tr("the server refused the request") : tr("the server refused the login");
        // The server's own words reach a window: nothing in them may steer it.
        reason.m_serverWords = VisibleText(DecodeHeaderText(lastResponse));
    } else if (!errorMessage.isEmpty()) {
        reason.m_source = Source::ClientError;
        reason.m_text = inUsersWords(errorMessage);
    } else if (lastResponse.isEmpty() && closed) {
        reason.m_source = Source::Closed;
        reason.m_text = tr("the server closed the connection");
    } else if (lastResponse.isEmpty()) {
        reason.m_source = Source::NoAnswer;
        reason.m_text = tr("the server did not answer in time");
    } else {
        reason.m_source = Source::OddAnswer;
        reason.m_text = tr("the server sent an unexpected answer");
    }
    return reason;
}
