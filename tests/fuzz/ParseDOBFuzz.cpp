// Arbitrary typed text into the date-of-birth reader: it must end, and give
// only the empty text, "ERROR", or a date in the stored form of its order
// with a month of at most 12 and a day of at most 31, which the age readers take
// when its year has four digits.
#include "fuzz/FuzzCheck.h"
#include "platform/Cp1252.h"
#include "records/DatesOfBirth.h"

#include <QRegularExpression>

#include <cstdint>
#include <cstdlib>

using qev::test::check;

namespace {

void checkStored(const QString& result, int order, QDate today)
{
    if (result.isEmpty() || result == QLatin1String("ERROR"))
        return;
    static const QRegularExpression monthFirst(QStringLiteral("^[?]?(\\d\\d)/(\\d\\d)/(\\d{1,4})$"));
    static const QRegularExpression yearFirst(QStringLiteral("^[?]?(\\d{1,4})/(\\d\\d)/(\\d\\d)$"));
    const QRegularExpressionMatch m = (order == qev::MonthFirst ? monthFirst : yearFirst).match(result);
    check(m.hasMatch());
    const int month = (order == qev::MonthFirst ? m.captured(1) : m.captured(2)).toInt();
    const int day = (order == qev::MonthFirst ? m.captured(2) : m.captured(3)).toInt();
    // The first reading takes a 0 from the eight-digit rules as it stands.
    check(month >= 0 && month <= 12);
    check(day >= 0 && day <= 31);
    // A year of four digits makes a date the age readers take.
    const QString year = order == qev::MonthFirst ? m.captured(3) : m.captured(1);
    const QString age = qev::AgeFromDOB(result.startsWith(QLatin1Char('?')) ? result.mid(1) : result, order, today);
    check(year.size() < 4 || !age.isEmpty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QDate today(2026, 12, 13);
    for (const QString& typed : {qev::cp1252::decode(bytes), QString::fromUtf8(bytes)}) {
        for (int order : {qev::MonthFirst, qev::YearFirst})
            checkStored(qev::ParseDOB(typed, order, today), order, today);
        (void)qev::ParseDOB8(typed, today);
        (void)qev::AgeText(typed, qev::MonthFirst, today);
        (void)qev::AgeText(typed, qev::YearFirst, today);
    }
    return 0;
}
