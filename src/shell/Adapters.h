#pragma once

#include "platform/NetworkAdapters.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace qev {

// One entry of the client's adapter table.
struct NetAdapter {
    QString IPAddress;
    QStringList IPOctets;
    QString Description;
    QString AdapterIndex;
    QString AdapterName;
    QString Gateway;

    // Octet `i` as text, or the empty text when the address has fewer parts.
    QString octet(int i) const { return i >= 0 && i < IPOctets.size() ? IPOctets[i] : QString(); }

    bool operator==(const NetAdapter&) const = default;
};

NetAdapter makeNetAdapter(const AdapterRecord& record);

// True when the adapter is one the system made for connection sharing or
// Wi-Fi Direct. Such an adapter rarely reaches the server's network.
bool isVirtualAdapter(const NetAdapter& adapter);

// This PC's adapters in the order the system lists them.
class AdapterTable {
public:
    std::vector<NetAdapter> Adapters;

    int AdapterCount() const { return int(Adapters.size()); }

    // Rebuilds the table from the system. False, with an empty table, when the
    // list cannot be read or holds no adapter.
    bool LoadAdapters(AdapterLister& lister);

    // The position of the first adapter fit to carry the server connection:
    // it has an address, is neither a connection-sharing nor a Wi-Fi Direct
    // adapter, and is not the loopback. Octets are compared as text.
    std::optional<int> automaticChoice() const;
};

// What the adapter choice window does with a double-clicked adapter.
enum class AdapterVerdict {
    CannotChange,   // a connection was already attempted in this run
    Inactive,       // no address
    Virtual,        // ask the user first
    Loopback,       // refused
    Accept,
};

AdapterVerdict judgeAdapterChoice(const NetAdapter& adapter, bool connectAttempted);

} // namespace qev
