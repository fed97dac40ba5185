#pragma once

#include <QString>

#include <ostream>

// Lets GoogleTest show a QString as text in failure messages instead of a list
// of two-byte objects. Found by argument-dependent lookup, so it lives beside
// QString in the global namespace.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
