#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstring>
#include <thread>

namespace qev::test {

// A second network on the test's station, as a laptop with two adapters has
// one: a veth pair from the test's own namespace ("qevlan0", 10.213.14.2/24)
// to a namespace of its own that stands for a host there (10.213.14.1/24).
// What that host sends comes in through the second adapter, as from a real
// other network. It all goes with the host's namespace when this object goes.
class OtherNetwork {
public:
    static constexpr const char* kAdapter = "qevlan0";
    static inline const QHostAddress stationSide{QStringLiteral("10.213.14.2")};
    static inline const QHostAddress hostAddress{QStringLiteral("10.213.14.1")};

    OtherNetwork()
    {
        // The host's namespace lives as long as this placeholder program; it
        // says "ready" once it is inside.
        holder_.start(QStringLiteral("unshare"), {QStringLiteral("--net"), QStringLiteral("--"), QStringLiteral("sh"),
                                                  QStringLiteral("-c"), QStringLiteral("echo ready && exec sleep 100000")});
        if (!holder_.waitForStarted(10000)) {
            error_ = QStringLiteral("unshare did not start");
            return;
        }
        const QDeadlineTimer limit(20000);
        while (!holder_.canReadLine() && holder_.state() == QProcess::Running && !limit.hasExpired())
            holder_.waitForReadyRead(100);
        if (holder_.readLine().trimmed() != "ready") {
            error_ = QStringLiteral("the host's namespace was not made");
            return;
        }
        const QString pid = QString::number(holder_.processId());
        const QString host = QStringLiteral("--net=/proc/%1/ns/net").arg(pid);
        const QString adapter = QString::fromLatin1(kAdapter);
        const QList<QStringList> steps = {
            {ip(), QStringLiteral("link"), QStringLiteral("add"), adapter, QStringLiteral("type"), QStringLiteral("veth"),
             QStringLiteral("peer"), QStringLiteral("name"), QStringLiteral("qevlan1"), QStringLiteral("netns"), pid},
            {ip(), QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("10.213.14.2/24"), QStringLiteral("dev"),
             adapter},
            {ip(), QStringLiteral("link"), QStringLiteral("set"), adapter, QStringLiteral("up")},
            {QStringLiteral("nsenter"), host, QStringLiteral("--"), ip(), QStringLiteral("addr"), QStringLiteral("add"),
             QStringLiteral("10.213.14.1/24"), QStringLiteral("dev"), QStringLiteral("qevlan1")},
            {QStringLiteral("nsenter"), host, QStringLiteral("--"), ip(), QStringLiteral("link"), QStringLiteral("set"),
             QStringLiteral("qevlan1"), QStringLiteral("up")},
            // The host reaches the station's other addresses through its link.
            {QStringLiteral("nsenter"), host, QStringLiteral("--"), ip(), QStringLiteral("route"), QStringLiteral("add"),
             QStringLiteral("default"), QStringLiteral("via"), QStringLiteral("10.213.14.2")},
        };
        for (const QStringList& step : steps) {
            QProcess command;
            command.setProcessChannelMode(QProcess::MergedChannels);
            command.start(step.front(), step.mid(1));
            if (!command.waitForFinished(20000) || command.exitStatus() != QProcess::NormalExit
                || command.exitCode() != 0) {
                error_ = step.join(u' ') + QStringLiteral(": ") + QString::fromLocal8Bit(command.readAll());
                return;
            }
        }
        ready_ = true;
    }

    ~OtherNetwork()
    {
        if (holder_.state() != QProcess::NotRunning) {
            holder_.kill();
            holder_.waitForFinished(5000);
        }
    }

    OtherNetwork(const OtherNetwork&) = delete;
    OtherNetwork& operator=(const OtherNetwork&) = delete;

    bool ready() const { return ready_; }
    QString error() const { return error_; }

    // Sends one datagram from the host on that network to `to`:`port` (a
    // broadcast is allowed). True once it has left the host.
    bool send(const QByteArray& bytes, const QHostAddress& to, quint16 port) const
    {
        if (!ready_)
            return false;
        bool sent = false;
        const qint64 pid = holder_.processId();
        // Only this thread enters the host's namespace; the socket it makes
        // there stays the host's.
        std::thread sender([&] {
            const int ns = ::open(QByteArray("/proc/" + QByteArray::number(pid) + "/ns/net").constData(),
                                  O_RDONLY | O_CLOEXEC);
            if (ns < 0)
                return;
            const bool entered = ::setns(ns, CLONE_NEWNET) == 0;
            ::close(ns);
            if (entered)
                sent = sendFrom(hostAddress, 0, bytes, to, port);
        });
        sender.join();
        return sent;
    }

    // Sends one datagram with `from` as its source address, out of the
    // interface `interfaceIndex` (0: as routed), in the caller's namespace.
    // A socket writer that picks its own source cannot put a stranger on a
    // link this way.
    static bool sendFrom(const QHostAddress& from, unsigned interfaceIndex, const QByteArray& bytes,
                         const QHostAddress& to, quint16 port)
    {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(port);
        where.sin_addr.s_addr = htonl(to.toIPv4Address());
        iovec data{const_cast<char*>(bytes.constData()), size_t(bytes.size())};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
        msghdr message{};
        message.msg_name = &where;
        message.msg_namelen = sizeof where;
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = IPPROTO_IP;
        header->cmsg_type = IP_PKTINFO;
        header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_ifindex = int(interfaceIndex);
        info.ipi_spec_dst.s_addr = htonl(from.toIPv4Address());
        std::memcpy(CMSG_DATA(header), &info, sizeof info);
        const bool sent = ::sendmsg(fd, &message, 0) == bytes.size();
        ::close(fd);
        return sent;
    }

private:
    static QString ip()
    {
        QString program = QStandardPaths::findExecutable(QStringLiteral("ip"));
        if (program.isEmpty())
            program = QStandardPaths::findExecutable(QStringLiteral("ip"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        return program;
    }

    QProcess holder_;
    QString error_;
    bool ready_ = false;
};

} // namespace qev::test
