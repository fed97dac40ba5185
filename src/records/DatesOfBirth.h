#pragma once

#include <QDate>
#include <QString>
#include <QStringView>

// Dates of birth as typed free-form into a record, turned into the one stored
// form, and the ages derived from that form. Every routine takes today's date,
// so the century rule and the ages follow the clock the caller gives.
namespace qev {

// The order of a stored date: 1 month first ("MM/DD/YYYY"), 2 year first
// ("YYYY/MM/DD"), as the event's DateFormat says.
inline constexpr int MonthFirst = 1;
inline constexpr int YearFirst = 2;

// The stored form of typed text: a date in the order (month first only for
// order 1), the same with "?" in front when month and day could be
// exchanged, "ERROR" for a character no date holds, or "" for nothing usable.
QString ParseDOB(QStringView text, int order, QDate today = QDate::currentDate());

// What the date-of-birth box shows for a stored date: the stored text as it
// is, separators and all, so that it reads back to the same date; a "?" that
// marks an uncertain date is not typed text and stays out of the box.
QString DobBoxText(QStringView stored);

// What a save stores for the box: the date the box was filled from, as it
// was stored, while the box still shows it unchanged (whatever its form or
// order); otherwise the stored form of what the user typed.
QString DobToStore(const QString& box, const QString& filledFrom, int order, QDate today = QDate::currentDate());

// Eight digits read as MMDDYYYY: eight digits back, or "!" and six digits
// for the six-digit rules, or "0" for no reading.
QString ParseDOB8(QStringView digits, QDate today = QDate::currentDate());

// "<age> Years Old", or "Happy Birthday!  <age>" on the birthday, for a
// stored date; "" for a text not in the stored form.
QString AgeText(QStringView dob, int order, QDate today = QDate::currentDate());

// The age alone as decimal text, or "".
QString AgeFromDOB(QStringView dob, int dateFormat, QDate today = QDate::currentDate());

} // namespace qev
