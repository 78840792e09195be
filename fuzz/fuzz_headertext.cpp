// A TOP reply's data lines through the header capture, and the captured and
// raw texts through the decoding and display rules that a pop-up applies.
#include "fuzzcheck.h"
#include "fuzzlimits.h"

#include "pop3/headercapture.h"
#include "pop3/headertext.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace {

bool isHidden(char32_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x061c || c == 0x200b || c == 0x200e || c == 0x200f ||
           c == 0x2028 || c == 0x2029 || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x206f) ||
           c == 0xfeff || (c >= 0xe0000 && c <= 0xe007f);
}

// What a window gets to show: no control, separator, direction change or
// unpaired surrogate is left.
void checkVisible(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate()) {
            FUZZ_CHECK(i + 1 < text.size() && text[i + 1].isLowSurrogate());
            FUZZ_CHECK(!isHidden(QChar::surrogateToUcs4(c, text[i + 1])));
            ++i;
            continue;
        }
        FUZZ_CHECK(!c.isLowSurrogate());
        FUZZ_CHECK(!isHidden(c.unicode()));
    }
}

qsizetype codePoints(const QString& text)
{
    return qsizetype(text.toUcs4().size());
}

void checkShortened(const QString& text)
{
    const QString box = ShortenForBox(text);
    if (codePoints(text) <= 253) {
        FUZZ_CHECK(box == text);
        return;
    }
    FUZZ_CHECK(box.endsWith(QLatin1String("....")));
    FUZZ_CHECK(codePoints(box) <= 255);
    FUZZ_CHECK(text.startsWith(box.chopped(4)));
    // No surrogate pair is split by the cut.
    const qsizetype kept = box.size() - 4;
    FUZZ_CHECK(kept == 0 || !(text[kept - 1].isHighSurrogate() && text[kept].isLowSurrogate()));
}

void checkShown(const QString& wireText)
{
    const QString decoded = DecodeHeaderText(wireText);
    FUZZ_CHECK(decoded == DecodeHeaderText(wireText)); // depends on the input alone
    const QString visible = VisibleText(decoded);
    checkVisible(visible);
    checkShortened(visible);
    checkShortened(decoded);
}

} // namespace

// A TOP header block of a few dozen lines.
POSTLARK_FUZZ_LIMITS(16384)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    HeaderCapture capture;
    capture.Reset();
    int taken = 0;
    for (const QByteArray& line : bytes.split('\n')) {
        const QString text = QString::fromLatin1(line);
        const bool counts =
            text.startsWith(QLatin1String("From:")) || text.startsWith(QLatin1String("Subject:"));
        const int before = capture.HeaderLineCount();
        capture.Take(text);
        if (counts && before <= 2)
            ++taken;
        FUZZ_CHECK(capture.HeaderLineCount() == 1 + taken);
    }
    FUZZ_CHECK(capture.HeaderLineCount() <= 3);
    FUZZ_CHECK(capture.FromLine().size() <= HeaderCapture::MaxFieldLength);
    FUZZ_CHECK(capture.SubjectLine().size() <= HeaderCapture::MaxFieldLength);
    FUZZ_CHECK(capture.FromLine().isEmpty() || capture.FromLine().startsWith(QLatin1String("From:")));
    FUZZ_CHECK(capture.SubjectLine().isEmpty() ||
               capture.SubjectLine().startsWith(QLatin1String("Subject:")));

    checkShown(capture.FromPart());
    checkShown(capture.SubjectPart());
    checkShown(QString::fromLatin1(bytes));
    // Text as the user types it (any code point), through the display rules.
    checkVisible(VisibleText(QString::fromUtf8(bytes)));
    checkShortened(QString::fromUtf8(bytes));
    // Any UTF-16, unpaired surrogates included.
    QString units;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        units.append(QChar(char16_t(std::uint8_t(bytes[i]) | std::uint8_t(bytes[i + 1]) << 8)));
    checkVisible(VisibleText(units));
    checkShortened(units);
    return 0;
}
