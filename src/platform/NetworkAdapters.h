#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace qev {

// One network adapter as the system lists it. Linux has no adapter
// descriptions, so the interface name stands in for one.
struct AdapterRecord {
    QString AdapterName;
    qint32 Index = 0;
    // The first IPv4 address of the adapter, "0.0.0.0" when it has none.
    QString IPAddress;
    QString Description;
    // The adapter's default gateway, "0.0.0.0" when it has none.
    QString Gateway;

    bool operator==(const AdapterRecord&) const = default;
};

// Where the adapter list comes from: the system, or a script in tests.
class AdapterLister {
public:
    virtual ~AdapterLister() = default;
    // Fills `out` with every adapter in interface index order. False when the
    // system's list cannot be read; an empty list is not a failure.
    virtual bool EnumAdapters(std::vector<AdapterRecord>& out) = 0;
};

// getifaddrs (through QNetworkInterface) and the kernel's routing table.
class SystemAdapterLister final : public AdapterLister {
public:
    bool EnumAdapters(std::vector<AdapterRecord>& out) override;
};

// The default gateway of `interfaceName` from the text of /proc/net/route, or
// "0.0.0.0" when the table names none.
QString defaultGatewayFromRouteTable(const QByteArray& routeTable, const QString& interfaceName);

} // namespace qev
