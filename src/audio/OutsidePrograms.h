#pragma once

#include <QString>

namespace qev {

// Where an outside program the client starts by name is found: the client's
// own folder first, then the folders of PATH. Empty when it is in neither.
QString findOutsideProgram(const QString& name);

// The client's own folder, as the outside programs are told it: with a
// trailing "/".
QString clientFolder();

} // namespace qev
