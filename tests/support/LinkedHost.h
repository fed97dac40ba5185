#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QThread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstring>
#include <functional>

namespace qev::test {

// A host on a link of the test's own: a network namespace of its own, held by
// a placeholder program, joined to the test's namespace by a veth pair
// (`adapter` on this side, `hostAdapter` on the host's), both ends up and
// without addresses. The test gives each side its addresses and routes with
// ip(1). This side takes whatever comes in on the link (no reverse-path
// filter), so what a test sees refused was refused by the program, not by the
// kernel. The link and the host's namespace go when this object goes.
class LinkedHost {
public:
    LinkedHost(QString adapter, QString hostAdapter)
        : adapter_(std::move(adapter))
        , hostAdapter_(std::move(hostAdapter))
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
        ready_ = there({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")})
                 && plug() && setSysctl(QStringLiteral("all/rp_filter"), "0");
    }

    ~LinkedHost()
    {
        // Deleting this end takes the pair and its routes with it at once, so
        // the next test can make a link of the same name.
        if (ready_)
            here({QStringLiteral("link"), QStringLiteral("del"), adapter_});
        if (holder_.state() != QProcess::NotRunning) {
            holder_.kill();
            holder_.waitForFinished(5000);
        }
    }

    LinkedHost(const LinkedHost&) = delete;
    LinkedHost& operator=(const LinkedHost&) = delete;

    bool ready() const { return ready_; }
    // What the last failing step said.
    QString error() const { return error_; }
    const QString& adapter() const { return adapter_; }

    // Runs `ip ARGS` on this side, or on the host.
    bool here(const QStringList& args) { return run(ip(), args); }
    bool there(const QStringList& args)
    {
        return run(QStringLiteral("nsenter"), QStringList{netns(), QStringLiteral("--"), ip()} + args);
    }
    // As here() and there(), with the arguments written as one line.
    bool here(const QString& line) { return here(line.split(u' ', Qt::SkipEmptyParts)); }
    bool there(const QString& line) { return there(line.split(u' ', Qt::SkipEmptyParts)); }

    // Unplugs the link and plugs it in again: the same names, without
    // addresses, under new interface indexes.
    bool plugAgain() { return here({QStringLiteral("link"), QStringLiteral("del"), adapter_}) && plug(); }

    // Runs `act` on this thread inside the host's namespace: the sockets it
    // makes stay the host's.
    bool inside(const std::function<void()>& act) const
    {
        const int self = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        const int target = ::open(QByteArray("/proc/" + QByteArray::number(holder_.processId()) + "/ns/net").constData(),
                                  O_RDONLY | O_CLOEXEC);
        const bool entered = self >= 0 && target >= 0 && ::setns(target, CLONE_NEWNET) == 0;
        if (entered) {
            act();
            ::setns(self, CLONE_NEWNET);
        }
        if (target >= 0)
            ::close(target);
        if (self >= 0)
            ::close(self);
        return entered;
    }

    // Sends one datagram from the host out of its end of the link, with
    // `from` (one of the host's addresses) as its source. True once it has
    // left the host.
    bool send(const QHostAddress& from, const QByteArray& bytes, const QHostAddress& to, quint16 port) const
    {
        bool sent = false;
        const bool entered = ready_ && inside([&] {
            const unsigned index = ::if_nametoindex(hostAdapter_.toLocal8Bit().constData());
            sent = index != 0 && sendFrom(from, index, bytes, to, port);
        });
        return entered && sent;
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
    QString netns() const { return QStringLiteral("--net=/proc/%1/ns/net").arg(holder_.processId()); }

    bool plug()
    {
        const QString pid = QString::number(holder_.processId());
        return here({QStringLiteral("link"), QStringLiteral("add"), adapter_, QStringLiteral("type"), QStringLiteral("veth"),
                     QStringLiteral("peer"), QStringLiteral("name"), hostAdapter_, QStringLiteral("netns"), pid})
               && setSysctl(adapter_ + QStringLiteral("/rp_filter"), "0")
               && here({QStringLiteral("link"), QStringLiteral("set"), adapter_, QStringLiteral("up")})
               && there({QStringLiteral("link"), QStringLiteral("set"), hostAdapter_, QStringLiteral("up")});
    }

    // Sets net.ipv4.conf.<name> on this side.
    bool setSysctl(const QString& name, const QByteArray& value)
    {
        QFile file(QStringLiteral("/proc/sys/net/ipv4/conf/") + name);
        if (file.open(QIODevice::WriteOnly) && file.write(value) == value.size())
            return true;
        error_ = file.fileName() + QStringLiteral(": ") + file.errorString();
        return false;
    }

    // Runs a short command. A loaded machine can refuse a new process for a
    // moment; that is tried again, a failing command is not.
    bool run(const QString& program, const QStringList& args)
    {
        const QString command = program + u' ' + args.join(u' ');
        for (int attempt = 0; attempt < 20; ++attempt) {
            QProcess p;
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(program, args);
            if (!p.waitForStarted(10000)) {
                error_ = command + QStringLiteral(": did not start: ") + p.errorString();
                QThread::msleep(250);
                continue;
            }
            if (!p.waitForFinished(20000)) {
                error_ = command + QStringLiteral(": did not end");
                p.kill();
                p.waitForFinished(3000);
                return false;
            }
            if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
                return true;
            error_ = command + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAll()).trimmed();
            return false;
        }
        return false;
    }

    static QString ip()
    {
        QString program = QStandardPaths::findExecutable(QStringLiteral("ip"));
        if (program.isEmpty())
            program = QStandardPaths::findExecutable(QStringLiteral("ip"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        return program;
    }

    QString adapter_;
    QString hostAdapter_;
    QProcess holder_;
    QString error_;
    bool ready_ = false;
};

} // namespace qev::test
