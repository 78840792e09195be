// The settings file reader on any bytes a damaged, truncated or hand-edited
// file may hold.
#include "fuzzcheck.h"

#include "settings/settingsstore.h"

#include <QByteArrayView>
#include <cstddef>
#include <cstdint>

namespace {

bool sameValues(const QList<TSettingsStore::Value>& a, const QList<TSettingsStore::Value>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].data != b[i].data || a[i].isString != b[i].isString)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));
    const TSettingsStore::ParseResult read = TSettingsStore::parse(bytes);
    if (!read.ok) {
        FUZZ_CHECK(read.values.isEmpty());
        FUZZ_CHECK(read.errorLine >= 1 && !read.error.isEmpty());
        return 0;
    }
    // One value per name, compared without regard to letter case.
    for (qsizetype i = 0; i < read.values.size(); ++i) {
        for (qsizetype j = i + 1; j < read.values.size(); ++j)
            FUZZ_CHECK(read.values[i].name.compare(read.values[j].name, Qt::CaseInsensitive) != 0);
    }
    // What the store writes back reads as the same values: a save never
    // changes or loses a value it loaded.
    const QByteArray written = TSettingsStore::serialize(read.values);
    const TSettingsStore::ParseResult again = TSettingsStore::parse(written);
    FUZZ_CHECK(again.ok && !again.droppedTail);
    FUZZ_CHECK(sameValues(read.values, again.values));
    FUZZ_CHECK(TSettingsStore::serialize(again.values) == written);
    return 0;
}
