#include "platform/FolderClaim.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace qev {

FolderClaim::~FolderClaim()
{
    release();
}

FolderClaim::FolderClaim(FolderClaim&& other) noexcept
    : fd_(std::exchange(other.fd_, -1))
{
}

FolderClaim& FolderClaim::operator=(FolderClaim&& other) noexcept
{
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

bool FolderClaim::take(const QString& folder, bool* failed)
{
    if (failed)
        *failed = false;
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (failed)
            *failed = true;
        return false;
    }
    // A lock on the folder's own open file: two opens conflict even inside
    // one program, and the lock goes when the last descriptor closes.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (failed)
            *failed = error != EWOULDBLOCK;
        return false;
    }
    release();
    fd_ = fd;
    return true;
}

void FolderClaim::release()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

} // namespace qev
