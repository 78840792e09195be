/*
 * Decodes one multi-byte sequence: the lead byte fixes its length and smallest legal value, and
 * each continuation byte adds six bits. The index must lie within bytes, since the lead is read
 * without a bounds check.
 */
#include "pop3/utf8sequence.h"

Utf8Sequence ReadUtf8Sequence(QByteArrayView bytes, qsizetype at)
{
    Utf8Sequence sequence;
    const auto lead = static_cast<unsigned char>(bytes[at]);
    int length = 0;
    char32_t smallest = 0;
    char32_t cp = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
        smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        smallest = 0x10000;
    } else {
        return sequence;
    }
    int taken = 1;
    while (taken < length && at + taken < bytes.size()) {
        const auto next = static_cast<unsigned char>(bytes[at + taken]);
        if ((next & 0xC0) != 0x80)
            break;
        cp = (cp << 6) | (next & 0x3F);
        ++taken;
    }
    // Set before the checks so that a caller can step over ill-formed input: E2 82 41 gives taken
    // 2, length 0.
    sequence.taken = taken;
    if (taken < length || cp < smallest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return sequence;
    sequence.length = length;
    sequence.codePoint = cp;
    return sequence;
}
