// CheckSameMail: whether the server's mail n is still the mail the summary listed.
#pragma once

#include <QString>

class TPop3Client;

// A mail as the summary listed it: its number then, its size in octets, its
// decoded sender and subject (all that follows "From:" and "Subject:") and
// what tells it apart from every other mail: the server's unique id when the
// server gives ids, and the digest of its whole header block.
struct ListedMail
{
    int number = 0;
    qint64 octets = 0;
    QString from;
    QString subject;
    QString uidl;
    QByteArray headerDigest;
};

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
// tell two look-alike mails apart. The client's OnMessageLine handler and
// MsgLines are as they were afterwards.
SameMail CheckSameMail(TPop3Client& pop, const ListedMail& listed);
