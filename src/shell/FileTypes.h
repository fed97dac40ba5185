#pragma once

#include <QString>
#include <QStringView>

// The category of a file by its extension, as the attachment list, the text
// conversation viewer and the intel upload log show it.
namespace qev {

// The extension is given without its dot. Known extensions (any letter case)
// give their category; an empty extension or one holding a dot gives "Unknown";
// any other gives the extension itself in upper case.
QString FileTypeName(QStringView extension);

// True for an extension of the category table (any letter case) and for a
// text holding a dot: the last three characters of a name whose extension has
// one or two letters. False for an empty text and every other.
bool IsKnownFileType(QStringView extension);

} // namespace qev
