#include "platform/PortCheck.h"

#include <QFile>
#include <QTcpSocket>
#include <QtEndian>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qev {

QList<TcpTableRow> parseTcpTable(const QByteArray& table)
{
    QList<TcpTableRow> rows;
    const QList<QByteArray> lines = table.split('\n');
    // The first line names the columns: "sl local_address rem_address st
    // tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode ...".
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        if (fields.size() < 10)
            continue;
        const QList<QByteArray> local = fields[1].split(':');
        const QList<QByteArray> remote = fields[2].split(':');
        if (local.size() != 2 || remote.size() != 2)
            continue;
        bool okAddress = false;
        bool okPort = false;
        bool okState = false;
        bool okInode = false;
        bool okRemote = false;
        // The kernel prints the address in memory order, read as hex.
        const quint32 address = qFromBigEndian(qToLittleEndian(local[0].toUInt(&okAddress, 16)));
        const quint32 remoteAddress = qFromBigEndian(qToLittleEndian(remote[0].toUInt(&okRemote, 16)));
        const uint port = local[1].toUInt(&okPort, 16);
        const uint state = fields[3].toUInt(&okState, 16);
        const quint64 inode = fields[9].toULongLong(&okInode, 10);
        if (!okAddress || !okPort || !okState || !okInode || !okRemote || port > 0xFFFF)
            continue;
        rows.append(TcpTableRow{address, quint16(port), int(state), inode, remoteAddress});
    }
    return rows;
}

TcpPortUse tcpPortUse(const QList<TcpTableRow>& rows, const QHostAddress& address, quint16 port)
{
    bool ok = false;
    const quint32 wanted = address.toIPv4Address(&ok);
    if (!ok)
        return TcpPortUse::None;
    TcpPortUse use = TcpPortUse::None;
    for (const TcpTableRow& row : rows) {
        if (row.localPort != port || (row.localAddress != wanted && row.localAddress != 0))
            continue;
        // A socket keeps its inode for as long as a process has it open;
        // leftovers (in time-wait or any closing state) have none.
        if (row.inode != 0)
            return TcpPortUse::Owned;
        use = TcpPortUse::LeftoversOnly;
    }
    return use;
}

bool tcpPortHeld(const QHostAddress& address, quint16 port)
{
    // Without address reuse a bind fails whenever anything holds the port,
    // leftovers included.
    QTcpSocket probe;
    if (probe.bind(address, port, QAbstractSocket::DontShareAddress))
        return false;
    if (probe.error() != QAbstractSocket::AddressInUseError)
        return false;

    QFile file(u"/proc/net/tcp"_s);
    if (!file.open(QIODevice::ReadOnly))
        return true;
    // A socket that is only bound is not in the table; no row at all with the
    // port in use means such a socket holds it.
    return tcpPortUse(parseTcpTable(file.readAll()), address, port) != TcpPortUse::LeftoversOnly;
}

bool tcpConnectedWith(qint64 pid, const QHostAddress& peer, quint16 firstPort, quint16 lastPort)
{
    bool ok = false;
    const quint32 wanted = peer.toIPv4Address(&ok);
    if (!ok || pid <= 0)
        return false;
    QFile file(u"/proc/%1/net/tcp"_s.arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    constexpr int kEstablished = 1;
    const QList<TcpTableRow> rows = parseTcpTable(file.readAll());
    return std::any_of(rows.begin(), rows.end(), [&](const TcpTableRow& row) {
        return row.state == kEstablished && row.remoteAddress == wanted && row.localPort >= firstPort
               && row.localPort <= lastPort;
    });
}

} // namespace qev
