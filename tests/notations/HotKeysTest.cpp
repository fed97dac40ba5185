/*
 * Tests list parsing and the hot key table's load without a server. readListItems is checked
 * against a case table with a limit of ten. The HotKeyLoad fixture writes HOT.dat bytes into a
 * temporary folder and hands the path to HotKeyTable::listStored. The checks cover the resulting
 * names and Used flags.
 */
#include "notations/HotKeys.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace qev;
using namespace Qt::StringLiterals;

namespace {

// Copies defaultNames() into a QStringList so it compares directly with namesOf().
QStringList defaults()
{
    QStringList names;
    for (const QString& n : HotKeyTable::defaultNames())
        names.append(n);
    return names;
}

// Reads slots 1 to 11 only; slot 0 is checked separately where it matters.
QStringList namesOf(const HotKeyTable& t)
{
    QStringList names;
    for (int i = 1; i <= 11; ++i)
        names.append(t[i].Name);
    return names;
}

const QStringList kTen{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s, u"g"_s, u"h"_s, u"i"_s, u"j"_s};

} // namespace

TEST(ListItems, ReadsTenItemsByTheListRules)
{
    struct Case {
        const char* what;
        QByteArray data;
        QStringList items;
        bool complete;
    };
    // complete is true only once ten items are read; twelve words give the first ten. A trailing
    // line end after nine items adds no empty tenth. "Hot, Cold,b,...,i" has nine commas, so it
    // still makes ten items.
    const Case cases[] = {
        {"twelve words: the first ten", "a,b,c,d,e,f,g,h,i,j,k,l", kTen, true},
        {"CR, LF and CR LF each separate once", "a\r\nb\rc\nd,e\r\nf,g,h,i,j\r\n", kTen, true},
        {"blanks around items are dropped", "  a  ,\tb ,c,d,e,f,g,h,i, j ", kTen, true},
        {"a quoted item keeps its comma",
         "\"Hot, Cold\",b,c,d,e,f,g,h,i,j",
         {u"Hot, Cold"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s, u"g"_s, u"h"_s, u"i"_s, u"j"_s},
         true},
        {"an unquoted comma makes two items",
         "Hot, Cold,b,c,d,e,f,g,h,i",
         {u"Hot"_s, u"Cold"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s, u"g"_s, u"h"_s, u"i"_s},
         true},
        {"empty items stay empty",
         "a,,c,d,e,f,g,h,i,j",
         {u"a"_s, u""_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s, u"g"_s, u"h"_s, u"i"_s, u"j"_s},
         true},
        {"code page bytes", "Caf\xe9,b,c,d,e,f,g,h,i,\x80uro",
         {u"Caf\u00e9"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s, u"g"_s, u"h"_s, u"i"_s, u"\u20acuro"_s},
         true},
        {"nine words", "a,b,c,d,e,f,g,h,i", kTen.first(9), false},
        {"nine words and a line end", "a,b,c,d,e,f,g,h,i\r\n", kTen.first(9), false},
        {"nothing", "", {}, false},
    };
    for (const Case& c : cases) {
        // The limit of ten matches the ten named hot keys; slot 11 is not read from the list.
        const ListItems read = readListItems(c.data, 10);
        EXPECT_EQ(read.items, c.items) << c.what;
        EXPECT_EQ(read.complete, c.complete) << c.what;
    }
}

class HotKeyLoad : public ::testing::Test {
protected:
    QTemporaryDir dir;
    HotKeyTable table;

    // Truncates the file, so a second store in one test replaces the list rather than appending to
    // it.
    QString store(const QByteArray& bytes)
    {
        const QString path = dir.filePath(u"HOT.dat"_s);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }
};

TEST_F(HotKeyLoad, AGoodListNamesTenAndTheProofOfLife)
{
    // "Extra" is the eleventh word and is dropped. The blank before the quoted item is dropped
    // too.
    table.listStored(true, store("Demands,Threats,Guns,Time, \"Kids, Adults\",F,G,H,I,J,Extra"));
    EXPECT_EQ(namesOf(table), (QStringList{u"Demands"_s, u"Threats"_s, u"Guns"_s, u"Time"_s, u"Kids, Adults"_s,
                                           u"F"_s, u"G"_s, u"H"_s, u"I"_s, u"J"_s, u"Proof Of Life"_s}));
    EXPECT_TRUE(table[11].Used);
    EXPECT_FALSE(table[1].Used);
    // Slot 0 keeps an empty name after a load.
    EXPECT_TRUE(table[0].Name.isEmpty());
}

TEST_F(HotKeyLoad, AShortListOrNoFileGivesEveryDefaultAndLeavesTheFlags)
{
    // Set before a failing load, to show that a short list leaves existing flags as they are.
    table[3].Used = true;
    table.listStored(true, store("a,b,c,d,e,f,g,h,i"));
    EXPECT_EQ(namesOf(table), defaults());
    EXPECT_FALSE(table[11].Used) << "only a successful load marks the proof of life";
    EXPECT_TRUE(table[3].Used);

    HotKeyTable other;
    other.listStored(true, dir.filePath(u"missing.dat"_s));
    EXPECT_EQ(namesOf(other), defaults());

    HotKeyTable unwritten;
    // The first argument false means the file is not read, even though it holds ten words.
    unwritten.listStored(false, store(QByteArray("a,b,c,d,e,f,g,h,i,j")));
    EXPECT_EQ(namesOf(unwritten), defaults()) << "a list that could not be stored is not read";
}

TEST_F(HotKeyLoad, AReloadKeepsTheFlagsByIndex)
{
    table.listStored(true, store("a,b,c,d,e,f,g,h,i,j"));
    // Flags are kept by slot index across reloads, not by name.
    table[2].Used = true;
    table.listStored(true, store("z,y,x,w,v,u,t,s,r,q"));
    EXPECT_EQ(table[2].Name, u"y"_s);
    EXPECT_TRUE(table[2].Used) << "the flag now stands for the new word at that place";
    EXPECT_FALSE(table[1].Used);
}
