#include "watch/failurereason.h"

#include "pop3/headertext.h"
#include "pop3/pop3client.h"
#include "pop3/responsecode.h"
#include "watch/securitytexts.h"

namespace {

// The client's own reasons. In English they are told as the client words
// them; another language has its own words for them. A reason with a part
// of its own (the server's address) is matched by what comes before it.
struct ClientReason
{
    const char* text;   // the client's words, or what comes before the part
    const char* phrase; // its phrase for translation; %1 the part
};
constexpr ClientReason kClientReasons[] = {
    {"-ERR Receive Timeout", QT_TRANSLATE_NOOP("FailureReason", "-ERR Receive Timeout")},
    {"-ERR Disconneced unexpectedly", QT_TRANSLATE_NOOP("FailureReason", "-ERR Disconneced unexpectedly")},
    {"-ERR Reply too long", QT_TRANSLATE_NOOP("FailureReason", "-ERR Reply too long")},
    {"-ERR No host specified", QT_TRANSLATE_NOOP("FailureReason", "-ERR No host specified")},
    {"-ERR Invalid character in user name",
     QT_TRANSLATE_NOOP("FailureReason", "-ERR Invalid character in user name")},
    {"-ERR Invalid character in password",
     QT_TRANSLATE_NOOP("FailureReason", "-ERR Invalid character in password")},
    {"-ERR Invalid character in token",
     QT_TRANSLATE_NOOP("FailureReason", "-ERR Invalid character in token")},
    {"-ERR The server offers no token login (SASL XOAUTH2 or OAUTHBEARER)",
     QT_TRANSLATE_NOOP("FailureReason",
                       "-ERR The server offers no token login (SASL XOAUTH2 or OAUTHBEARER)")},
    {"-ERR The token is sent only over an encrypted connection (STLS or TLS)",
     QT_TRANSLATE_NOOP("FailureReason",
                       "-ERR The token is sent only over an encrypted connection (STLS or TLS)")},
    {"-ERR AUTH: the server sent no challenge",
     QT_TRANSLATE_NOOP("FailureReason", "-ERR AUTH: the server sent no challenge")},
};
constexpr ClientReason kClientReasonsWithPart[] = {
    {"-ERR Can't connect to host ", QT_TRANSLATE_NOOP("FailureReason", "-ERR Can't connect to host %1")},
    {"-ERR SetAddr: Cannot convert host address ",
     QT_TRANSLATE_NOOP("FailureReason", "-ERR SetAddr: Cannot convert host address %1")},
};

// The client's reason in the user's language; unchanged in English and for
// any text the client does not word itself.
QString inUsersLanguage(const QString& clientText)
{
    for (const ClientReason& reason : kClientReasons) {
        if (clientText == QLatin1String(reason.text))
            return FailureReason::tr(reason.phrase);
    }
    for (const ClientReason& reason : kClientReasonsWithPart) {
        const QLatin1String before(reason.text);
        const QString translated = FailureReason::tr(reason.phrase);
        if (clientText.startsWith(before) && translated != QLatin1String(reason.phrase))
            return translated.arg(clientText.mid(before.size()));
    }
    return clientText;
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
        return reason;
    case ResponseCode::LoginDelay:
        reason.m_text = tr("the server asks to wait between logins");
        return reason;
    case ResponseCode::SysTemp:
        reason.m_text = tr("the mail server has a passing problem");
        return reason;
    case ResponseCode::SysPerm:
        reason.m_text = tr("the mail server has a lasting problem");
        return reason;
    case ResponseCode::Auth:
    case ResponseCode::None:
        break;
    }
    // A session that ended by itself was closed by the server (or the line
    // dropped); one whose reply ran out of time the client closed itself.
    return of(pop.LastResponse(), pop.ErrorMessage(),
              pop.ProtocolState() == pop3Disconnected && !pop.LastReplyTimedOut(), pop.EndedByClient());
}

FailureReason FailureReason::of(const QString& lastResponse, const QString& errorMessage, bool closed,
                                bool endedByClient)
{
    FailureReason reason;
    if (endedByClient && !errorMessage.isEmpty()) {
        reason.m_source = Source::ClientError;
        reason.m_text = VisibleText(inUsersLanguage(errorMessage));
    } else if (lastResponse.startsWith(QLatin1Char('-'))) {
        reason.m_source = Source::ServerRefused;
        // The server's own words reach a window: nothing in them may steer it.
        reason.m_text = VisibleText(DecodeHeaderText(lastResponse));
    } else if (!errorMessage.isEmpty()) {
        reason.m_source = Source::ClientError;
        reason.m_text = VisibleText(inUsersLanguage(errorMessage));
    } else if (lastResponse.isEmpty() && closed) {
        reason.m_source = Source::Closed;
        reason.m_text = tr("the server closed the connection");
    } else if (lastResponse.isEmpty()) {
        reason.m_source = Source::NoAnswer;
        reason.m_text = tr("the server did not answer in time");
    } else {
        reason.m_source = Source::OddAnswer;
        reason.m_text = tr("the server's answer was not understood");
    }
    return reason;
}
