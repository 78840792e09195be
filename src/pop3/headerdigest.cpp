#include "pop3/headerdigest.h"

void HeaderDigest::Reset()
{
    m_hash.reset();
}

void HeaderDigest::Take(const QString& line)
{
    // One character per byte, as the client holds wire text; the line end
    // keeps "ab" + "c" apart from "a" + "bc".
    m_hash.addData(line.toLatin1());
    m_hash.addData(QByteArrayView("\n"));
}

QByteArray HeaderDigest::Result() const
{
    return m_hash.result();
}
