#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

namespace qev {

// The names of the person types: type 0 as the record file names it
// (`RecTargText`), types 1..7 from the server's list "CATyps.dat"
// (`RecTypeNames`; slot 0 is the add window's own).
struct PersonTypes {
    std::array<QByteArray, 8> RecTypeNames;
    QByteArray RecTargText;

    // The name of a type; "UNK" for a number outside 0..7.
    QByteArray RecTypeName(int type) const;

    // Reads seven comma or line separated items (quotes honoured) from the
    // list file into slots 1..7. Fails (0) when the file cannot be read or
    // holds fewer items; the slots read before keep their new names.
    std::int16_t LoadCATyps(const QString& path);
};

} // namespace qev
