/*
 * Marks an address and port with a Unix socket bound in the abstract namespace, under a name made
 * from the address text and port. The bind itself is the test, because a second bind of the same
 * name fails with EADDRINUSE. Each object owns at most one descriptor. A move hands it over and
 * leaves the source empty, and release or destruction closes it, which frees the name.
 */
#include "platform/PortClaim.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <utility>

namespace qev {

PortClaim::~PortClaim()
{
    release();
}

PortClaim::PortClaim(PortClaim&& other) noexcept
    : fd_(std::exchange(other.fd_, -1))
    , name_(std::exchange(other.name_, {}))
{
}

PortClaim& PortClaim::operator=(PortClaim&& other) noexcept
{
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
        name_ = std::exchange(other.name_, {});
    }
    return *this;
}

QByteArray PortClaim::nameOf(const QHostAddress& address, quint16 port)
{
    return "vorn.Qevarin/tcp/" + address.toString().toLatin1() + ':' + QByteArray::number(port);
}

bool PortClaim::holds(const QHostAddress& address, quint16 port) const
{
    return held() && name_ == nameOf(address, port);
}

bool PortClaim::take(const QHostAddress& address, quint16 port, bool* failed)
{
    if (failed)
        *failed = false;
    if (holds(address, port))
        return true;
    const QByteArray name = nameOf(address, port);
    // A name in the abstract space: no file to leave behind, gone with the
    // last descriptor, and private to the network namespace, as the port is.
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    // The name goes after the zero byte that opens an abstract name, so it needs one byte more
    // than its length.
    if (qsizetype(sizeof(where.sun_path)) < name.size() + 1) {
        if (failed)
            *failed = true;
        return false;
    }
    std::memcpy(where.sun_path + 1, name.constData(), size_t(name.size()));
    // The length counts the leading zero and the name but no terminator, because an abstract name
    // is exactly that many bytes.
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()));

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (failed)
            *failed = true;
        return false;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&where), length) != 0) {
        const int error = errno;
        ::close(fd);
        // Only a name that is already bound counts as another holder; any other error means the
        // mark could not be made.
        if (failed)
            *failed = error != EADDRINUSE;
        return false;
    }
    // The old mark is dropped only after the new bind succeeds, so a failed take leaves it held.
    release();
    fd_ = fd;
    name_ = name;
    return true;
}

void PortClaim::release()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    name_.clear();
}

} // namespace qev
