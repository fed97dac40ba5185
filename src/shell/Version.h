#pragma once

#include <QString>

namespace qev {

// The client's version as captions and the about box show it.
inline QString GetVers()
{
    return QStringLiteral("6.61");
}

// The version without its points, as the greeting carries it ("661").
inline QString versionDigits()
{
    return GetVers().remove(u'.');
}

} // namespace qev
