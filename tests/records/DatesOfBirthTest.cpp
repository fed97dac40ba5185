#include "records/DatesOfBirth.h"

#include <gtest/gtest.h>

using namespace qev;
using namespace Qt::StringLiterals;

namespace {

// Every reading below is as of this day (two-digit year 26).
const QDate kToday(2026, 12, 13);

TEST(DatesOfBirthTest, TypedDatesInBothOrders)
{
    struct Case {
        const char* typed;
        const char* monthFirst;
        const char* yearFirst;
    };
    const Case cases[] = {
        {"12/25/60", "12/25/1960", "1960/12/25"},
        {"3-4-85", "03/04/1985", "1985/03/04"},
        {"1.2.03", "01/02/2003", "2003/01/02"},
        {"12 25 60", "12/25/1960", "1960/12/25"},
        {" 12 / 25 /60 ", "12/25/1960", "1960/12/25"},
        {"19601225", "12/25/1960", "1960/12/25"},
        {"12252005", "12/25/2005", "2005/12/25"},
        {"20040203", "02/03/2004", "2004/02/03"},
        {"251260", "12/25/1960", "1960/12/25"},
        {"601225", "12/25/1960", "1960/12/25"},
        {"001225", "12/25/2000", "2000/12/25"},
        {"120005", "12/05/2000", "2000/12/05"},
        {"1/2/24", "01/02/2024", "2024/01/02"},
        {"1/2/25", "01/02/1925", "1925/01/02"},
        {"6/31/90", "06/31/1990", "1990/06/31"},
        {"31/12/99", "12/31/1999", "1999/12/31"},
        {"12,5,1960", "12/05/1960", "1960/12/05"},
        {"01122905", "?05/01/1229", "?1229/05/01"},
        {"05122913", "05/13/1229", "1229/05/13"},
        {"12/25/2030", "", ""},
        {"1960/12/25", "12/25/1960", "1960/12/25"},
        {"25.12.1960", "12/25/1960", "1960/12/25"},
        {"13/13/1960", "", ""},
        {"0/5/1960", "", ""},
        {"05192003", "05/19/2003", "2003/05/19"},
        {"20190522", "05/22/2019", "2019/05/22"},
        {"20101912", "10/20/1912", "2010/12/19"},
        {"133360", "", ""},
        {"000000", "", ""},
        {"12345", "", ""},
        {"/", "", ""},
        {"", "", ""},
        {"   ", "", ""},
        {"abc", "ERROR", "ERROR"},
        {"?12/25/1960", "ERROR", "ERROR"},
        {"12\t25\t60", "ERROR", "ERROR"},
    };
    for (const Case& c : cases) {
        const QString typed = QString::fromLatin1(c.typed);
        EXPECT_EQ(ParseDOB(typed, MonthFirst, kToday), QString::fromLatin1(c.monthFirst)) << c.typed;
        EXPECT_EQ(ParseDOB(typed, YearFirst, kToday), QString::fromLatin1(c.yearFirst)) << c.typed;
        // Any order but 1 is year first.
        EXPECT_EQ(ParseDOB(typed, 0, kToday), QString::fromLatin1(c.yearFirst)) << c.typed;
    }
}

// A stray separator typed before, after or beside a date leaves an empty
// group, which is passed over; a separator in the wrong place leaves groups
// that are no date. Neither is ever read as the digits run together, which
// would give another valid date.
TEST(DatesOfBirthTest, StraySeparatorsNeverMakeAnotherDate)
{
    struct Case {
        const char* typed;
        const char* monthFirst;
        const char* yearFirst;
    };
    const Case cases[] = {
        {"5/19/2003/", "05/19/2003", "2003/05/19"},
        {"2/20//2001", "02/20/2001", "2001/02/20"},
        {"9/19/2006-", "09/19/2006", "2006/09/19"},
        {",9/19/2006", "09/19/2006", "2006/09/19"},
        {"/12/25/60/", "12/25/1960", "1960/12/25"},
        {"1960//12/25", "12/25/1960", "1960/12/25"},
        {"3--4--85", "03/04/1985", "1985/03/04"},
        {"05/192003", "", ""},
        {"0519/2003", "", ""},
        {"5/19/20/03", "", ""},
        {"5/192/003", "", ""},
        {"12/1960/25", "", ""},
        {"//", "", ""},
        {"5//", "", ""},
    };
    for (const Case& c : cases) {
        const QString typed = QString::fromLatin1(c.typed);
        EXPECT_EQ(ParseDOB(typed, MonthFirst, kToday), QString::fromLatin1(c.monthFirst)) << c.typed;
        EXPECT_EQ(ParseDOB(typed, YearFirst, kToday), QString::fromLatin1(c.yearFirst)) << c.typed;
    }
}

// Every date from 1910 on typed with its separators, month first or year
// first, reads as typed, in both orders; the same date as eight digits with
// a whole year reads so too; and a stored date put back into the box reads
// back to itself. The 19th and 20th of a month and the years 1910-1920 and
// 2010-2019 are the ones a "19" or "20" group could be taken for a century in.
TEST(DatesOfBirthTest, DatesReadAsTyped)
{
    int checked = 0;
    for (QDate d(1910, 1, 1); d <= kToday; d = d.addDays(1)) {
        const bool centuryLikeYear = (d.year() >= 1910 && d.year() <= 1920) || (d.year() >= 2010 && d.year() <= 2019);
        const bool centuryLikeDay = d.day() == 19 || d.day() == 20;
        const bool edgeDay = d.day() == 1 || d.day() == 12 || d.day() == 13 || d.day() == d.daysInMonth();
        if (!centuryLikeDay && !(centuryLikeYear && edgeDay) && !(d.day() == 1 && d.month() == 1))
            continue;
        const QString monthFirst = d.toString(u"MM/dd/yyyy"_s);
        const QString yearFirst = d.toString(u"yyyy/MM/dd"_s);
        const QString typed[] = {d.toString(u"M/d/yyyy"_s), monthFirst, d.toString(u"M-d-yyyy"_s),
                                 d.toString(u"yyyy/M/d"_s), yearFirst, d.toString(u"yyyy.MM.dd"_s)};
        for (const QString& text : typed) {
            ASSERT_EQ(ParseDOB(text, MonthFirst, kToday), monthFirst) << text.toStdString();
            ASSERT_EQ(ParseDOB(text, YearFirst, kToday), yearFirst) << text.toStdString();
        }
        ASSERT_EQ(ParseDOB(d.toString(u"MMddyyyy"_s), MonthFirst, kToday), monthFirst) << monthFirst.toStdString();
        ASSERT_EQ(ParseDOB(d.toString(u"yyyyMMdd"_s), YearFirst, kToday), yearFirst) << yearFirst.toStdString();
        ASSERT_EQ(ParseDOB(DobBoxText(monthFirst), MonthFirst, kToday), monthFirst);
        ASSERT_EQ(ParseDOB(DobBoxText(yearFirst), YearFirst, kToday), yearFirst);
        ++checked;
    }
    EXPECT_GT(checked, 3000);
}

// What a save stores for the box: the stored date while the box still shows
// it, whatever its form; what was typed once the user changed it.
TEST(DatesOfBirthTest, UnchangedBoxKeepsTheStoredDate)
{
    struct Case {
        const char* stored;
        const char* box;
        int order;
        const char* result;
    };
    const Case cases[] = {
        {"?05/01/1229", "05/01/1229", MonthFirst, "?05/01/1229"},
        {"09/19/2006", "09/19/2006", YearFirst, "09/19/2006"},
        {"ERROR", "ERROR", MonthFirst, "ERROR"},
        {"09/19/2006", "9/20/2006", MonthFirst, "09/20/2006"},
        {"09/19/2006", "", MonthFirst, ""},
        {"", "5/19/2003", YearFirst, "2003/05/19"},
    };
    for (const Case& c : cases) {
        const QString stored = QString::fromLatin1(c.stored);
        if (QString::fromLatin1(c.box) == QString::fromLatin1(c.stored).remove(u'?'))
            EXPECT_EQ(DobBoxText(stored), QString::fromLatin1(c.box));
        EXPECT_EQ(DobToStore(QString::fromLatin1(c.box), stored, c.order, kToday), QString::fromLatin1(c.result))
            << c.stored << " " << c.box;
    }
}

// The century rule follows today's date: this year and the one before go to
// the 1900s.
TEST(DatesOfBirthTest, CenturyFollowsTheClock)
{
    EXPECT_EQ(ParseDOB(u"1/2/24", MonthFirst, QDate(2025, 1, 1)), u"01/02/1924"_s);
    EXPECT_EQ(ParseDOB(u"1/2/23", MonthFirst, QDate(2025, 1, 1)), u"01/02/2023"_s);
    EXPECT_EQ(ParseDOB(u"12/25/2030", MonthFirst, QDate(2030, 1, 1)), u"12/25/2030"_s);
}

// Each rule of the eight-digit reading once, in rule order, with the cases
// where an inner test fails and the next rule decides.
TEST(DatesOfBirthTest, EightDigitRules)
{
    struct Case {
        const char* digits;
        const char* result;
    };
    const Case cases[] = {
        {"19601225", "!122560"},  // 1: a group above 31 in second place
        {"12256005", "!120560"},  // 2: in third place
        {"12250560", "!122560"},  // 3: in fourth place
        {"60122505", "0"},        // a largest first group goes on, to no reading
        {"19251203", "12031925"}, // 4: one 19, first
        {"12190325", "12251903"}, // 5: second
        {"12251903", "12251903"}, // 6: third
        {"12250319", "0"},        // a 19 in fourth place is no year
        {"19191225", "0"},        // two 19s neither
        {"20000512", "05122000"}, // 7: one 0, second, after 20
        {"21000512", "0"},        // 7 without its 20 falls through
        {"05200012", "05122000"}, // 8
        {"05122000", "05122000"}, // 9
        {"20040203", "02032004"}, // 10, third group below 13
        {"20041502", "02152004"}, // 10, third group 13 or more
        {"20300203", "0"},        // 10 needs its year no later than this one
        {"03201505", "03052015"}, // 11, first group below 13
        {"15200503", "03152005"}, // 11, first group 13 or more
        {"12252030", "0"},        // 12: a year after this one
        {"13142015", "0"},        // 12: no group could be a month
        {"25122005", "12252005"}, // 13, day first
        {"12252005", "12252005"}, // 13, month first
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseDOB8(QString::fromLatin1(c.digits), kToday), QString::fromLatin1(c.result)) << c.digits;
    EXPECT_EQ(ParseDOB8(u"1234567", kToday), u"0"_s);
    EXPECT_EQ(ParseDOB8(u"1234567a", kToday), u"0"_s);
}

TEST(DatesOfBirthTest, AgesAndBirthdays)
{
    struct Case {
        const char* dob;
        int order;
        const char* text;
        const char* age;
    };
    const Case cases[] = {
        {"12/13/1960", MonthFirst, "Happy Birthday!  66", "66"},
        {"12/25/1960", MonthFirst, "65 Years Old", "65"},
        {"12/12/1960", MonthFirst, "66 Years Old", "66"},
        {"1960/12/12", YearFirst, "66 Years Old", "66"},
        {"1960/12/13", YearFirst, "Happy Birthday!  66", "66"},
        {"01/01/2026", MonthFirst, "0 Years Old", "0"},
        {"", MonthFirst, "", ""},
        {"ab", MonthFirst, "", ""},
        {"ERROR", MonthFirst, "", ""},
        {"?05/01/1229", MonthFirst, "", ""},
        {"12/25/1960", YearFirst, "", ""},
    };
    for (const Case& c : cases) {
        const QString dob = QString::fromLatin1(c.dob);
        EXPECT_EQ(AgeText(dob, c.order, kToday), QString::fromLatin1(c.text)) << c.dob;
        EXPECT_EQ(AgeFromDOB(dob, c.order, kToday), QString::fromLatin1(c.age)) << c.dob;
    }
}

} // namespace
