// Arbitrary bytes as a settings file from the server: the item reader must end,
// never read out of bounds, give no more items than the file can hold, and
// every item must take a number without undefined behaviour.
#include "fuzz/FuzzCheck.h"
#include "shell/GlobalParams.h"

#include <cstdint>
#include <cstdlib>

using qev::test::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    qev::SequentialItemReader reader(bytes);
    qsizetype items = 0;
    qsizetype itemBytes = 0;
    while (const std::optional<QByteArray> item = reader.next()) {
        ++items;
        itemBytes += item->size();
        // Every item but one after a final comma uses at least one byte.
        check(items <= bytes.size() + 1);
        if (const std::optional<std::int16_t> value = qev::itemToInt16(*item))
            check(*value >= -32768 && *value <= 32767);
    }
    check(itemBytes <= bytes.size());
    check(!reader.next());
    return 0;
}
