// CheckSameMail: whether the server's mail n is still the mail that was listed.
#pragma once

#include "watch/mail.h"

class TPop3Client;

enum class SameMail
{
    Yes,      // the server's mail n is the listed mail
    Changed,  // it is another mail, or there is none
    NoAnswer, // the server could not be asked (no connection, no login, a dropped line)
};

// Asks in the client's session (logging in if need be, leaving it open)
// whether the server's mail listed.number is still the listed mail: by
// UIDL n when the row has the server's id, else by LIST n (its size) and the
// digest of its TOP n 0 header block. Size, sender and subject alone never
// tell two look-alike mails apart; and when another mail of the server has
// the same size and header digest (twins that differ in the body alone),
// the mail cannot be told from it: Changed. The client's OnMessageLine handler and
// MsgLines are as they were afterwards.
SameMail CheckSameMail(TPop3Client& pop, const Mail& listed);
