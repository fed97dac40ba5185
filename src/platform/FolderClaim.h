#pragma once

#include <QString>

namespace qev {

// This program's hold on a folder of the user's for as long as a running
// copy works in it. A second copy of the same user, on whatever network
// address it runs, cannot take it, and the kernel drops it with its holder,
// so a copy that crashed or was killed leaves nothing behind that would keep
// the next run out. Nothing is written into the folder. It is not passed on to
// the programs the client starts, so a player that outlives the client holds
// nothing.
class FolderClaim {
public:
    FolderClaim() = default;
    ~FolderClaim();
    FolderClaim(FolderClaim&& other) noexcept;
    FolderClaim& operator=(FolderClaim&& other) noexcept;
    FolderClaim(const FolderClaim&) = delete;
    FolderClaim& operator=(const FolderClaim&) = delete;

    // Takes `folder`, giving up what it held before. False when another
    // holder has it; a folder that cannot be opened or held at all also gives
    // false, with `failed` set.
    bool take(const QString& folder, bool* failed = nullptr);
    void release();

    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

} // namespace qev
