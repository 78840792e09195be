// DeleteOutcome: what became of a delete of a listed mail on the server.
#pragma once

#include <QString>

// What became of a delete of a listed mail on the server, for the window
// that tells the user. Only Deleted marked the mail; the re-check that
// follows commits it.
struct DeleteOutcome
{
    enum class Result
    {
        Deleted,  // DELE answered "+OK"
        Refused,  // the server answered DELE with "-ERR" (detail: its reply)
        NoAnswer, // DELE had no answer
        Changed,  // the server's mail n is another mail now, or there is none
        NotAsked, // the server could not be asked whether it is still the mail
        Busy,     // an exchange runs: nothing was sent
        NoLogin,  // no access token for the login (detail: why)
    };
    Result result = Result::Busy;
    QString detail;
};
