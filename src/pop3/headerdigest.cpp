#include "pop3/headerdigest.h"

void THeaderDigest::Reset()
{
    m_hash.reset();
}

void THeaderDigest::Take(const QString& line)
{
    // One character per byte, as the client holds wire text; the line end
    // keeps "ab" + "c" apart from "a" + "bc".
    m_hash.addData(line.toLatin1());
    m_hash.addData(QByteArrayView("\n"));
}

QByteArray THeaderDigest::Result() const
{
    return m_hash.result();
}
