#include "terminaltext.h"

namespace {

void appendEscaped(QByteArray& out, unsigned char byte)
{
    out += "\\x" + QByteArray::number(byte, 16).rightJustified(2, '0');
}

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at bytes[at] (which is 0x80 or
// above) and its code point; 0 when it is not one.
int utf8Sequence(const QByteArray& bytes, qsizetype at, char32_t& codePoint)
{
    const auto lead = static_cast<unsigned char>(bytes[at]);
    int length = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    if (at + length > bytes.size())
        return 0;
    for (int i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(bytes[at + i]);
        if (!isContinuation(next))
            return 0;
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    if (codePoint < least || surrogate || codePoint > 0x10FFFF)
        return 0;
    return length;
}

} // namespace

QByteArray TerminalText(const QByteArray& bytes)
{
    QByteArray shown;
    shown.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80) {
            if ((byte < 0x20 && byte != '\t') || byte == 0x7F)
                appendEscaped(shown, byte);
            else
                shown += char(byte);
            continue;
        }
        char32_t codePoint = 0;
        const int length = utf8Sequence(bytes, i, codePoint);
        if (length == 0) {
            // A lone byte: a C1 control on a terminal that reads 8-bit codes.
            if (byte <= 0x9F)
                appendEscaped(shown, byte);
            else
                shown += char(byte);
            continue;
        }
        for (int k = 0; k < length; ++k) {
            if (codePoint <= 0x9F)
                appendEscaped(shown, static_cast<unsigned char>(bytes[i + k]));
            else
                shown += bytes[i + k];
        }
        i += length - 1;
    }
    return shown;
}
