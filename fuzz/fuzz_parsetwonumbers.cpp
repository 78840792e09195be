// ParseTwoNumbers on any STAT or LIST reply a server may send.
#include "fuzzcheck.h"
#include "fuzzlimits.h"

#include "pop3/pop3client.h"

#include <QString>
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>

// A status line is kept to 512 characters; a little more shows the cut.
POSTLARK_FUZZ_LIMITS(1024)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Wire text is one character per byte, as LastResponse holds it.
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size));
    int first = -1, second = -1;
    const bool ok = TPop3Client::ParseTwoNumbers(text, first, second);

    FUZZ_CHECK(first >= 0 && second >= 0);
    if (!ok)
        FUZZ_CHECK(first == 0 && second == 0);

    // The first number is the first run of digits, saturated at INT_MAX.
    const auto isDigit = [&text](qsizetype i) { return text[i] >= u'0' && text[i] <= u'9'; };
    qsizetype at = 0;
    while (at < text.size() && !isDigit(at))
        ++at;
    if (ok) {
        qint64 expected = 0;
        while (at < text.size() && isDigit(at)) {
            expected = std::min<qint64>(expected * 10 + (text[at].unicode() - '0'), INT_MAX);
            ++at;
        }
        FUZZ_CHECK(first == expected);
    }
    return 0;
}
