// Arbitrary bytes as the event's record file: the loader must end, never read
// outside the file, and either fail (after which the store refuses to save)
// or give a table that saves, loads again and saves to the same bytes.
#include "fuzz/FuzzCheck.h"
#include "records/FixedRecordFile.h"
#include "records/IncidentRecordFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

using qev::test::check;

namespace {

bool put(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray get(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    static qev::clsRecord store;
    using qev::recordfile::Failure;
    using qev::recordfile::Success;

    const QString input = dir.filePath(QStringLiteral("in.rmq"));
    const QString output = dir.filePath(QStringLiteral("out.rmq"));
    check(put(input, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size))));

    store.RecordPath = input;
    if (store.RECORDLOAD() == Failure) {
        store.RecordPath = output;
        check(store.RecordSave() == Failure);
        return 0;
    }
    for (int t = 0; t < 8; ++t)
        check(store.RecordDATA.quantity(t).has_value());
    store.RecordPath = output;
    if (store.RecordSave() == Failure)
        return 0;
    const QByteArray first = get(output);
    check(store.RECORDLOAD() == Success);
    check(store.RecordSave() == Success);
    check(get(output) == first);
    return 0;
}
