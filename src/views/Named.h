#pragma once

#include <QString>

namespace qev {

// Gives a control the name the program knows it by, so the window code, the
// tests and a screen reader's tree all find it under that one name.
template <typename T>
T* named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace qev
