#include "platform/NetworkAdapters.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QNetworkInterface>

using namespace qev;
using namespace Qt::StringLiterals;

TEST(NetworkAdapters, ReadsTheDefaultGatewayOfEachInterface)
{
    // Gateways as the kernel writes them: memory order, read as hex.
    const QByteArray table =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
        "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
        "wlan0\t00000000\t0101A8C0\t0001\t0\t0\t0\t00000000\t0\t0\t0\n"
        "wlan1\t00000000\t0A0AA8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
        "bad\t00000000\tZZZZZZZZ\t0003\n";
    struct Case { const char* nic; const char* gateway; };
    const Case cases[] = {
        {"eth0", "192.0.2.1"},    // the default route, not the subnet route before it
        {"wlan0", "0.0.0.0"},     // a default route without the gateway flag
        {"wlan1", "192.168.10.10"},
        {"bad", "0.0.0.0"},       // unreadable numbers are ignored
        {"eth9", "0.0.0.0"},      // not in the table
    };
    for (const Case& c : cases)
        EXPECT_EQ(defaultGatewayFromRouteTable(table, QString::fromLatin1(c.nic)), QString::fromLatin1(c.gateway)) << c.nic;
    EXPECT_EQ(defaultGatewayFromRouteTable({}, u"eth0"_s), u"0.0.0.0"_s);
}

// The test namespace holds loopback and a veth pair with one IPv4 address on
// each end; the lister must show them in index order with their addresses.
TEST(NetworkAdapters, ListsTheSystemsAdaptersInIndexOrder)
{
    SystemAdapterLister lister;
    std::vector<AdapterRecord> adapters{AdapterRecord{u"stale"_s, 99, {}, {}, {}}};
    ASSERT_TRUE(lister.EnumAdapters(adapters));
    ASSERT_GE(adapters.size(), 3u);
    for (size_t i = 1; i < adapters.size(); ++i)
        EXPECT_LT(adapters[i - 1].Index, adapters[i].Index);

    for (const AdapterRecord& a : adapters) {
        EXPECT_FALSE(a.AdapterName.isEmpty());
        EXPECT_EQ(a.Description, a.AdapterName);
        EXPECT_FALSE(QHostAddress(a.IPAddress).isNull()) << a.IPAddress.toStdString();
        EXPECT_FALSE(QHostAddress(a.Gateway).isNull()) << a.Gateway.toStdString();
    }
    EXPECT_EQ(adapters.front().AdapterName, u"lo"_s);
    EXPECT_EQ(adapters.front().IPAddress, u"127.0.0.1"_s);

    // Every listed address is one the interface really has.
    for (const AdapterRecord& a : adapters) {
        if (a.IPAddress == u"0.0.0.0"_s)
            continue;
        bool found = false;
        for (const QNetworkAddressEntry& e : QNetworkInterface::interfaceFromName(a.AdapterName).addressEntries())
            found = found || e.ip().toString() == a.IPAddress;
        EXPECT_TRUE(found) << a.AdapterName.toStdString();
    }
    if (qEnvironmentVariableIsSet("QEV_NETNS")) {
        const std::vector<QString> expected{u"10.213.13.2"_s, u"10.213.13.1"_s};
        ASSERT_EQ(adapters.size(), 3u);
        EXPECT_EQ(adapters[1].IPAddress, expected[0]);
        EXPECT_EQ(adapters[2].IPAddress, expected[1]);
    }
}
