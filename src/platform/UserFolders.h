#pragma once

#include <QString>

// The user's special folders. Each answer is an absolute path without a
// trailing separator, or the empty text when the folder cannot be found.
namespace qev::folders {

// Where programs keep their local data ($XDG_DATA_HOME, else ~/.local/share).
QString localAppData();
// The user's desktop (XDG_DESKTOP_DIR, else ~/Desktop); empty when that folder does not exist.
QString desktop();

} // namespace qev::folders
