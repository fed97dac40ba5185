/*
 * Holds the person type names: type 0 is the record file's text, types 1..7 are read in order from
 * the type list file, and any other type reads as "UNK".
 */
#include "records/PersonTypes.h"

#include "records/FixedRecordFile.h"
#include "shell/GlobalParams.h"

#include <QFile>

namespace qev {

QByteArray PersonTypes::RecTypeName(int type) const
{
    if (type == 0)
        return RecTargText;
    if (type >= 1 && type <= 7)
        return RecTypeNames[size_t(type)];
    return "UNK";
}

std::int16_t PersonTypes::LoadCATyps(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return recordfile::Failure;
    SequentialItemReader items(file.readAll());
    for (size_t slot = 1; slot <= 7; ++slot) {
        std::optional<QByteArray> item = items.next();
        // A file with fewer than seven items fails and keeps the slots already replaced.
        if (!item)
            return recordfile::Failure;
        RecTypeNames[slot] = std::move(*item);
    }
    return recordfile::Success;
}

} // namespace qev
