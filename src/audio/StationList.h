#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

namespace qev {

// The stations logged into the event, as the server's list file "SLIST.lst"
// names them: one item per station, user name "@" dotted address. Reading
// fills slots 1 up and leaves the slots above the new count as an earlier,
// longer list left them, so lookups that scan all slots still find those.
class StationList {
public:
    static constexpr int kSlots = 50;

    // Reads `path`. False when it cannot be read, an item is empty or has no
    // "@", or it holds more than 50 items; the slots and the count keep what
    // was stored before the failing item.
    bool LoadQevConList(const QString& path);
    // The same, from the file's bytes.
    bool read(const QByteArray& bytes);

    // Slot n, 1 to 50; empty outside that range.
    QString StationName(int slot) const;
    QString StationIP(int slot) const;
    // Entries stored by the last reading, complete or stopped early.
    int QevCount = 0;

    // The name in the last slot whose address is `address`; nothing when none.
    std::optional<QString> lastNameOf(const QString& address) const;
    // The name in the first slot whose address is `address`; nothing when none.
    std::optional<QString> firstNameOf(const QString& address) const;

private:
    std::array<QString, kSlots + 1> names_;
    std::array<QString, kSlots + 1> addresses_;
};

} // namespace qev
