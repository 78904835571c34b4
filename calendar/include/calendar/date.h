#pragma once

// Jalali (Persian solar) and proleptic Gregorian dates as immutable values that
// convert into each other through the Julian day number. The Jalali arithmetic is
// Borkowski's break-year method, valid for Jalali -61/1/1 .. 3177/10/11
// (Gregorian 560/3/20 .. 3798/12/31, Julian day 1925675 .. 3108616).

#include <QDateTime>
#include <QString>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace calendar {

class JalaliFormatter;  // calendar/date_formatter.h

// A date or day number outside the computable or valid range.
class DateException : public std::exception {
 public:
  explicit DateException(QString message);
  const QString& message() const { return message_; }
  // "DateException: " followed by the message.
  QString toString() const;
  const char* what() const noexcept override { return utf8_.c_str(); }

 private:
  QString message_;
  std::string utf8_;
};

// A broken internal assumption (a formatter asked for a year it cannot write).
class StateError : public std::logic_error {
 public:
  explicit StateError(const QString& message);
  QString message() const { return QString::fromUtf8(what()); }
};

// What Jalali and Gregorian share: year, month, day and the time-of-day fields,
// which every constructor sets to 0 and which only show in the text form.
class Date {
 public:
  std::int64_t year() const { return year_; }
  std::int64_t month() const { return month_; }
  std::int64_t day() const { return day_; }
  std::int64_t hour() const { return hour_; }
  std::int64_t minute() const { return minute_; }
  std::int64_t second() const { return second_; }

 protected:
  Date(std::int64_t year, std::int64_t month, std::int64_t day)
      : year_(year), month_(month), day_(day) {}

  std::int64_t year_;
  std::int64_t month_;
  std::int64_t day_;
  std::int64_t hour_ = 0;
  std::int64_t minute_ = 0;
  std::int64_t second_ = 0;
};

class Jalali;

class Gregorian : public Date {
 public:
  static constexpr std::int64_t minJulianDayNumber = 1925675;
  static constexpr std::int64_t maxJulianDayNumber = 3108616;

  // Throws DateException when the date is invalid or out of range.
  explicit Gregorian(std::int64_t year, std::int64_t month = 1, std::int64_t day = 1);

  static Gregorian fromJulianDayNumber(std::int64_t julianDayNumber);
  // The local calendar day of the given moment.
  static Gregorian fromDateTime(const QDateTime& dateTime);
  static Gregorian now();

  std::int64_t julianDayNumber() const;
  Jalali toJalali() const;
  Gregorian copy() const { return Gregorian(year_, month_, day_); }
  // The first moment of the day in local time (midnight unless a clock change skips it).
  QDateTime toDateTime() const;

  std::int64_t monthLength() const;
  static bool isLeapYear(std::int64_t year);

  Gregorian addDays(std::int64_t days) const;
  Gregorian operator+(std::int64_t days) const { return addDays(days); }
  Gregorian operator-(std::int64_t days) const { return addDays(-days); }

  int compareTo(const Gregorian& other) const;
  bool operator==(const Gregorian& other) const { return compareTo(other) == 0; }
  std::strong_ordering operator<=>(const Gregorian& other) const { return compareTo(other) <=> 0; }

  // "Gregorian(y, m, d)"
  QString toString() const;
};

class Jalali : public Date {
 public:
  // Throws DateException when the date is invalid or out of range.
  explicit Jalali(std::int64_t year, std::int64_t month = 1, std::int64_t day = 1);

  static Jalali fromJulianDayNumber(std::int64_t julianDayNumber);
  static Jalali fromDateTime(const QDateTime& dateTime);
  static Jalali now();

  std::int64_t julianDayNumber() const;
  Gregorian toGregorian() const;
  QDateTime toDateTime() const;

  std::int64_t monthLength() const;
  bool isLeapYear() const;
  // 1 for Saturday through 7 for Friday.
  int weekDay() const;
  JalaliFormatter formatter() const;

  Jalali addDays(std::int64_t days) const;
  Jalali operator+(std::int64_t days) const { return addDays(days); }
  Jalali operator-(std::int64_t days) const { return addDays(-days); }
  // Keeps the day; throws DateException when the target month lacks it.
  Jalali addMonths(std::int64_t months) const;

  int compareTo(const Jalali& other) const;
  bool operator==(const Jalali& other) const { return compareTo(other) == 0; }
  std::strong_ordering operator<=>(const Jalali& other) const { return compareTo(other) <=> 0; }
  bool isAfter(const Jalali& other) const { return compareTo(other) > 0; }
  bool isBefore(const Jalali& other) const { return compareTo(other) < 0; }

  // Bitwise exclusive or of the hashes of year, month and day.
  std::size_t hash() const;

  // yyyy "/" mm, e.g. "1402/06" (tooltips of the month arrows).
  QString formatMonthYear() const;
  // Weekday name, day, month name, yyyy separated by spaces (labels of the day cells).
  QString formatFullDate() const;

  // "Jalali(y, m, d, h, min, s)"
  QString toString() const;
};

inline std::size_t qHash(const Jalali& date, std::size_t seed = 0) { return date.hash() ^ seed; }

}  // namespace calendar

template <>
struct std::hash<calendar::Jalali> {
  std::size_t operator()(const calendar::Jalali& date) const noexcept { return date.hash(); }
};
