#include "summary/summarykeys.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

qint64 SizeHundredths(qint64 octets)
{
    // Hundredths of a Kb: octets * 100 / 1024, the half rounded up in magnitude.
    const bool negative = octets < 0;
    // MsgSize is an int, so this never comes near qint64's limits; clamp anyway.
    const quint64 magnitude =
        std::min<quint64>(negative ? 0 - quint64(octets) : quint64(octets), quint64(1) << 50);
    const quint64 scaled = magnitude * 100;
    quint64 hundredths = scaled / 1024;
    if (2 * (scaled % 1024) >= 1024)
        ++hundredths;
    return negative ? -qint64(hundredths) : qint64(hundredths);
}

QString SizeText(qint64 octets, const QLocale& locale)
{
    const qint64 signedHundredths = SizeHundredths(octets);
    const quint64 hundredths = quint64(signedHundredths < 0 ? -signedHundredths : signedHundredths);
    QString text;
    if (signedHundredths < 0)
        text += QLatin1Char('-');
    text += QString::number(hundredths / 100);
    text += locale.decimalPoint();
    const quint64 fraction = hundredths % 100;
    text += QLatin1Char(char('0' + fraction / 10));
    text += QLatin1Char(char('0' + fraction % 10));
    text += QLatin1String(" Kb");
    return text;
}

int CompareByCodePoint(QStringView a, QStringView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x == y)
            continue;
        // UTF-16 units order like code points except that surrogates (which
        // carry code points above U+FFFF) must come after U+E000..U+FFFF.
        if (x >= 0xD800 && y >= 0xD800) {
            x = x >= 0xE000 ? char16_t(x - 0x800) : char16_t(x + 0x2000);
            y = y >= 0xE000 ? char16_t(y - 0x800) : char16_t(y + 0x2000);
        }
        return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

namespace {
// The text as "[-]digits[.digits][e[-]digits]" in plain ASCII, or empty when
// it is no decimal number in the locale's form. Blanks around it are allowed.
std::string asciiNumber(QStringView text, const QLocale& locale)
{
    const QString point = locale.decimalPoint();
    text = text.trimmed();
    std::string out;
    qsizetype i = 0;
    auto digitsAt = [&](qsizetype from) {
        qsizetype j = from;
        while (j < text.size() && text[j] >= QLatin1Char('0') && text[j] <= QLatin1Char('9'))
            out += char(text[j++].unicode());
        return j - from;
    };
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        if (text[i] == QLatin1Char('-'))
            out += '-';
        ++i;
    }
    qsizetype digits = digitsAt(i);
    i += digits;
    if (!point.isEmpty() && text.mid(i).startsWith(point)) {
        i += point.size();
        out += '.';
        const qsizetype fraction = digitsAt(i);
        i += fraction;
        digits += fraction;
    }
    if (digits == 0)
        return {};
    if (i < text.size() && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        out += 'e';
        ++i;
        if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
            if (text[i] == QLatin1Char('-'))
                out += '-';
            ++i;
        }
        const qsizetype exponent = digitsAt(i);
        if (exponent == 0)
            return {};
        i += exponent;
    }
    return i == text.size() ? out : std::string();
}
} // namespace

long double NumericSortKey(QStringView text, const QLocale& locale)
{
    const std::string number = asciiNumber(text, locale);
    if (number.empty())
        return 0;
    long double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size())
        return 0;
    const long double product = value * 100;
    if (product == 0 || !std::isfinite(product))
        return product;
    // Keep 40 significant bits, ties away from zero (std::round's rule).
    int exponent = 0;
    const long double significand = std::frexp(product, &exponent);
    return std::ldexp(std::round(std::ldexp(significand, 40)), exponent - 40);
}
