#include "platform/NetworkAdapters.h"

#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QNetworkInterface>
#include <QtEndian>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

const QString noAddress = u"0.0.0.0"_s;

} // namespace

QString defaultGatewayFromRouteTable(const QByteArray& routeTable, const QString& interfaceName)
{
    // The bit of the flags column that marks a route through a gateway.
    constexpr unsigned routeUsesGateway = 0x2;
    const QList<QByteArray> lines = routeTable.split('\n');
    // The first line names the columns.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // simplified collapses tabs and runs of spaces, so the columns read as interface,
        // destination, gateway, flags.
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        if (fields.size() < 4 || QString::fromLatin1(fields[0]) != interfaceName)
            continue;
        bool okDestination = false;
        bool okGateway = false;
        bool okFlags = false;
        const quint32 destination = fields[1].toUInt(&okDestination, 16);
        const quint32 gateway = fields[2].toUInt(&okGateway, 16);
        const unsigned flags = fields[3].toUInt(&okFlags, 16);
        // Only a default route (destination 0) through a gateway counts. Unparsable lines are
        // skipped, and the first match wins.
        if (!okDestination || !okGateway || !okFlags || destination != 0 || !(flags & routeUsesGateway))
            continue;
        // The kernel writes the address in memory order, which on every
        // little-endian machine reads back byte-swapped.
        const quint32 hostOrder = qFromBigEndian(qToLittleEndian(gateway));
        return QHostAddress(hostOrder).toString();
    }
    return noAddress;
}

bool SystemAdapterLister::EnumAdapters(std::vector<AdapterRecord>& out)
{
    out.clear();
    QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    // Interfaces with equal indexes keep the order Qt listed them in.
    std::stable_sort(interfaces.begin(), interfaces.end(),
                     [](const QNetworkInterface& a, const QNetworkInterface& b) { return a.index() < b.index(); });

    QByteArray routeTable;
    QFile routes(u"/proc/net/route"_s);
    if (routes.open(QIODevice::ReadOnly))
        routeTable = routes.readAll();

    for (const QNetworkInterface& nic : interfaces) {
        AdapterRecord record;
        record.AdapterName = nic.name();
        record.Index = nic.index();
        record.Description = nic.name();
        record.IPAddress = noAddress;
        // Only the first address of an adapter counts.
        for (const QNetworkAddressEntry& entry : nic.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol) {
                record.IPAddress = entry.ip().toString();
                break;
            }
        }
        record.Gateway = defaultGatewayFromRouteTable(routeTable, nic.name());
        out.push_back(record);
    }
    // This lister never reports failure.
    return true;
}

} // namespace qev
