// The socket's line splitter fed a byte stream that arrives in pieces of any
// size, in both of its overflow modes and around its length limits.
//
// Input: byte 0 picks the limit and the mode, byte 1 seeds the sizes of the
// pieces in which the rest arrives.
#include "fuzzcheck.h"
#include "fuzzlimits.h"

#include "platform/linereader.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

// A sequential device whose bytes arrive when the test feeds them, as a
// socket's do.
class TrickleDevice : public QIODevice
{
public:
    TrickleDevice() { open(QIODevice::ReadOnly); }
    void feed(const QByteArray& bytes) { m_pending += bytes; }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_pending.size() + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 n = std::min<qint64>(maxSize, m_pending.size());
        std::copy_n(m_pending.constData(), n, data);
        m_pending.remove(0, n);
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_pending;
};

struct Line
{
    QString text;
    bool cut = false;
};

// The program's own limits (254 for data lines, 512 for status lines) and
// small ones that put every boundary within reach of short inputs.
constexpr std::array<int, 6> Limits{1, 2, 3, 16, 254, 512};

} // namespace

// A stream of a few lines around the limits; longer ones repeat the same paths.
POSTLARK_FUZZ_LIMITS(16384)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const int keep = Limits[data[0] % Limits.size()];
    const auto overflow =
        (data[0] / Limits.size()) % 2 ? LineReader::Overflow::Discard : LineReader::Overflow::Cut;
    std::uint32_t random = data[1] * 2654435761u + 1;
    const QByteArray stream(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));

    TrickleDevice device;
    QList<Line> lines;
    QString unfinished;
    qsizetype fed = 0;
    auto reader = std::make_unique<LineReader>(keep, overflow);
    while (true) {
        if (reader->takeFrom(device)) {
            FUZZ_CHECK(reader->isComplete());
            lines.append({reader->text(), reader->wasCut()});
            reader = std::make_unique<LineReader>(keep, overflow);
            continue;
        }
        FUZZ_CHECK(!reader->isComplete());
        if (fed == stream.size()) {
            unfinished = reader->text();
            break;
        }
        random ^= random << 13;
        random ^= random >> 17;
        random ^= random << 5;
        const qsizetype piece = std::min<qsizetype>(1 + random % 300, stream.size() - fed);
        device.feed(stream.mid(fed, piece));
        fed += piece;
    }

    for (const Line& line : lines) {
        FUZZ_CHECK(line.text.size() <= keep);
        FUZZ_CHECK(!line.text.contains(u'\r') && !line.text.contains(u'\n'));
        FUZZ_CHECK(!line.cut || overflow == LineReader::Overflow::Cut);
        FUZZ_CHECK(!line.cut || line.text.size() == keep);
    }

    // Nothing is lost or invented: the lines give back the stream without
    // its CRs (Cut), or each of its lines up to the limit (Discard).
    QByteArray withoutCr = stream;
    withoutCr.replace('\r', QByteArray());
    if (overflow == LineReader::Overflow::Cut) {
        QByteArray joined;
        for (const Line& line : lines)
            joined += line.text.toLatin1() + (line.cut ? "" : "\n");
        joined += unfinished.toLatin1();
        FUZZ_CHECK(joined == withoutCr);
    } else {
        QList<QByteArray> expected = withoutCr.split('\n');
        const QByteArray last = expected.takeLast();
        FUZZ_CHECK(lines.size() == expected.size());
        for (qsizetype i = 0; i < lines.size(); ++i)
            FUZZ_CHECK(lines[i].text.toLatin1() == expected[i].left(keep));
        FUZZ_CHECK(unfinished.toLatin1() == last.left(keep));
    }
    return 0;
}
