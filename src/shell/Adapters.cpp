/*
 * Turns the system's adapter records into table entries, with each dotted address also split into
 * octets, and judges which adapter may carry the server connection. LoadAdapters fills the table,
 * automaticChoice picks the first fit entry, and judgeAdapterChoice rates an adapter the user
 * picks. All these tests compare octets as text: "137" as the third octet, or the Wi-Fi Direct
 * description prefix, marks an adapter as virtual.
 */
#include "shell/Adapters.h"

using namespace Qt::StringLiterals;

namespace qev {

namespace {

// The description prefix of the adapters Windows makes for Wi-Fi Direct. The
// comparison is case-sensitive on these 22 characters only.
const QString wifiDirectPrefix = u"Microsoft Wi-Fi Direct"_s;

bool isWifiDirect(const NetAdapter& adapter)
{
    return adapter.Description.left(wifiDirectPrefix.size()) == wifiDirectPrefix;
}

} // namespace

NetAdapter makeNetAdapter(const AdapterRecord& record)
{
    NetAdapter adapter;
    adapter.IPAddress = record.IPAddress;
    adapter.IPOctets = record.IPAddress.split(u'.');
    adapter.Description = record.Description;
    adapter.AdapterIndex = QString::number(record.Index);
    adapter.AdapterName = record.AdapterName;
    adapter.Gateway = record.Gateway;
    return adapter;
}

bool isVirtualAdapter(const NetAdapter& adapter)
{
    return adapter.octet(2) == u"137"_s || isWifiDirect(adapter);
}

bool AdapterTable::LoadAdapters(AdapterLister& lister)
{
    Adapters.clear();
    std::vector<AdapterRecord> records;
    // The table is cleared before the read, so a failed or empty read leaves it empty.
    if (!lister.EnumAdapters(records) || records.empty())
        return false;
    Adapters.reserve(records.size());
    for (const AdapterRecord& record : records)
        Adapters.push_back(makeNetAdapter(record));
    return true;
}

std::optional<int> AdapterTable::automaticChoice() const
{
    for (int i = 0; i < AdapterCount(); ++i) {
        const NetAdapter& a = Adapters[size_t(i)];
        if (a.IPAddress != u"0.0.0.0"_s && a.octet(2) != u"137"_s && !isWifiDirect(a) && a.octet(0) != u"127"_s)
            return i;
    }
    return std::nullopt;
}

AdapterVerdict judgeAdapterChoice(const NetAdapter& adapter, bool connectAttempted)
{
    if (connectAttempted)
        return AdapterVerdict::CannotChange;
    if (adapter.IPAddress == u"0.0.0.0"_s)
        return AdapterVerdict::Inactive;
    if (isVirtualAdapter(adapter))
        return AdapterVerdict::Virtual;
    if (adapter.octet(0) == u"127"_s)
        return AdapterVerdict::Loopback;
    return AdapterVerdict::Accept;
}

} // namespace qev
