#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <array>

namespace qev {

// One notation category of the event.
struct HotKey {
    QString Name;
    // True once this category labels at least one notation known to this station.
    bool Used = false;
};

// The event's hot keys: entries 1 to 10 are the server's words in the order
// of its list, 11 is always "Proof Of Life", 0 holds none. Names start empty
// and stay until the next load replaces them; nothing empties the table.
struct HotKeyTable {
    static constexpr int kCount = 12;
    static constexpr int kProofOfLife = 11;

    std::array<HotKey, kCount> HotKeys;

    HotKey& operator[](int index) { return HotKeys.at(std::size_t(index)); }
    const HotKey& operator[](int index) const { return HotKeys.at(std::size_t(index)); }

    // The built-in names of entries 1 to 11.
    static const std::array<QString, 11>& defaultNames();
    // Names 1 to 11 become the built-in ones; the Used flags stay.
    void applyDefaults();

    // Reads ten names from the stored list into entries 1 to 10, then names
    // entry 11 "Proof Of Life" and marks it used. False when the file cannot
    // be read or holds fewer than ten items; the names read before the
    // failure stay.
    bool LoadHotKeys(const QString& path);

    // What follows the store of the server's list: the names reloaded from
    // the file when it was written, the built-in names when it could not be
    // written or read back.
    void listStored(bool written, const QString& path);
};

// The items of a stored list, as many as asked for: separated by commas or
// line ends (CR, LF or CR LF); blanks around an item are not part of it; an
// item that starts with a double quote runs to the next one, the quotes
// dropped, commas inside kept. Bytes are the station's code page. When the
// data ends before the last item, `complete` is false and `items` holds
// those read before.
struct ListItems {
    QStringList items;
    bool complete = false;
};
ListItems readListItems(QByteArrayView data, int count);

} // namespace qev
