// HeaderDigest: a digest of a mail's whole header block.
#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

// A digest of a mail's whole header block as a TOP n 0 reply hands it out,
// line by line. Two mails that differ anywhere in their header (a
// Message-ID, a Date) differ here, even when size, sender and subject agree.
class HeaderDigest
{
public:
    void Reset();                   // before each mail
    void Take(const QString& line); // each data line of the reply
    QByteArray Result() const;

private:
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
};
