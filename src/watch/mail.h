// Mail: one mail of a mailbox as the watch, the pop-ups and the summary know it.
#pragma once

#include <QByteArray>
#include <QString>

// One mail of a mailbox. Its identity tells it apart from every other mail:
// its number on the server when it was read, the server's unique id (empty
// when the server gives none), its size in octets and the digest of its
// whole header block. Its header is what the user is shown: the decoded
// sender and subject (all that follows "From:" and "Subject:") and the
// header lines a pop-up box shows. A mail found new by its id alone has only
// its number and id.
struct Mail
{
    int number = 0;
    QString uidl;
    qint64 octets = 0;
    QByteArray headerDigest;

    QString from;
    QString subject;
    QString headerText;
    // Given up: the server never handed out its header (the subject says so).
    bool unreadable = false;

    // A mail known by its number (and the server's id) alone.
    static Mail at(int number, const QString& uidl = {})
    {
        Mail mail;
        mail.number = number;
        mail.uidl = uidl;
        return mail;
    }
};
