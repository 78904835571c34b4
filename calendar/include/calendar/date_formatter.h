#pragma once

// Texts of dates: padded fields, Persian weekday and month names, and the small
// functions that lay out the date picker's month grid. Digits are always ASCII.

#include "calendar/date.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace calendar {

class DateFormatter {
 public:
  explicit DateFormatter(const Date& date)
      : year_(date.year()), month_(date.month()), day_(date.day()) {}

  // Year padded to four digits; StateError for a negative year or one above 9999.
  QString yyyy() const;
  // Year mod 100 padded to two digits; StateError for a year below 1000 or above 9999.
  QString yy() const;
  QString m() const;
  QString mm() const;
  QString d() const;
  QString dd() const;

 protected:
  std::int64_t year_;
  std::int64_t month_;
  std::int64_t day_;
};

class JalaliFormatter : public DateFormatter {
 public:
  explicit JalaliFormatter(const Jalali& date) : DateFormatter(date), weekDay_(date.weekDay()) {}

  // Persian weekday name of the date.
  QString wN() const;

 private:
  int weekDay_;
};

// Persian names: weekDay 1 (Saturday) .. 7 (Friday), month 1 .. 12.
QString persianWeekDayName(int weekDay);
QString persianMonthName(std::int64_t month);

namespace pdate_utils {

// Month name, three spaces, yyyy: the picker's month toggle.
QString formatMonthYear(const Jalali& date);
// yy of the date.
QString formatYear(const Jalali& date);
// wN ", " month " " day ", " year, no leading zeros.
QString formatFullDate(const Jalali& date);
// ASCII digits, grouped by three with "," from 1000 upward in magnitude.
QString formatDecimal(std::int64_t value);
// Empty cells before day 1 in a week that starts on Saturday.
int firstDayOffset(std::int64_t year, std::int64_t month);
std::int64_t getDaysInMonth(std::int64_t year, std::int64_t month);
Jalali dateOnly(const Jalali& date);
// Day 1 of the date's month moved by the given number of months.
Jalali addMonthsToMonthDate(const Jalali& monthDate, std::int64_t months);
// One-letter weekday headers, Saturday first.
QStringList narrowWeekdays();

}  // namespace pdate_utils

}  // namespace calendar
