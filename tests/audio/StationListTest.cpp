// The server's station list as read into its slots, and the chooser made from it.
#include "audio/QevConversation_FRM.h"
#include "audio/StationList.h"

#include <gtest/gtest.h>

#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace qev {
namespace {

QByteArray stations(int n, const char* separator = ",")
{
    QByteArrayList items;
    for (int i = 1; i <= n; ++i)
        items << "user" + QByteArray::number(i) + "@10.0.0." + QByteArray::number(i);
    return items.join(separator);
}

TEST(StationList, ReadsEntriesAndStopsAtTheFirstBadOne)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        bool ok;
        int count;
        // Slot 1's name and address, and the last slot read's.
        QString firstName, firstIP;
    };
    // Each case's count is the number of items read before the first bad one. Fifty is the cap, so
    // a 51st item fails the read and leaves 50. An unquoted comma cuts "Al" into slot 1 with no
    // address, and the count stays 0.
    const Case cases[] = {
        {"two, one a line", "Alice@10.0.0.1\r\nBob@10.0.0.2\r\n", true, 2, u"Alice"_s, u"10.0.0.1"_s},
        {"two, comma and blanks", "Alice@10.0.0.1,  Bob@10.0.0.2", true, 2, u"Alice"_s, u"10.0.0.1"_s},
        {"a quoted item", "\"Al, ice@10.0.0.1\"", true, 1, u"Al, ice"_s, u"10.0.0.1"_s},
        {"a second @ ends the address", "Alice@10.0.0.1@extra", true, 1, u"Alice"_s, u"10.0.0.1"_s},
        {"exactly fifty", stations(50), true, 50, u"user1"_s, u"10.0.0.1"_s},
        {"a fifty-first", stations(51), false, 50, u"user1"_s, u"10.0.0.1"_s},
        {"an item without @", "Alice@10.0.0.1,Bob", false, 1, u"Alice"_s, u"10.0.0.1"_s},
        {"a comma in a name", "Al,ice@10.0.0.1", false, 0, u"Al"_s, QString()},
        {"an empty item", "Alice@10.0.0.1,,Bob@10.0.0.2", false, 1, u"Alice"_s, u"10.0.0.1"_s},
    };
    for (const Case& c : cases) {
        // A fresh list for each case, so no case sees slots filled by an earlier one.
        StationList list;
        EXPECT_EQ(list.read(c.bytes), c.ok) << c.name;
        EXPECT_EQ(list.QevCount, c.count) << c.name;
        EXPECT_EQ(list.StationName(1), c.firstName) << c.name;
        EXPECT_EQ(list.StationIP(1), c.firstIP) << c.name;
    }
}

TEST(StationList, AShorterListLeavesTheOlderSlotsForLookupsAndTheChooser)
{
    StationList list;
    ASSERT_TRUE(list.read(stations(5)));
    // The second read is shorter than the first. QevCount drops to 3, but slots 4 and 5 still hold
    // user4 and user5.
    ASSERT_TRUE(list.read("Me@10.0.0.9,Alice@10.0.0.4,Bob@10.0.0.7"));
    EXPECT_EQ(list.QevCount, 3);
    EXPECT_EQ(list.StationName(4), u"user4"_s);
    EXPECT_EQ(list.lastNameOf(u"10.0.0.5"_s), u"user5"_s);
    // Slot 2 and the older slot 4 share an address: the lookups differ in which wins.
    EXPECT_EQ(list.firstNameOf(u"10.0.0.4"_s), u"Alice"_s);
    EXPECT_EQ(list.lastNameOf(u"10.0.0.4"_s), u"user4"_s);
    EXPECT_FALSE(list.lastNameOf(u"10.0.0.99"_s).has_value());
    // Slots outside 1..50 read as empty names.
    EXPECT_TRUE(list.StationName(51).isEmpty());
    EXPECT_TRUE(list.StationName(0).isEmpty());

    // The chooser leaves out its own address, 10.0.0.9. Its title counts only the current list (3
    // − 1 = 2), yet its rows also include the older slots 4 and 5.
    QevConversation_FRM chooser(list, u"10.0.0.9"_s);
    EXPECT_EQ(chooser.windowTitle(), u"Available Qevarin Connections: 2"_s);
    QStringList rows;
    for (int i = 0; i < chooser.LV->topLevelItemCount(); ++i)
        rows << chooser.LV->topLevelItem(i)->text(0) + u'@' + chooser.LV->topLevelItem(i)->text(1);
    EXPECT_EQ(rows, (QStringList{u"Alice@10.0.0.4"_s, u"Bob@10.0.0.7"_s, u"user4@10.0.0.4"_s, u"user5@10.0.0.5"_s}));

    QString pickedIP;
    std::optional<QString> pickedName;
    int picks = 0;
    chooser.picked = [&](const QString& ip, const std::optional<QString>& name) {
        ++picks;
        pickedIP = ip;
        pickedName = name;
    };
    // With no current row, a double click calls no callback.
    chooser.LV_DblClick();
    EXPECT_EQ(picks, 0) << "no row selected";
    // The older row's pick is named from the first slot with its address.
    chooser.LV->setCurrentItem(chooser.LV->topLevelItem(2));
    chooser.LV_DblClick();
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(pickedIP, u"10.0.0.4"_s);
    EXPECT_EQ(pickedName, u"Alice"_s);
}

} // namespace
} // namespace qev
