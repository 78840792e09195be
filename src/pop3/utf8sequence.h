// ReadUtf8Sequence: one UTF-8 sequence, for the text decoders.
#pragma once

#include <QByteArrayView>

// One UTF-8 sequence (RFC 3629) read at a byte of 0x80 or above.
struct Utf8Sequence
{
    // The bytes of a well-formed sequence; 0 when it is ill-formed (a stray
    // byte, an overlong form, a surrogate, beyond U+10FFFF, cut short).
    int length = 0;
    // The bytes that belong to it, well-formed or not: an ill-formed one ends
    // before the byte that broke it, and is at least its lead byte.
    int taken = 1;
    char32_t codePoint = 0;
};

Utf8Sequence ReadUtf8Sequence(QByteArrayView bytes, qsizetype at);
