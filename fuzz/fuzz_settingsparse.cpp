// The settings file reader on any bytes a damaged, truncated or hand-edited
// file may hold.
#include "fuzzcheck.h"
#include "fuzzlimits.h"

#include "settings/settingsformat.h"

#include <QByteArrayView>
#include <cstddef>
#include <cstdint>

namespace {

// The values understood, in order, and as many kept lines; a write may move
// kept lines of another section behind the program's own.
bool sameValues(const QList<SettingsFormat::Value>& a, const QList<SettingsFormat::Value>& b)
{
    const auto understood = [](const QList<SettingsFormat::Value>& all) {
        QList<SettingsFormat::Value> out;
        for (const SettingsFormat::Value& v : all) {
            if (v.kept == SettingsFormat::Value::Kept::No)
                out.append(v);
        }
        return out;
    };
    const QList<SettingsFormat::Value> x = understood(a);
    const QList<SettingsFormat::Value> y = understood(b);
    if (x.size() != y.size() || a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < x.size(); ++i) {
        if (x[i].name != y[i].name || x[i].data != y[i].data || x[i].isString != y[i].isString)
            return false;
    }
    return true;
}

} // namespace

// A settings file with a long history; the reader is linear, so larger files
// take the same paths.
POSTLARK_FUZZ_LIMITS(65536)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));
    const SettingsFormat::ParseResult read = SettingsFormat::parse(bytes);
    if (!read.ok) {
        FUZZ_CHECK(read.values.isEmpty());
        FUZZ_CHECK(read.errorLine >= 1 && !read.error.isEmpty());
        return 0;
    }
    // One value per name, compared without regard to letter case.
    for (qsizetype i = 0; i < read.values.size(); ++i) {
        for (qsizetype j = i + 1; j < read.values.size(); ++j) {
            if (read.values[i].kept == SettingsFormat::Value::Kept::No &&
                read.values[j].kept == SettingsFormat::Value::Kept::No)
                FUZZ_CHECK(read.values[i].name.compare(read.values[j].name, Qt::CaseInsensitive) != 0);
        }
    }
    // What the store writes back reads as the same values: a save never
    // changes or loses a value or a kept line it loaded.
    const QByteArray written = SettingsFormat::serialize(read.values);
    const SettingsFormat::ParseResult again = SettingsFormat::parse(written);
    FUZZ_CHECK(again.ok && !again.droppedTail);
    FUZZ_CHECK(sameValues(read.values, again.values));
    FUZZ_CHECK(SettingsFormat::serialize(again.values) == written);
    return 0;
}
