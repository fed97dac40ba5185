#pragma once

#include <QHostAddress>

#include <vector>

namespace qev {

// One IPv4 route of the kernel's routing tables, one entry per path of a
// route over several paths.
struct Route {
    quint32 destination = 0; // host order, masked to the prefix
    int prefixLength = 0;
    // The interface the path leaves by; 0 for a route that sends nothing on
    // (unreachable, blackhole, prohibit) or names no interface.
    int interfaceIndex = 0;
    // The destination is on the interface's own link: no gateway between.
    bool direct = false;

    bool operator==(const Route&) const = default;
};

// Reads the IPv4 routes of every table from the kernel: the unicast ones and
// those that refuse; not the host's own addresses and broadcasts. False when
// the kernel cannot be asked.
bool readRoutes(std::vector<Route>& out);

// True when the most specific of `routes` that cover `address` include one
// straight out of `interfaceIndex`: the host is on that interface's link (its
// subnet, its point-to-point peer, a route on the link), not routed elsewhere.
bool reachesDirectly(const std::vector<Route>& routes, int interfaceIndex, const QHostAddress& address);

// The index of the interface that holds `address` as one of its own:
// `preferred` when it does, else the first that does; 0 when none does.
int interfaceHolding(const QHostAddress& address, int preferred = 0);

} // namespace qev
