#include "platform/PortCheck.h"

#include <QFile>
#include <QList>
#include <QTcpSocket>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace qev {

bool tcpTableShowsLiveSocket(const QByteArray& table, const QHostAddress& address, quint16 port, bool& anyEntry)
{
    constexpr unsigned timeWait = 0x06;
    anyEntry = false;
    bool ok = false;
    const quint32 wanted = address.toIPv4Address(&ok);
    if (!ok)
        return false;
    const QList<QByteArray> lines = table.split('\n');
    // The first line names the columns: "sl local_address rem_address st ...".
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        if (fields.size() < 4)
            continue;
        const QList<QByteArray> local = fields[1].split(':');
        if (local.size() != 2)
            continue;
        bool okAddress = false;
        bool okPort = false;
        bool okState = false;
        // The kernel prints the address in memory order, read as hex.
        const quint32 localAddress = qFromBigEndian(qToLittleEndian(local[0].toUInt(&okAddress, 16)));
        const unsigned localPort = local[1].toUInt(&okPort, 16);
        const unsigned state = fields[3].toUInt(&okState, 16);
        if (!okAddress || !okPort || !okState || localPort != port)
            continue;
        if (localAddress != wanted && localAddress != 0)
            continue;
        anyEntry = true;
        if (state != timeWait)
            return true;
    }
    return false;
}

bool tcpPortHeld(const QHostAddress& address, quint16 port)
{
    // Without address reuse a bind fails whenever anything holds the port.
    QTcpSocket probe;
    if (probe.bind(address, port, QAbstractSocket::DontShareAddress))
        return false;
    if (probe.error() != QAbstractSocket::AddressInUseError)
        return false;

    QFile file(u"/proc/net/tcp"_s);
    if (!file.open(QIODevice::ReadOnly))
        return true;
    bool anyEntry = false;
    if (tcpTableShowsLiveSocket(file.readAll(), address, port, anyEntry))
        return true;
    // A socket that is only bound is not in the table; nothing there but the
    // port in use means such a socket holds it.
    return !anyEntry;
}

} // namespace qev
