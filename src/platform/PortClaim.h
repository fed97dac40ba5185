#pragma once

#include <QByteArray>
#include <QHostAddress>

namespace qev {

// This program's mark on a local address and port for as long as a running
// copy owns them, seen by every program in the same network namespace (the
// port's own scope). The port alone cannot tell a copy that has only bound
// its socket from what a closed copy left behind; the mark can, because the
// kernel drops it with its last holder. It is not passed on to the programs
// the client starts, so a player that outlives the client holds nothing.
class PortClaim {
public:
    PortClaim() = default;
    ~PortClaim();
    PortClaim(PortClaim&& other) noexcept;
    PortClaim& operator=(PortClaim&& other) noexcept;
    PortClaim(const PortClaim&) = delete;
    PortClaim& operator=(const PortClaim&) = delete;

    // Marks address:port as this object's, giving up what it held before.
    // False when another holder has the mark; a mark the system cannot make
    // at all also gives false, with `failed` set.
    bool take(const QHostAddress& address, quint16 port, bool* failed = nullptr);
    void release();

    bool held() const { return fd_ >= 0; }
    bool holds(const QHostAddress& address, quint16 port) const;

private:
    static QByteArray nameOf(const QHostAddress& address, quint16 port);

    int fd_ = -1;
    QByteArray name_;
};

} // namespace qev
