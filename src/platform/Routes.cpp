/*
 * Asks the kernel over a netlink route socket for a dump of its IPv4 routes and turns each route
 * message into Route entries, one per path, then uses them to tell whether a host is on an
 * interface's own link. readRoutes sends one dump request, reads datagrams until the kernel marks
 * the dump done, and passes each route message to addRoute, which reads its attributes with
 * readAttributes, once more for each hop of a multipath route. reachesDirectly matches the longest
 * covering prefix; interfaceHolding looks at the host's own addresses instead.
 */
#include "platform/Routes.h"

#include <QNetworkInterface>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <cerrno>
#include <cstring>

namespace qev {

namespace {

// The mask of a prefix length in host order, e.g. 24 gives 0xffffff00. Lengths 0 and 32 are
// handled apart because shifting a 32-bit value by 32 is undefined, and values outside 0 to 32 are
// treated as those ends.
quint32 maskOf(int prefixLength)
{
    return prefixLength <= 0 ? 0 : prefixLength >= 32 ? 0xffffffffu : ~((quint32(1) << (32 - prefixLength)) - 1);
}

// A netlink socket closed when it goes.
class NetlinkSocket {
public:
    NetlinkSocket() : fd_(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {}
    ~NetlinkSocket()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    NetlinkSocket(const NetlinkSocket&) = delete;
    NetlinkSocket& operator=(const NetlinkSocket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// The attributes of a route message, read within the message's own length.
struct RouteAttributes {
    bool hasDestination = false;
    quint32 destination = 0;
    int interfaceIndex = 0;
    bool gateway = false;
    const rtattr* multipath = nullptr;
};

// RTA_OK and RTA_NEXT shrink `length` as they walk, so an attribute whose stated size runs past
// the end stops the walk; a destination or interface too short for its value is ignored and the
// field keeps its default.
RouteAttributes readAttributes(const rtattr* first, int length)
{
    RouteAttributes a;
    for (const rtattr* attr = first; RTA_OK(attr, length); attr = RTA_NEXT(attr, length)) {
        const int payload = int(RTA_PAYLOAD(attr));
        switch (attr->rta_type) {
        case RTA_DST:
            if (payload >= 4) {
                in_addr dst{};
                std::memcpy(&dst, RTA_DATA(attr), 4);
                a.destination = ntohl(dst.s_addr);
                a.hasDestination = true;
            }
            break;
        case RTA_OIF:
            if (payload >= int(sizeof(int)))
                std::memcpy(&a.interfaceIndex, RTA_DATA(attr), sizeof(int));
            break;
        case RTA_GATEWAY:
        case RTA_VIA:
            a.gateway = true;
            break;
        case RTA_MULTIPATH:
            a.multipath = attr;
            break;
        default:
            break;
        }
    }
    return a;
}

void addRoute(const nlmsghdr* message, std::vector<Route>& out)
{
    // Skips messages too short for an rtmsg, non-IPv4 families and prefixes longer than 32 bits.
    if (message->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg)))
        return;
    const auto* rt = static_cast<const rtmsg*>(NLMSG_DATA(message));
    if (rt->rtm_family != AF_INET || rt->rtm_dst_len > 32)
        return;
    const bool refuses = rt->rtm_type == RTN_UNREACHABLE || rt->rtm_type == RTN_BLACKHOLE
                         || rt->rtm_type == RTN_PROHIBIT;
    if (rt->rtm_type != RTN_UNICAST && !refuses)
        return;
    const RouteAttributes a = readAttributes(RTM_RTA(rt), int(RTM_PAYLOAD(message)));

    Route route;
    route.prefixLength = rt->rtm_dst_len;
    route.destination = (a.hasDestination ? a.destination : 0) & maskOf(route.prefixLength);
    // A refusing route keeps interface 0 and direct false, so reachesDirectly never matches it,
    // yet it still counts when the longest covering prefix is chosen.
    if (refuses) {
        out.push_back(route);
        return;
    }
    if (!a.multipath) {
        route.interfaceIndex = a.interfaceIndex;
        route.direct = !a.gateway;
        out.push_back(route);
        return;
    }
    // One entry per path, each with its own interface and gateway.
    int left = int(RTA_PAYLOAD(a.multipath));
    const auto* hop = static_cast<const rtnexthop*>(RTA_DATA(a.multipath));
    // A hop is read only while a whole rtnexthop fits in what is left and its own length neither
    // undercuts the header nor overruns the attribute; its attributes are the bytes after the
    // header within rtnh_len.
    while (left >= int(sizeof(rtnexthop)) && hop->rtnh_len >= sizeof(rtnexthop) && int(hop->rtnh_len) <= left) {
        const int attributesLength = int(hop->rtnh_len) - int(RTNH_LENGTH(0));
        const RouteAttributes hopAttributes =
            readAttributes(RTNH_DATA(hop), attributesLength > 0 ? attributesLength : 0);
        route.interfaceIndex = hop->rtnh_ifindex;
        route.direct = !hopAttributes.gateway;
        out.push_back(route);
        left -= int(RTNH_ALIGN(hop->rtnh_len));
        hop = RTNH_NEXT(hop);
    }
}

} // namespace

bool readRoutes(std::vector<Route>& out)
{
    out.clear();
    const NetlinkSocket socket;
    if (socket.fd() < 0)
        return false;
    // The kernel answers a dump at once; the limit only keeps a wedged kernel
    // from holding the caller.
    const timeval limit{1, 0};
    ::setsockopt(socket.fd(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);

    struct {
        nlmsghdr header;
        rtmsg route;
    } request{};
    constexpr quint32 sequence = 1;
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = sequence;
    request.route.rtm_family = AF_INET;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(socket.fd(), &request, request.header.nlmsg_len, 0, reinterpret_cast<const sockaddr*>(&kernel),
                 sizeof kernel)
        < 0)
        return false;

    // Large enough for any one read of a dump, which the kernel cuts in
    // pieces of at most 32 KiB.
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        sockaddr_nl from{};
        iovec data{buffer.data(), buffer.size()};
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        // Any failure other than an interruption, the SO_RCVTIMEO limit included, drops every
        // route gathered so far.
        const ssize_t got = ::recvmsg(socket.fd(), &message, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            out.clear();
            return false;
        }
        // An empty read, a datagram cut short by the buffer, or a sender other than the kernel
        // (pid 0) leaves the answer incomplete or foreign, so the whole list is dropped.
        if (got == 0 || (message.msg_flags & MSG_TRUNC) || from.nl_pid != 0) {
            out.clear();
            return false;
        }
        const size_t length = size_t(got);
        size_t offset = 0;
        while (offset + sizeof(nlmsghdr) <= length) {
            const auto* header = reinterpret_cast<const nlmsghdr*>(buffer.data() + offset);
            // A header whose length runs past the bytes read ends this datagram's walk; the outer
            // loop then reads the next datagram.
            if (header->nlmsg_len < sizeof(nlmsghdr) || header->nlmsg_len > length - offset)
                break;
            offset += NLMSG_ALIGN(header->nlmsg_len);
            if (header->nlmsg_seq != sequence)
                continue;
            if (header->nlmsg_type == NLMSG_DONE)
                return true;
            if (header->nlmsg_type == NLMSG_ERROR) {
                out.clear();
                return false;
            }
            if (header->nlmsg_type == RTM_NEWROUTE)
                addRoute(header, out);
        }
    }
}

bool reachesDirectly(const std::vector<Route>& routes, int interfaceIndex, const QHostAddress& address)
{
    bool isIPv4 = false;
    const quint32 host = address.toIPv4Address(&isIPv4);
    if (!isIPv4 || interfaceIndex <= 0)
        return false;
    int longest = -1;
    for (const Route& r : routes)
        if ((host & maskOf(r.prefixLength)) == r.destination && r.prefixLength > longest)
            longest = r.prefixLength;
    // Routes of the same length are equals: a host on two links at once (a
    // cable and Wi-Fi on one network) is reached directly by both.
    for (const Route& r : routes)
        if (r.prefixLength == longest && (host & maskOf(r.prefixLength)) == r.destination
            && r.interfaceIndex == interfaceIndex && r.direct)
            return true;
    return false;
}

// StrictConversion keeps an IPv4 address from equalling its IPv4-mapped IPv6 form. The preferred
// index is returned as soon as it is seen holding the address, else the first holder found; a null
// address or no holder gives 0.
int interfaceHolding(const QHostAddress& address, int preferred)
{
    if (address.isNull())
        return 0;
    int first = 0;
    for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry& entry : nic.addressEntries()) {
            if (!entry.ip().isEqual(address, QHostAddress::StrictConversion))
                continue;
            if (nic.index() == preferred)
                return preferred;
            if (first == 0)
                first = nic.index();
        }
    }
    return first;
}

} // namespace qev
