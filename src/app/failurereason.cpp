#include "app/failurereason.h"

#include "pop3/headertext.h"
#include "pop3/pop3client.h"

FailureReason FailureReason::of(const TPop3Client& pop)
{
    // A session that ended by itself was closed by the server (or the line
    // dropped); one whose reply ran out of time the client closed itself.
    return of(pop.LastResponse(), pop.ErrorMessage(),
              pop.ProtocolState() == pop3Disconnected && !pop.LastReplyTimedOut());
}

FailureReason FailureReason::of(const QString& lastResponse, const QString& errorMessage, bool closed)
{
    FailureReason reason;
    if (lastResponse.startsWith(QLatin1Char('-'))) {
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
