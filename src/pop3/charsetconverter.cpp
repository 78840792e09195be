#include "pop3/charsetconverter.h"

#include "pop3/utf8sequence.h"

#include <cerrno>
#include <iconv.h>

namespace {

constexpr char16_t kReplacement = 0xFFFD;
constexpr char kReplacementUtf8[] = "\xEF\xBF\xBD";

void appendCodePoint(QString& out, char32_t cp)
{
    if (cp < 0x10000) {
        out += QChar(char16_t(cp));
    } else {
        out += QChar(QChar::highSurrogate(cp));
        out += QChar(QChar::lowSurrogate(cp));
    }
}

void appendAscii(QByteArrayView bytes, QString& out)
{
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += QChar(b < 0x80 ? char16_t(b) : kReplacement);
    }
}

// Converts bytes of charset through iconv. False when iconv does not know the
// charset; a byte that is invalid in it becomes U+FFFD and the rest goes on.
bool appendIconv(const QByteArray& charset, QByteArrayView bytes, QString& out)
{
    iconv_t cd = iconv_open("UTF-8", charset.constData());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;

    QByteArray utf8;
    char buffer[1024];
    char* in = const_cast<char*>(bytes.data()); // iconv does not write the input
    size_t inLeft = size_t(bytes.size());
    while (inLeft > 0) {
        char* outNext = buffer;
        size_t outLeft = sizeof buffer;
        const size_t result = iconv(cd, &in, &inLeft, &outNext, &outLeft);
        const int error = errno;
        utf8.append(buffer, outNext - buffer);
        if (result != size_t(-1))
            break;
        if (error == E2BIG) {
            if (outNext == buffer)
                break; // no progress: a converter that cannot go on
            continue;
        }
        utf8.append(kReplacementUtf8);
        if (error == EILSEQ) {
            ++in; // step over the offending byte and carry on
            --inLeft;
        } else {
            break; // EINVAL, a sequence cut short at the end, or worse
        }
    }
    // Return a stateful charset (ISO-2022-JP and kin) to its initial state.
    for (int rounds = 0; rounds < 4; ++rounds) {
        char* outNext = buffer;
        size_t outLeft = sizeof buffer;
        const size_t result = iconv(cd, nullptr, nullptr, &outNext, &outLeft);
        utf8.append(buffer, outNext - buffer);
        if (result != size_t(-1) || errno != E2BIG)
            break;
    }
    iconv_close(cd);

    // iconv's UTF-8 is well-formed; read it through the checking decoder anyway.
    CharsetConverter::appendUtf8(utf8, out);
    return true;
}

enum class Charset
{
    Utf8,
    Ascii,
    Latin1,
    Windows1252,
    Other
};

Charset classify(const QByteArray& lowerName)
{
    if (lowerName == "utf-8" || lowerName == "utf8")
        return Charset::Utf8;
    if (lowerName == "us-ascii" || lowerName == "ascii")
        return Charset::Ascii;
    if (lowerName == "iso-8859-1" || lowerName == "iso_8859-1" || lowerName == "latin1")
        return Charset::Latin1;
    if (lowerName == "windows-1252" || lowerName == "cp1252")
        return Charset::Windows1252;
    return Charset::Other;
}

// Names of the machine's own forms ("wchar_t" in glibc, "char" in other
// iconvs): no mail means them, and the result must not depend on the machine.
bool isMachineForm(const QByteArray& lowerName)
{
    return lowerName == "char" || lowerName == "wchar_t";
}

} // namespace

bool CharsetConverter::appendUtf8(QByteArrayView bytes, QString& out)
{
    bool wellFormed = true;
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out += QChar(char16_t(lead));
            ++i;
            continue;
        }
        const Utf8Sequence sequence = ReadUtf8Sequence(bytes, i);
        if (sequence.length == 0) {
            out += QChar(kReplacement);
            wellFormed = false;
            i += sequence.taken; // resume at the byte that broke the sequence
            continue;
        }
        appendCodePoint(out, sequence.codePoint);
        i += sequence.length;
    }
    return wellFormed;
}

void CharsetConverter::appendWindows1252(QByteArrayView bytes, QString& out)
{
    // 0x80..0x9F; 0 marks the five bytes the code page leaves unassigned.
    static constexpr char16_t high[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
    };
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80 && b <= 0x9F) {
            const char16_t mapped = high[b - 0x80];
            out += QChar(mapped ? mapped : kReplacement);
        } else {
            out += QChar(char16_t(b));
        }
    }
}

void CharsetConverter::appendLatin1(QByteArrayView bytes, QString& out)
{
    out += QLatin1String(bytes.data(), bytes.size());
}

bool CharsetConverter::isKnown(const QByteArray& lowerName)
{
    if (classify(lowerName) != Charset::Other)
        return true;
    if (isMachineForm(lowerName))
        return false;
    iconv_t cd = iconv_open("UTF-8", lowerName.constData());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv_close(cd);
    return true;
}

bool CharsetConverter::append(const QByteArray& lowerName, QByteArrayView bytes, QString& out)
{
    switch (classify(lowerName)) {
    case Charset::Utf8:
        appendUtf8(bytes, out);
        return true;
    case Charset::Ascii:
        appendAscii(bytes, out);
        return true;
    case Charset::Latin1:
        appendLatin1(bytes, out);
        return true;
    case Charset::Windows1252:
        appendWindows1252(bytes, out);
        return true;
    case Charset::Other:
        break;
    }
    return !isMachineForm(lowerName) && appendIconv(lowerName, bytes, out);
}
