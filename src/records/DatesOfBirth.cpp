/*
 * Turns free-form date-of-birth text into one stored form and derives ages from that form.
 * ParseDOB strips spaces, refuses foreign characters, then tries its readings in turn: groups
 * split at separators (separatedDate), eight digits with a whole year at one end
 * (wholeYearDigits), the two-digit-group readings of ParseDOB8 and sixDigits, and last a fallback
 * that puts the year in the middle. Every path takes today's date, which bounds the years and
 * decides the century of two-digit years. DobToStore keeps a stored date while its box text is
 * unchanged, and AgeText and AgeFromDOB read the stored "MM/DD/YYYY" or "YYYY/MM/DD" back through
 * ageOf.
 */
#include "records/DatesOfBirth.h"

#include <QList>

#include <array>
#include <optional>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

bool isSeparator(QChar c)
{
    return c == u',' || c == u'-' || c == u'.' || c == u'/';
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The two-digit year of today.
int shortYear(QDate today)
{
    return today.year() % 100;
}

// A two-digit year goes to 2000 only when year + 1 is below today's two-digit year, else to 1900:
// with shortYear 30, 28 becomes 2028 while 29 and 30 become 1929 and 1930. Three or more digits
// stay as they are.
int completeYear(int year, QDate today)
{
    if (year >= 100)
        return year;
    return year + 1 < shortYear(today) ? 2000 + year : 1900 + year;
}

// A run of digits as a number (the callers pass digits only).
int number(QStringView digits)
{
    // Callers pass at most four digits here, or nine through strictNumber, so the int cannot
    // overflow.
    int value = 0;
    for (QChar c : digits)
        value = value * 10 + (c.unicode() - u'0');
    return value;
}

QString twoDigits(int n)
{
    return QString::number(n).rightJustified(2, u'0');
}

// Any order other than MonthFirst writes the year first; the year is not padded, while month and
// day always get two digits.
QString written(int month, int day, int year, int order)
{
    if (order == MonthFirst)
        return twoDigits(month) + u'/' + twoDigits(day) + u'/' + QString::number(year);
    return QString::number(year) + u'/' + twoDigits(month) + u'/' + twoDigits(day);
}

// A candidate date; a default Reading (date false, all zero) means no date was found.
struct Reading {
    bool date = false;
    int month = 0;
    int day = 0;
    int year = 0;
};

// Reads six digits as three two-digit groups: a zero group is the year 2000, a group of 32 or more
// is a year typed first, and otherwise the year is taken last, with a middle group over 31 moved
// to the end; a first group over 12 is taken as the day. For example 870519 gives month 5, day 19,
// year 87, and 199505 moves 95 last and gives month 5, day 19.
Reading sixDigits(QStringView d)
{
    int g1 = number(d.sliced(0, 2));
    int g2 = number(d.sliced(2, 2));
    int g3 = number(d.sliced(4, 2));
    // Two zero groups cannot both be the year 00, so the text gives no date.
    if ((g1 == 0 && g2 == 0) || (g2 == 0 && g3 == 0) || (g1 == 0 && g3 == 0))
        return {};
    // A lone zero group is the year 00, kept as 2000, and the other two are month and day in typed
    // order: 000519 and 050019 both give month 5, day 19.
    if (g1 == 0)
        return {true, g2, g3, 2000};
    if (g2 == 0)
        return {true, g1, g3, 2000};
    // A first group of 32 or more can only be the year; month and day follow it, switched when the
    // middle group cannot be a month.
    if (g1 >= 32)
        return g2 < 13 ? Reading{true, g2, g3, g1} : Reading{true, g3, g2, g1};
    // The year is last from here on; a middle group above 31 cannot be a day, so it takes the
    // year's place.
    if (g2 > 31)
        std::swap(g2, g3);
    return g1 < 13 ? Reading{true, g1, g2, g3} : Reading{true, g2, g1, g3};
}

// Only ranges are checked, so a day of 31 passes in every month.
bool validDate(int month, int day)
{
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// Month and day as typed, or day and month when the first cannot be a month.
std::optional<Reading> monthAndDay(int first, int second, int year)
{
    // For example 19 and 5 become month 5, day 19; 19 and 13 stay as they are and fail the check.
    if (first > 12 && second <= 12)
        std::swap(first, second);
    if (!validDate(first, second))
        return std::nullopt;
    return Reading{true, first, second, year};
}

// A date typed with separators is read by its groups, never by running its
// digits together: a stray separator ("5/19/2003/", "2/20//2001") makes an
// empty group, which is passed over, and a separator in the wrong place
// ("05/192003") leaves groups that are no date. Three groups with a
// four-digit year first or last give the month before the day, or the day
// before the month where the first group cannot be a month; three groups of
// one or two digits are the six-digit reading of those groups, each with its
// leading zero. Anything else is no date.
struct SeparatedGroups {
    // A four-digit year read with its month and day, or no date at all.
    std::optional<Reading> date;
    // Six digits (three two-digit groups) for the six-digit reading.
    QString sixDigits;
};

// Splits at every separator and drops empty groups; the result carries either sixDigits or an
// optional date, never both.
SeparatedGroups separatedDate(const QString& t, QDate today)
{
    QList<QStringView> groups;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= t.size(); ++i) {
        if (i == t.size() || isSeparator(t[i])) {
            if (i > start)
                groups.append(QStringView(t).sliced(start, i - start));
            start = i + 1;
        }
    }
    if (groups.size() != 3)
        return {};
    const auto shortGroup = [](QStringView g) { return g.size() == 1 || g.size() == 2; };
    if (shortGroup(groups[0]) && shortGroup(groups[1]) && shortGroup(groups[2])) {
        SeparatedGroups six;
        for (QStringView g : groups)
            six.sixDigits += g.toString().rightJustified(2, u'0');
        return six;
    }
    std::optional<Reading> date;
    // The four-digit group must sit at one end with short groups beside it; a three-digit group,
    // or a long group in the middle, leaves no date.
    if (groups[2].size() == 4 && shortGroup(groups[0]) && shortGroup(groups[1]))
        date = monthAndDay(number(groups[0]), number(groups[1]), number(groups[2]));
    else if (groups[0].size() == 4 && shortGroup(groups[1]) && shortGroup(groups[2]))
        date = monthAndDay(number(groups[1]), number(groups[2]), number(groups[0]));
    // Only a year after today's is refused here.
    if (date && date->year > today.year())
        date.reset();
    return {date, {}};
}

// Eight digits that hold a whole year of this or the last century at one end
// and a month and a day at the other: the date as typed, in the station's
// own order first where both ends could be the year.
std::optional<Reading> wholeYearDigits(QStringView d, int order, QDate today)
{
    // yearFits keeps years from 1900 up to today's year.
    const auto yearFits = [&](int year) { return year >= 1900 && year <= today.year(); };
    const auto yearLast = [&]() -> std::optional<Reading> {
        const int year = number(d.sliced(4, 4));
        return yearFits(year) ? monthAndDay(number(d.sliced(0, 2)), number(d.sliced(2, 2)), year) : std::nullopt;
    };
    const auto yearFirst = [&]() -> std::optional<Reading> {
        const int year = number(d.sliced(0, 4));
        return yearFits(year) ? monthAndDay(number(d.sliced(4, 2)), number(d.sliced(6, 2)), year) : std::nullopt;
    };
    // With month-first order, 05191995 is read year last as month 5, day 19; 20010203 fails
    // yearFits as 0203 and is then read year first as month 2, day 3.
    if (order == MonthFirst) {
        if (auto r = yearLast())
            return r;
        return yearFirst();
    }
    if (auto r = yearFirst())
        return r;
    return yearLast();
}

} // namespace

// Works on the four two-digit groups g[0..3]: a group above 31 is a two-digit year whose six-digit
// form goes out behind "!", a lone 19 or a 20 beside a lone 00 marks the century, and a 20
// followed by a year not past today's two-digit year marks a date of this century. The century
// group is dropped from the six-digit result or put back in front of the year in the eight-digit
// one.
QString ParseDOB8(QStringView digits, QDate today)
{
    // Anything but exactly eight ASCII digits gives "0".
    if (digits.size() != 8 || !std::all_of(digits.begin(), digits.end(), isDigit))
        return u"0"_s;
    const int yy = shortYear(today);
    // d(i) is the text of group i, keeping its leading zero.
    const auto d = [&](int group) { return digits.sliced(qsizetype(group) * 2, 2).toString(); };
    std::array<int, 4> g{};
    for (int i = 0; i < 4; ++i)
        g[size_t(i)] = number(digits.sliced(qsizetype(i) * 2, 2));

    // Of equal largest groups the first wins, since only a strictly larger group replaces it.
    int largest = 0;
    for (int i = 1; i < 4; ++i)
        if (g[size_t(i)] > g[size_t(largest)])
            largest = i;
    // A group above 31 is the year, and the group before it, its century, is dropped: 19950519 and
    // 05191995 both give !051995.
    if (g[size_t(largest)] > 31) {
        if (largest == 1)
            return u'!' + d(2) + d(3) + d(1);
        if (largest == 2)
            return u'!' + d(0) + d(3) + d(2);
        if (largest == 3)
            return u'!' + d(0) + d(1) + d(3);
    }

    // Gives the position of value when exactly one group holds it, else -1.
    const auto onlyOne = [&](int value) {
        int count = 0;
        int at = -1;
        for (int i = 0; i < 4; ++i)
            if (g[size_t(i)] == value) {
                ++count;
                at = i;
            }
        return count == 1 ? at : -1;
    };
    // A lone 19 is the century, the group after it the year, and the other two are month and day
    // in typed order: 19030512 gives 05121903.
    switch (onlyOne(19)) {
    case 0: return d(2) + d(3) + u"19"_s + d(1);
    case 1: return d(0) + d(3) + u"19"_s + d(2);
    case 2: return d(0) + d(1) + u"19"_s + d(3);
    default: break;
    }
    // A lone 00 right after a 20 is the year 2000.
    const int zero = onlyOne(0);
    if (zero == 1 && d(0) == u"20")
        return d(2) + d(3) + u"20"_s + d(1);
    if (zero == 2 && d(1) == u"20")
        return d(0) + d(3) + u"20"_s + d(2);
    if (zero == 3 && d(2) == u"20")
        return d(0) + d(1) + u"20"_s + d(3);
    // A 20 first, followed by a year up to today's two-digit year: the next group is the month
    // when it can be one, otherwise the last group is.
    if (g[0] == 20 && g[1] <= yy && (g[1] < 13 || g[2] < 13 || g[3] < 13))
        return g[2] < 13 ? d(2) + d(3) + u"20"_s + d(1) : d(3) + d(2) + u"20"_s + d(1);
    if (g[1] == 20 && g[2] <= yy && (g[0] < 13 || g[2] < 13 || g[3] < 13))
        return g[0] < 13 ? d(0) + d(3) + u"20"_s + d(2) : d(3) + d(0) + u"20"_s + d(2);
    // Only a 20 in the third group is left; a later year, or groups all over 12, give "0".
    if (g[2] != 20 || g[3] > yy || (g[0] > 12 && g[1] > 12 && g[3] > 12))
        return u"0"_s;
    // A first group over 12 is the day: when today's two-digit year is at least 3, 13052003 gives
    // 05132003 while 05122003 stays as typed.
    return g[0] > 12 ? d(1) + d(0) + u"20"_s + d(3) : d(0) + d(1) + u"20"_s + d(3);
}

// Empty text gives "", and any character other than a digit, separator or space gives "ERROR"; the
// readings below run in order and the first that holds is returned.
QString ParseDOB(QStringView text, int order, QDate today)
{
    if (text.isEmpty())
        return {};
    QString t = text.toString();
    t.remove(u' ');
    for (QChar c : std::as_const(t))
        if (!isDigit(c) && !isSeparator(c))
            return u"ERROR"_s;
    QString digits = t;
    // Text with separators never reaches the eight-digit readings: it is either a separated date
    // written at once or six digits for sixDigits.
    if (std::any_of(t.cbegin(), t.cend(), isSeparator)) {
        const SeparatedGroups groups = separatedDate(t, today);
        if (groups.sixDigits.isEmpty())
            return groups.date ? written(groups.date->month, groups.date->day, groups.date->year, order) : QString();
        digits = groups.sixDigits;
    } else if (digits.size() == 8) {
        if (const std::optional<Reading> date = wholeYearDigits(digits, order, today))
            return written(date->month, date->day, date->year, order);
    }

    // The first reading.
    Reading first;
    if (digits.size() == 8) {
        const QString eight = ParseDOB8(digits, today);
        // ParseDOB8 answers with eight digits (MMDDYYYY), "!" and six digits, or "0", which leaves
        // first without a date.
        if (eight.size() == 8)
            first = {true, number(QStringView(eight).sliced(0, 2)), number(QStringView(eight).sliced(2, 2)),
                     number(QStringView(eight).sliced(4, 4))};
        else if (eight.size() == 7 && eight[0] == u'!')
            first = sixDigits(QStringView(eight).sliced(1));
    } else if (digits.size() == 6) {
        first = sixDigits(digits);
    }
    Reading r = first;
    // A month over 12 is tried as the day; when both are over 12 the reading is dropped.
    if (r.date && r.month > 12) {
        if (r.day > 12)
            r = {};
        else
            std::swap(r.month, r.day);
    }
    // Two-digit years always pass; a full year must not lie after today's year.
    const auto yearPasses = [&](int year) { return year < 100 || year <= today.year(); };
    // This reading goes out without "?", even when month and day could be exchanged.
    if (r.date && r.day <= 31 && yearPasses(r.year))
        return written(r.month, r.day, completeYear(r.year, today), order);

    // The fallback reading, of a date whose year stands in the middle.
    const QStringView d = digits;
    int month = r.month;
    int day = r.day;
    int year = r.year;
    // fallback takes the year at yearAt, the head from the first two digits and last at lastAt; a
    // last group under 13 is the month, else a head up to 12 is, else there is no date. For
    // 25199605 (year 1996 at 2) last 05 gives month 5, day 25.
    const auto fallback = [&](qsizetype yearAt, qsizetype yearLength, qsizetype lastAt) -> bool {
        year = number(d.sliced(yearAt, yearLength));
        const int last = number(d.sliced(lastAt, 2));
        const int head = number(d.sliced(0, 2));
        if (last < 13) {
            day = head;
            month = last;
        } else if (head > 12) {
            return false;
        } else {
            day = last;
            month = head;
        }
        return true;
    };
    // The fallback runs only when the group at 4 (eight digits) or at 2 (six digits) is over 12;
    // otherwise month, day and year keep the first reading's values, which failed above.
    if (d.size() == 8 && number(d.sliced(4, 2)) > 12) {
        if (!fallback(2, 4, 6))
            return {};
    } else if (d.size() == 6 && number(d.sliced(2, 2)) > 12) {
        if (!fallback(2, 2, 4))
            return {};
    }
    if (month > 12) {
        if (day > 12)
            return {};
        std::swap(month, day);
    }
    // A zero month or day, a day over 31 or a full year after today's leave "".
    if (day <= 31 && yearPasses(year) && month != 0 && day != 0) {
        // The "?" marks a month and day that could be read either way: 03/05 gets it, 05/05 and
        // 05/13 do not.
        const bool exchangeable = month <= 12 && day <= 12 && month != day;
        return (exchangeable ? u"?"_s : QString()) + written(month, day, completeYear(year, today), order);
    }
    return {};
}

QString DobBoxText(QStringView stored)
{
    // Only one leading "?" is removed; the rest shows as stored.
    return (stored.startsWith(u'?') ? stored.sliced(1) : stored).toString();
}

QString DobToStore(const QString& box, const QString& filledFrom, int order, QDate today)
{
    // Comparing with the box form of the stored date keeps its "?" and its order across saves; a
    // changed box is parsed afresh, and an empty filledFrom always parses.
    if (!filledFrom.isEmpty() && box == DobBoxText(filledFrom))
        return filledFrom;
    return ParseDOB(box, order, today);
}

namespace {

std::optional<int> strictNumber(QStringView text)
{
    // Blanks around the digits are allowed; only the first nine digits are read, which keeps the
    // value inside an int.
    const QStringView t = text.trimmed();
    if (t.isEmpty() || !std::all_of(t.begin(), t.end(), isDigit))
        return std::nullopt;
    return number(t.first(std::min<qsizetype>(t.size(), 9)));
}

struct Age {
    int years = 0;
    bool birthday = false;
};

std::optional<Age> ageOf(QStringView dob, int order, QDate today)
{
    QString text = dob.toString();
    // A year-first date is rebuilt from its last five and first four characters: 1995/05/19
    // becomes 05/19/1995.
    if (order == YearFirst) {
        if (text.size() < 5)
            return std::nullopt;
        text = text.right(5) + u'/' + text.left(4);
    }
    if (text.size() < 5)
        return std::nullopt;
    // Month and day are taken at the fixed places 0–1 and 3–4 and the year as the last four
    // characters; the separators between them are not checked.
    const std::optional<int> month = strictNumber(QStringView(text).sliced(0, 2));
    const std::optional<int> day = strictNumber(QStringView(text).sliced(3, 2));
    const std::optional<int> year = strictNumber(QStringView(text).right(4));
    if (!month || !day || !year)
        return std::nullopt;
    // The year difference drops by one before this year's birthday: a birth year 29 years back
    // gives 29 from the birth month and day on, and 28 before them.
    int years = today.year() - *year;
    if (today.month() < *month || (today.month() == *month && today.day() < *day))
        --years;
    // birthday holds only on the exact month and day, so a 29 February birth has none outside leap
    // years.
    return Age{years, today.month() == *month && today.day() == *day};
}

} // namespace

QString AgeText(QStringView dob, int order, QDate today)
{
    const std::optional<Age> age = ageOf(dob, order, today);
    if (!age)
        return {};
    return age->birthday ? u"Happy Birthday!  "_s + QString::number(age->years)
                         : QString::number(age->years) + u" Years Old"_s;
}

QString AgeFromDOB(QStringView dob, int dateFormat, QDate today)
{
    const std::optional<Age> age = ageOf(dob, dateFormat, today);
    return age ? QString::number(age->years) : QString();
}

} // namespace qev
