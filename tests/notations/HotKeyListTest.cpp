/*
 * Checks that each HOT list a scripted server sends, 200 ms apart, replaces the station's hot key
 * names. An empty list keeps the names empty and stores no file. A nine-or-fewer list gives the
 * built-in names. A full list gives ten names plus "Proof Of Life", and is stored byte for byte.
 */
#include "StationFixture.h"

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

class HotKeyListTest : public StationFixture {
protected:
    // Slots 1 to 11 are compared; slot 0 is left out.
    QStringList names()
    {
        QStringList n;
        for (int i = 1; i <= 11; ++i)
            n.append(hotKeys()[i].Name);
        return n;
    }
};

} // namespace

// The lists the server sends reach the station's table through the stored file.
TEST_F(HotKeyListTest, EachListTheServerSendsReplacesTheNames)
{
    server.script()
        .send(bulkTransfer("", "HOT"))
        .pause(200)
        .send(bulkTransfer("one,two,three", "HOT"))
        .pause(200)
        .send(bulkTransfer("\"A, B\",b\r\nc\rd\ne, f ,g,h,i,j", "HOT"));
    ASSERT_NO_FATAL_FAILURE(join(3));
    const QString file = client->shell.AppDataPath + u"/HOT.dat"_s;

    ASSERT_TRUE(QTest::qWaitFor([this] { return station->protocol.state.LoadParms[3]; }, 5000));
    // QStringList(11) is eleven empty strings.
    EXPECT_EQ(names(), QStringList(11)) << "an empty list keeps the empty names";
    EXPECT_FALSE(QFile::exists(file));

    // Name 1 turning non-empty marks the arrival of the three-item list.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !hotKeys()[1].Name.isEmpty(); }, 5000));
    QStringList builtIn;
    for (const QString& n : HotKeyTable::defaultNames())
        builtIn.append(n);
    EXPECT_EQ(names(), builtIn) << "a short list gives every built-in name";
    EXPECT_FALSE(hotKeys()[11].Used);

    // The quoted "A, B" stays one item, and CR, LF and CR LF each split once, so "j" is the tenth
    // item.
    ASSERT_TRUE(QTest::qWaitFor([this] { return hotKeys()[1].Name == u"A, B"_s; }, 5000));
    EXPECT_EQ(names(), (QStringList{u"A, B"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s, u"g"_s, u"h"_s, u"i"_s,
                                    u"j"_s, u"Proof Of Life"_s}));
    EXPECT_TRUE(hotKeys()[11].Used);
    QFile stored(file);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), QByteArray("\"A, B\",b\r\nc\rd\ne, f ,g,h,i,j"));
}
