#include "pop3/headertext.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cerrno>
#include <iconv.h>

namespace {

constexpr char16_t kReplacement = 0xFFFD;
constexpr char kReplacementUtf8[] = "\xEF\xBF\xBD";

// A charset name longer than this is no charset anyone uses; the bound also
// keeps each attempt to read an encoded word short.
constexpr qsizetype kMaxCharsetName = 64;

void appendCodePoint(QString& out, char32_t cp)
{
    if (cp < 0x10000) {
        out += QChar(char16_t(cp));
    } else {
        out += QChar(QChar::highSurrogate(cp));
        out += QChar(QChar::lowSurrogate(cp));
    }
}

// --- bytes of one charset to text ------------------------------------------

// Appends the UTF-8 of bytes to out. Each ill-formed sequence (RFC 3629: a
// stray byte, an overlong form, a surrogate, beyond U+10FFFF, cut short)
// becomes one U+FFFD. Returns whether the bytes were all well-formed.
bool appendUtf8(QByteArrayView bytes, QString& out)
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
        int length = 0;
        char32_t cp = 0;
        char32_t smallest = 0;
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
            out += QChar(kReplacement);
            wellFormed = false;
            ++i;
            continue;
        }
        int taken = 1;
        while (taken < length && i + taken < n) {
            const auto next = static_cast<unsigned char>(bytes[i + taken]);
            if ((next & 0xC0) != 0x80)
                break;
            cp = (cp << 6) | (next & 0x3F);
            ++taken;
        }
        if (taken < length || cp < smallest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out += QChar(kReplacement);
            wellFormed = false;
            i += taken; // resume at the byte that broke the sequence
            continue;
        }
        appendCodePoint(out, cp);
        i += length;
    }
    return wellFormed;
}

// Windows-1252 is built in rather than asked of iconv: it is the reading of
// every raw header run that is not UTF-8, so it must work on any system.
void appendWindows1252(QByteArrayView bytes, QString& out)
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

void appendLatin1(QByteArrayView bytes, QString& out)
{
    for (const char c : bytes)
        out += QChar(char16_t(static_cast<unsigned char>(c)));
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
    appendUtf8(utf8, out);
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

bool isKnownCharset(const QByteArray& lowerName)
{
    if (classify(lowerName) != Charset::Other)
        return true;
    // Names of the machine's own forms ("wchar_t" in glibc, "char" in other
    // iconvs): no mail means them, and the result must not depend on the machine.
    if (lowerName == "char" || lowerName == "wchar_t")
        return false;
    iconv_t cd = iconv_open("UTF-8", lowerName.constData());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv_close(cd);
    return true;
}

bool appendInCharset(const QByteArray& lowerName, QByteArrayView bytes, QString& out)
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
    return appendIconv(lowerName, bytes, out);
}

// --- encoded words -----------------------------------------------------------

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Base64 with its padding optional (many mailers leave it off) but otherwise
// strict: no foreign character, "=" only at the end, no impossible length.
bool decodeBase64(QByteArrayView text, QByteArray& out)
{
    unsigned accumulator = 0;
    int bits = 0;
    qsizetype i = 0;
    for (; i < text.size() && text[i] != '='; ++i) {
        const int value = base64Value(text[i]);
        if (value < 0)
            return false;
        accumulator = ((accumulator << 6) | unsigned(value)) & 0xFFFFFFu;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.append(char((accumulator >> bits) & 0xFF));
        }
    }
    const qsizetype data = i;
    for (; i < text.size(); ++i)
        if (text[i] != '=')
            return false;
    const qsizetype padding = text.size() - data;
    if (data % 4 == 1 || padding > 2)
        return false;
    return padding == 0 || (data + padding) % 4 == 0;
}

bool decodeQ(QByteArrayView text, QByteArray& out)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '_') {
            out.append(' ');
        } else if (c == '=') {
            if (i + 2 >= text.size())
                return false;
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high < 0 || low < 0)
                return false;
            out.append(char(high * 16 + low));
            i += 2;
        } else {
            out.append(c);
        }
    }
    return true;
}

bool isCharsetChar(char c)
{
    // RFC 2047's token (printable ASCII without blanks and especials), but
    // with "." and ":" that some iconv names hold. No "/" either way, so no
    // iconv option ("//IGNORE") can come in with the name.
    if (c <= ' ' || c >= 0x7F)
        return false;
    return !QByteArrayView("()<>@,;\"/[]?=\\").contains(c);
}

bool isEncodedTextChar(char c)
{
    return c > ' ' && c < 0x7F && c != '?';
}

bool isLinearWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

struct EncodedWord
{
    qsizetype end = 0;  // one past its "?="
    QByteArray charset; // lower case, language removed
    QByteArray bytes;   // the decoded octets
};

// Reads the encoded word that starts at s[start] ("=?"). False when there is
// none: malformed, or of a charset that cannot be converted.
bool readEncodedWord(QByteArrayView s, qsizetype start, EncodedWord& word)
{
    const qsizetype n = s.size();
    qsizetype i = start + 2;
    const qsizetype nameStart = i;
    while (i < n && i - nameStart <= kMaxCharsetName && isCharsetChar(s[i]))
        ++i;
    if (i >= n || s[i] != '?' || i == nameStart || i - nameStart > kMaxCharsetName)
        return false;
    QByteArrayView name = s.sliced(nameStart, i - nameStart);
    if (const qsizetype star = name.indexOf('*'); star >= 0)
        name = name.first(star); // RFC 2231 language: "UTF-8*en"
    if (name.isEmpty())
        return false;

    ++i;
    if (i + 1 >= n || s[i + 1] != '?')
        return false;
    const char encoding = s[i];
    i += 2;

    const qsizetype textStart = i;
    while (i < n && isEncodedTextChar(s[i]))
        ++i;
    if (i + 1 >= n || s[i] != '?' || s[i + 1] != '=')
        return false;
    const QByteArrayView text = s.sliced(textStart, i - textStart);

    QByteArray bytes;
    if (encoding == 'B' || encoding == 'b') {
        if (!decodeBase64(text, bytes))
            return false;
    } else if (encoding == 'Q' || encoding == 'q') {
        if (!decodeQ(text, bytes))
            return false;
    } else {
        return false;
    }

    QByteArray charset = name.toByteArray().toLower();
    if (!isKnownCharset(charset))
        return false;
    word.end = i + 2;
    word.charset = std::move(charset);
    word.bytes = std::move(bytes);
    return true;
}

// Decoded words waiting to be converted: adjacent words of one charset are
// converted as one, so a character split between them comes out whole.
struct PendingWords
{
    QByteArray charset;
    QByteArray bytes;
    // Where the words stood in the wire text, for a converter that fails late.
    qsizetype sourceStart = 0;
    qsizetype sourceEnd = 0;
    bool active = false;

    void start(const EncodedWord& word, qsizetype at)
    {
        charset = word.charset;
        bytes = word.bytes;
        sourceStart = at;
        sourceEnd = word.end;
        active = true;
    }

    void extend(const EncodedWord& word)
    {
        bytes += word.bytes;
        sourceEnd = word.end;
    }

    void flushInto(QByteArrayView wire, QString& out)
    {
        if (!active)
            return;
        if (!appendInCharset(charset, bytes, out))
            appendLatin1(wire.sliced(sourceStart, sourceEnd - sourceStart), out);
        charset.clear();
        bytes.clear();
        active = false;
    }
};

void flushPlainRun(QByteArray& run, QString& out)
{
    if (run.isEmpty())
        return;
    QString asUtf8;
    if (appendUtf8(run, asUtf8))
        out += asUtf8;
    else
        appendWindows1252(run, out);
    run.clear();
}

bool allLinearWhiteSpace(QByteArrayView bytes)
{
    for (const char c : bytes)
        if (!isLinearWhiteSpace(c))
            return false;
    return true;
}

} // namespace

QString DecodeHeaderText(const QString& wireText)
{
    const QByteArray wire = wireText.toLatin1();
    const QByteArrayView s(wire);
    QString out;
    out.reserve(wire.size());

    QByteArray plain; // the plain run since the last decoded word
    PendingWords pending;
    qsizetype i = 0;
    while (i < s.size()) {
        EncodedWord word;
        if (s[i] == '=' && i + 1 < s.size() && s[i + 1] == '?' && readEncodedWord(s, i, word)) {
            if (pending.active && allLinearWhiteSpace(plain)) {
                // RFC 2047, 6.2: white space between two encoded words is not shown.
                plain.clear();
                if (pending.charset == word.charset) {
                    pending.extend(word);
                    i = word.end;
                    continue;
                }
            }
            pending.flushInto(s, out);
            flushPlainRun(plain, out);
            pending.start(word, i);
            i = word.end;
            continue;
        }
        plain.append(s[i]);
        ++i;
    }
    pending.flushInto(s, out);
    flushPlainRun(plain, out);
    return out;
}

QString VisibleText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
        } else if (u == '\t') {
            out += QLatin1Char(' ');
        } else if (u < 0x20) {
            out += QChar(char16_t(0x2400 + u));
        } else if (u == 0x7F) {
            out += QChar(char16_t(0x2421));
        } else if ((u >= 0x80 && u <= 0x9F) || u == 0x2028 || u == 0x2029 || (u >= 0x202A && u <= 0x202E) ||
                   (u >= 0x2066 && u <= 0x2069) || c.isSurrogate()) {
            out += QChar(kReplacement);
        } else {
            out += c;
        }
    }
    return out;
}

QString ShortenForBox(const QString& text)
{
    constexpr int kLongest = 253;
    constexpr int kKept = 251;

    // Units of the first kKept code points, and whether more than kLongest follow.
    qsizetype units = 0;
    qsizetype cutAt = -1;
    int points = 0;
    while (units < text.size() && points <= kLongest) {
        if (points == kKept)
            cutAt = units;
        const bool pair = text.at(units).isHighSurrogate() && units + 1 < text.size() &&
                          text.at(units + 1).isLowSurrogate();
        units += pair ? 2 : 1;
        ++points;
    }
    if (points <= kLongest)
        return text;

    // Keep a base character together with the marks that follow it, unless
    // that would take more than a few characters off (a run of marks alone).
    constexpr int kMostMarks = 32;
    qsizetype cut = cutAt;
    auto isMarkAt = [&text](qsizetype at) {
        const char32_t cp = text.at(at).isHighSurrogate() && at + 1 < text.size()
                                ? QChar::surrogateToUcs4(text.at(at), text.at(at + 1))
                                : text.at(at).unicode();
        const QChar::Category category = QChar::category(cp);
        return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
               category == QChar::Mark_Enclosing;
    };
    auto previous = [&text](qsizetype at) {
        return at >= 2 && text.at(at - 1).isLowSurrogate() && text.at(at - 2).isHighSurrogate() ? at - 2
                                                                                                : at - 1;
    };
    if (isMarkAt(cut)) {
        qsizetype base = cut;
        int steps = 0;
        while (base > 0 && isMarkAt(base) && steps <= kMostMarks) {
            base = previous(base);
            ++steps;
        }
        if (!isMarkAt(base) && steps <= kMostMarks)
            cut = base;
    }
    return text.left(cut) + QLatin1String("....");
}
