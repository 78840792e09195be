#pragma once

#include <QString>

class TPop3Client;

// A mail as the summary listed it: its number then, its size in octets and
// its decoded sender and subject (all that follows "From:" and "Subject:").
struct TListedMail
{
    int number = 0;
    qint64 octets = 0;
    QString from;
    QString subject;
};

enum class SameMail
{
    Yes,      // the server's mail n is the listed mail
    Changed,  // it is another mail, or there is none
    NoAnswer, // the server could not be asked (no connection, no login, a dropped line)
};

// Asks in the client's session (logging in if need be, leaving it open)
// whether the server's mail listed.number is still the listed mail: LIST n
// gives its size and TOP n 0 its sender and subject, decoded as the check
// decodes them. The client's OnMessageLine handler and MsgLines are as they
// were afterwards.
SameMail CheckSameMail(TPop3Client& pop, const TListedMail& listed);
