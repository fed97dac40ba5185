// Arbitrary bytes as the master record file: the loader must end, never read
// outside the file, and either fail (after which the store refuses to save)
// or give a table that saves, loads again and saves to the same bytes.
#include "fuzz/FuzzCheck.h"
#include "records/FixedRecordFile.h"
#include "records/MasterRecordFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

using qev::test::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    static qev::MasterRecord_CLS store;
    using qev::recordfile::Failure;
    using qev::recordfile::Success;

    store.RecordPath = dir.path() + QLatin1Char('/');
    const QString path = store.RecordPath + QStringLiteral("MasterREC.rmq");
    {
        QFile file(path);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        check(file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size));
    }
    const auto get = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    if (store.RECORDLOAD() == Failure) {
        check(store.RecordSave() == Failure);
        return 0;
    }
    check(store.GetRecCount() <= 1000);
    const int free = store.GetNewRECIndex();
    check(free >= 0 && free <= 1000);
    if (store.RecordSave() == Failure)
        return 0;
    const QByteArray first = get();
    check(store.RECORDLOAD() == Success);
    check(store.RecordSave() == Success);
    check(get() == first);
    qev::RecordHistory history;
    for (int row = 1; row <= 1000 && !store.MasterREC.cell(row, 0).isEmpty(); ++row) {
        const int n = qev::GetRecHIST(store.MasterREC.cell(row, 31), history);
        check(n == history.HistCount && history.HistCase.size() == n && history.HistDate.size() == n);
    }
    return 0;
}
