/*
 * Copies the input to a new array in one pass, sorting each position into ASCII, a decoded
 * multi-byte sequence or a lone high byte, and escaping just the controls.
 */
#include "terminaltext.h"

#include "pop3/utf8sequence.h"

namespace {

void appendEscaped(QByteArray& out, unsigned char byte)
{
    // The padding keeps two digits for small values: 7 gives \x07, not \x7.
    out += "\\x" + QByteArray::number(byte, 16).rightJustified(2, '0');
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
        const Utf8Sequence sequence = ReadUtf8Sequence(bytes, i);
        const int length = sequence.length;
        if (length == 0) {
            // A lone byte: a C1 control on a terminal that reads 8-bit codes.
            if (byte <= 0x9F)
                appendEscaped(shown, byte);
            else
                shown += char(byte);
            continue;
        }
        for (int k = 0; k < length; ++k) {
            // Tests the code point, not the byte, because continuation bytes also fall in 80..9F:
            // C3 80 (U+00C0) passes whole, while C2 9B (U+009B) becomes \xc2\x9b.
            if (sequence.codePoint <= 0x9F)
                appendEscaped(shown, static_cast<unsigned char>(bytes[i + k]));
            else
                shown += bytes[i + k];
        }
        // The loop's own ++i steps over the last byte of the sequence.
        i += length - 1;
    }
    return shown;
}
