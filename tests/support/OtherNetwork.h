#pragma once

#include "support/LinkedHost.h"

namespace qev::test {

// A second network on the test's station, as a laptop with two adapters has
// one: a link from the test's own namespace ("qevlan0", 10.213.14.2/24) to a
// host there (10.213.14.1/24). What that host sends comes in through the
// second adapter, as from a real other network.
class OtherNetwork {
public:
    static constexpr const char* kAdapter = "qevlan0";
    static inline const QHostAddress stationSide{QStringLiteral("10.213.14.2")};
    static inline const QHostAddress hostAddress{QStringLiteral("10.213.14.1")};

    OtherNetwork()
    {
        ready_ = link_.ready() && link_.here(QStringLiteral("addr add 10.213.14.2/24 dev qevlan0"))
                 && link_.there(QStringLiteral("addr add 10.213.14.1/24 dev qevlan1"))
                 // The host reaches the station's other addresses through its link.
                 && link_.there(QStringLiteral("route add default via 10.213.14.2"));
    }

    bool ready() const { return ready_; }
    QString error() const { return link_.error(); }

    // Sends one datagram from the host on that network to `to`:`port` (a
    // broadcast is allowed). True once it has left the host.
    bool send(const QByteArray& bytes, const QHostAddress& to, quint16 port) const
    {
        return ready_ && link_.send(hostAddress, bytes, to, port);
    }

private:
    LinkedHost link_{QStringLiteral("qevlan0"), QStringLiteral("qevlan1")};
    bool ready_ = false;
};

} // namespace qev::test
