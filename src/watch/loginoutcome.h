// LoginOutcome: what one login attempt came to, read once by the login window.
#pragma once

#include "pop3/pop3client.h"
#include "watch/failurereason.h"

// What one login attempt came to. While the client traces the attempt, the
// server error report notes here which kinds of the error table's rows fired
// (and shows their boxes at once); the attempt adds how its session ended.
// The login window then acts on it once: the box no report has shown, and
// the field that takes the focus for the correction.
struct LoginOutcome
{
    enum class Focus
    {
        AsReported, // where the error report put it
        UserId,
        Password,
        Address
    };

    // Noted by the error report; several may fire in one attempt.
    bool authRefused = false;      // the server refused the user or the password
    bool noConnection = false;     // no connection to the server could be made
    bool badAddress = false;       // the address cannot be turned into a network address
    bool serverBusy = false;       // the mailbox in use or a passing fault of the server
    bool clearTextRefused = false; // the server takes logins only over an encrypted connection

    // How the session ended.
    bool signInFailed = false;     // no token from the provider: told, and the focus placed
    bool stoppedAtConnect = false; // a connection failure a report told: no status query
    bool securityStop = false;     // the client stopped the connection for its security
    bool statSucceeded = false;
    bool encrypted = false;
    FailureReason reason; // why the status query failed, read before QUIT's reply
    TPop3State stateAtFailure = pop3Disconnected;

    bool connectionFailed() const { return noConnection || badAddress; }
    // A refusal told by a report ends the attempt even after a status query
    // that succeeded.
    bool loggedIn() const { return statSucceeded && !authRefused && !signInFailed; }
    // A failure that no report has told: the window says it in its own box.
    bool untold() const
    {
        return !loggedIn() && !signInFailed && !authRefused && !connectionFailed() && !serverBusy &&
               !clearTextRefused && !securityStop;
    }
    // The field the user corrects next, after a failed attempt.
    Focus focus() const;
};
