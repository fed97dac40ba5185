#include "shell/TextHelpers.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>

using namespace qev;
using namespace Qt::StringLiterals;

namespace {

struct PhoneCase {
    QString input;
    QString style;
    QString expected;
};

void PrintTo(const PhoneCase& c, std::ostream* os)
{
    *os << '"' << c.input.toStdString() << "\" style \"" << c.style.toStdString() << '"';
}

class FormatPhoneTable : public ::testing::TestWithParam<PhoneCase> {};

TEST_P(FormatPhoneTable, LaysOutTheDigitsByTheirCount)
{
    const PhoneCase& c = GetParam();
    EXPECT_EQ(FormatPhone(c.input, c.style), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Masks, FormatPhoneTable, ::testing::Values(
    // Up to six digits: six places filled from the left, blanks for the rest.
    PhoneCase{u"1"_s, u"1"_s, u"1     "_s},
    PhoneCase{u"12345"_s, u"0"_s, u"12345 "_s},
    PhoneCase{u"123456"_s, u"1"_s, u"123456"_s},
    PhoneCase{u"555 1234"_s, u"1"_s, u"555-1234"_s},
    PhoneCase{u"12345678"_s, u"1"_s, u"12345678 "_s},
    PhoneCase{u"123456789"_s, u"0"_s, u"123456789"_s},
    // Ten and eleven digits depend on the style; the input's own punctuation goes.
    PhoneCase{u"(555) 123-4567"_s, u"1"_s, u"(555) 123-4567"_s},
    PhoneCase{u"(555) 123-4567"_s, u"0"_s, u"55512-34567"_s},
    PhoneCase{u"1-555-123-4567"_s, u"1"_s, u"1(555) 123-4567"_s},
    PhoneCase{u"+44 2 0123 4567"_s, u"0"_s, u"44 2 0123-4567"_s},
    PhoneCase{u"441234567890"_s, u"1"_s, u"44 12345-67890"_s},
    PhoneCase{u"4412345678901"_s, u"0"_s, u"44 1 23456-78901"_s},
    PhoneCase{u"44123456789012"_s, u"1"_s, u"44 12 34567-89012"_s},
    PhoneCase{u"123456789012345"_s, u"1"_s, u"123456789012345  "_s},
    PhoneCase{u"12345678901234567"_s, u"0"_s, u"12345678901234567"_s}));

// Before the event's parameters arrive the style is empty; the record window
// stores what comes back in place of what was typed, so no digit may be lost.
INSTANTIATE_TEST_SUITE_P(NeverLosesDigits, FormatPhoneTable, ::testing::Values(
    PhoneCase{u"5551234567"_s, QString(), u"(555) 123-4567"_s},
    PhoneCase{u"5551234567"_s, u"2"_s, u"(555) 123-4567"_s},
    PhoneCase{u"15551234567"_s, QString(), u"1(555) 123-4567"_s},
    PhoneCase{u"15551234567"_s, u"10"_s, u"1(555) 123-4567"_s},
    PhoneCase{u"123456789012345678"_s, u"1"_s, u"123456789012345678"_s},
    PhoneCase{u"1234-5678-9012-3456-7890"_s, u"0"_s, u"12345678901234567890"_s},
    PhoneCase{QString(), u"1"_s, QString()},
    PhoneCase{u"n/a"_s, u"1"_s, QString()},
    // Digits of other scripts are not phone digits.
    PhoneCase{u"\u0663\uFF15"_s, u"1"_s, QString()}));

TEST(StripCommas, ChangesTheCallersTextAndReturnsIt)
{
    QString name = u"Smith, John"_s;
    QString& result = StripCommas(name);
    EXPECT_EQ(name, u"Smith  John"_s);
    EXPECT_EQ(&result, &name);

    QString many = u",a,,b,"_s;
    EXPECT_EQ(StripCommas(many), u" a  b "_s);
}

TEST(TextFilters, KeepOnlyAsciiDigitsOrLettersInOrder)
{
    struct Case { QString input; QString digits; QString alnum; };
    const Case cases[] = {
        {QString(), QString(), QString()},
        {u"(555) 123-4567"_s, u"5551234567"_s, u"5551234567"_s},
        {u"O'Brien-Smith 3rd.jpg"_s, u"3"_s, u"OBrienSmith3rdjpg"_s},
        {u"az AZ 09 @[`{/:"_s, u"09"_s, u"azAZ09"_s},
        {u"Jos\u00E9 \u0663\uFF21"_s, QString(), u"Jos"_s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DigitsOnly(c.input), c.digits) << c.input.toStdString();
        EXPECT_EQ(AlnumOnly(c.input), c.alnum) << c.input.toStdString();
    }
}

} // namespace
