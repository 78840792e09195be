// LoginOutcome: which field a failed login attempt hands the focus to.
#include "watch/loginoutcome.h"

LoginOutcome::Focus LoginOutcome::focus() const
{
    if (signInFailed)
        return Focus::AsReported;
    if (stoppedAtConnect || securityStop || clearTextRefused)
        return Focus::Address;
    if (authRefused)
        return Focus::AsReported;
    // A connection failure that a report recognised.
    if (connectionFailed())
        return Focus::Address;
    if (serverBusy)
        return Focus::Password; // kept: the next try needs only Enter
    // Refused in words the reports do not know, no answer in time, no host:
    // where the session stopped when the server said no, the address for
    // every other failure.
    if (reason.source() == FailureReason::Source::ServerRefused && stateAtFailure == pop3WaitingUser)
        return Focus::UserId;
    if (reason.source() == FailureReason::Source::ServerRefused && stateAtFailure == pop3WaitingPass)
        return Focus::Password;
    return Focus::Address;
}
