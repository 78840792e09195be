#include "pop3/headertext.h"

#include "pop3/charsetconverter.h"

#include <QByteArray>
#include <QByteArrayView>

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// A charset name longer than this is no charset anyone uses; the bound also
// keeps each attempt to read an encoded word short.
constexpr qsizetype kMaxCharsetName = 64;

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
    if (!CharsetConverter::isKnown(charset))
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
        if (!CharsetConverter::append(charset, bytes, out))
            CharsetConverter::appendLatin1(wire.sliced(sourceStart, sourceEnd - sourceStart), out);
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
    if (CharsetConverter::appendUtf8(run, asUtf8))
        out += asUtf8;
    else
        CharsetConverter::appendWindows1252(run, out);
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

namespace {

// Characters that would change a text's layout or direction, or hide in it
// unseen, without a mark of their own.
bool isHiddenFormat(char32_t c)
{
    return (c >= 0x80 && c <= 0x9F)           // C1 controls
           || c == 0x061C                     // arabic letter mark
           || c == 0x200B                     // zero width space
           || c == 0x200E || c == 0x200F      // left-to-right and right-to-left marks
           || c == 0x2028 || c == 0x2029      // line and paragraph separators
           || (c >= 0x202A && c <= 0x202E)    // embeddings and overrides
           || (c >= 0x2066 && c <= 0x206F)    // isolates, and the deprecated format characters
           || c == 0xFEFF                     // byte order mark, zero width no-break space
           || (c >= 0xE0000 && c <= 0xE007F); // tag characters
}

} // namespace

QString VisibleText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            const QChar low = text.at(++i);
            if (isHiddenFormat(QChar::surrogateToUcs4(c, low))) {
                out += QChar(kReplacement);
            } else {
                out += c;
                out += low;
            }
        } else if (u == '\t') {
            out += QLatin1Char(' ');
        } else if (u < 0x20) {
            out += QChar(char16_t(0x2400 + u));
        } else if (u == 0x7F) {
            out += QChar(char16_t(0x2421));
        } else if (isHiddenFormat(u) || c.isSurrogate()) {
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
