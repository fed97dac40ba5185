#pragma once

#include <QString>

#include <cstdint>

// Folder, file and computer-name helpers that windows of several subsystems call.
namespace qev {

// Identifiers of the special folders the client asks for.
inline constexpr int kFolderDesktop = 0;
inline constexpr int kFolderLocalAppData = 28;

// The path of a special folder, or the empty text for an unknown identifier or
// a folder that cannot be found.
QString SpecialFolderPath(int folderId);

// The user's desktop, or "UTL" when it cannot be found. The debug log refuses
// to write while it holds "UTL", which keeps the log out of unrelated folders.
QString GetDesktopFolder();

// This computer's name as the system reports it.
QString GetPCName();

// True for a regular file that can be read. Nothing is opened, so a FIFO or a
// device never blocks the caller.
bool FileExists(const QString& path);

// Copies `source` to `target`, replacing an existing target. On failure stores
// the system error number (errno; its text is std::generic_category().message())
// in `CopyErrNumber` and returns false; on success leaves `CopyErrNumber` alone,
// so it always tells the last failure.
bool CopyFileSafe(const QString& source, const QString& target, std::int32_t& CopyErrNumber);

bool FolderExists(const QString& path);

// Creates one folder whose parent exists. Paths of two characters or fewer give
// false without touching the disk, as does a folder that already exists.
bool MakeFolder(const QString& path);

} // namespace qev
