#pragma once

#include <QFont>
#include <QString>

namespace qev {

// The type the windows were laid out for, at a size in points.
inline QFont tahoma(qreal points, bool bold = false)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

} // namespace qev
