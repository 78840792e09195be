#include "watch/failurereason.h"

#include "pop3/headertext.h"
#include "pop3/pop3client.h"
#include "pop3/responsecode.h"
#include "watch/securitytexts.h"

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
        reason.m_text = VisibleText(errorMessage);
    } else if (lastResponse.startsWith(QLatin1Char('-'))) {
        reason.m_source = Source::ServerRefused;
        // The server's own words reach a window: nothing in them may steer it.
        reason.m_text = VisibleText(DecodeHeaderText(lastResponse));
    } else if (!errorMessage.isEmpty()) {
        reason.m_source = Source::ClientError;
        reason.m_text = VisibleText(errorMessage);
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
