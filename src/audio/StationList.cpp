/*
 * Loads name and address pairs into slots 1 to 50 and finds names by address. Slot 0 of each array
 * is never written.
 */
#include "audio/StationList.h"

#include "platform/Cp1252.h"
#include "shell/GlobalParams.h"

#include <QFile>

namespace qev {

bool StationList::LoadQevConList(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return read(file.readAll());
}

bool StationList::read(const QByteArray& bytes)
{
    SequentialItemReader items(bytes);
    int n = 0;
    while (const std::optional<QByteArray> item = items.next()) {
        // A 51st item fails here, with the first 50 already stored.
        if (n == kSlots)
            return false;
        if (item->isEmpty())
            return false;
        const QList<QByteArray> parts = item->split('@');
        ++n;
        // The name is stored before the "@" is checked. An item without "@" therefore leaves its
        // name in slot n, while QevCount stays at n-1.
        names_[n] = cp1252::decode(parts[0]);
        if (parts.size() < 2)
            return false;
        addresses_[n] = cp1252::decode(parts[1]);
        QevCount = n;
    }
    return true;
}

QString StationList::StationName(int slot) const
{
    return slot >= 1 && slot <= kSlots ? names_[slot] : QString();
}

QString StationList::StationIP(int slot) const
{
    return slot >= 1 && slot <= kSlots ? addresses_[slot] : QString();
}

std::optional<QString> StationList::lastNameOf(const QString& address) const
{
    std::optional<QString> name;
    // The loop scans all 50 slots, including stale ones above QevCount; each later match
    // overwrites the earlier one, so the highest matching slot wins.
    for (int slot = 1; slot <= kSlots; ++slot)
        if (addresses_[slot] == address)
            name = names_[slot];
    return name;
}

std::optional<QString> StationList::firstNameOf(const QString& address) const
{
    for (int slot = 1; slot <= kSlots; ++slot)
        if (addresses_[slot] == address)
            return names_[slot];
    return std::nullopt;
}

} // namespace qev
