/*
 * Checks, converts, shifts and compares the two kinds of date, with the Julian day number as their
 * meeting point. Converting between calendars or adding days turns a date into its day number and
 * builds a new date from the result, while adding months works on the fields directly. The Jalali
 * side asks JalaliCalculation on which day of March a year starts and whether it is leap. Dates
 * computed this way go through the public constructors, so an impossible day ends in a
 * DateException.
 */
#include "calendar/date.h"

#include "calendar/date_formatter.h"

#include <array>

namespace calendar {

namespace {

// Remainder in 0 .. divisor-1, whatever the sign of the dividend.
std::int64_t mod(std::int64_t value, std::int64_t divisor) {
  const std::int64_t r = value % divisor;
  return r < 0 ? r + divisor : r;
}

// Jalali years at which the 33-year leap pattern breaks (Borkowski, 1996).
constexpr std::array<std::int64_t, 20> kBreaks = {-61,  9,    38,   199,  426,  686,  756,
                                                  818,  1111, 1181, 1210, 1635, 2060, 2097,
                                                  2192, 2262, 2324, 2394, 2456, 3178};

struct JalaliCalculation {
  // 0 for a leap year, else the years since the last leap year (1 .. 3).
  std::int64_t leap;
  // The Gregorian year in which the Jalali year begins.
  std::int64_t gy;
  // The day of March of gy that is 1 Farvardin.
  std::int64_t march;

  static JalaliCalculation calculate(std::int64_t jy) {
    if (jy < kBreaks.front() || jy >= kBreaks.back()) throw StateError(QStringLiteral("should not happen"));
    const std::int64_t gy = jy + 621;
    std::int64_t leapJ = -14;
    std::int64_t jp = kBreaks.front();
    std::int64_t jump = 0;
    // Adds the leap days of the whole periods before jy. On leaving, jp is the last break at or
    // before jy and jump the length of the period that holds it: 1403 stops at 1635 with jp = 1210
    // and jump = 425.
    for (std::size_t i = 1; i < kBreaks.size(); ++i) {
      const std::int64_t jm = kBreaks[i];
      jump = jm - jp;
      if (jy < jm) break;
      leapJ += jump / 33 * 8 + mod(jump, 33) / 4;
      jp = jm;
    }
    std::int64_t n = jy - jp;
    leapJ += n / 33 * 8 + (mod(n, 33) + 3) / 4;
    // Four years before the end of such a period a leap day is due that the line above does not
    // count. Year 1177, with jump 70 and n 66, needs it because 1176 is leap.
    if (mod(jump, 33) == 4 && jump - n == 4) leapJ += 1;
    const std::int64_t leapG = gy / 4 - (gy / 100 + 1) * 3 / 4 - 150;
    // The gap between the two leap counts moves the new year: for 1403 both are 341, giving 20
    // March; for 1404 they are 342 and 341, giving 21 March.
    const std::int64_t march = 20 + leapJ - leapG;
    // Shifts the count close to a break. In 1634 n goes from 424 to 428, which yields 3; left at
    // 424 it would yield 0, a leap year right before 1635, which is leap itself.
    if (jump - n < 6) n = n - jump + (jump + 4) / 33 * 33;
    // When n + 1 is a multiple of 33 the inner value is -1 and mod makes it 3, so the year is not
    // leap, as in 1407 with n = 197.
    const std::int64_t leap = mod(mod(n + 1, 33) - 1, 4);
    return {leap, gy, march};
  }
};

std::int64_t gregorianToJulianDayNumber(std::int64_t y, std::int64_t m, std::int64_t d) {
  // January and February count to the year before, so that a leap day comes last. The large offset
  // keeps the dividends positive, where integer division rounds down.
  const std::int64_t year = y + 100100 - (m <= 2 ? 1 : 0);
  const std::int64_t month = mod(m + 9, 12);
  return 1461 * year / 4 + (153 * month + 2) / 5 + d - 3 * (year / 100) / 4 - 34839656;
}

struct Ymd {
  std::int64_t year;
  std::int64_t month;
  std::int64_t day;
};

Ymd julianDayNumberToGregorian(std::int64_t jdn) {
  // Puts back the century days that Gregorian years leave out, so that plain four-year cycles of
  // 1461 days remain. Day 2451545 gives i = 1838, hence day 1 of month 1, and j / 1461 = 102099,
  // which with the extra 1 for January is the year 2000.
  const std::int64_t j = 4 * jdn + 139357723 + 4 * ((4 * jdn + 183187720) / 146097 * 3 / 4);
  const std::int64_t i = mod(j, 1461) / 4 * 5 + 308;
  const std::int64_t day = mod(i, 153) / 5 + 1;
  const std::int64_t month = mod(i / 153, 12) + 1;
  const std::int64_t year = j / 1461 - 100100 + (month <= 2 ? 1 : 0);
  return {year, month, day};
}

void checkJulianDayNumber(std::int64_t jdn) {
  if (jdn < Gregorian::minJulianDayNumber || jdn > Gregorian::maxJulianDayNumber) {
    throw DateException(QStringLiteral("Julian day number is out of computable range."));
  }
}

std::int64_t jalaliMonthLength(std::int64_t month, bool leap) {
  if (month <= 6) return 31;
  if (month <= 11) return 30;
  return leap ? 30 : 29;
}

int compareYmd(const Date& a, const Date& b) {
  if (a.year() != b.year()) return a.year() < b.year() ? -1 : 1;
  if (a.month() != b.month()) return a.month() < b.month() ? -1 : 1;
  if (a.day() != b.day()) return a.day() < b.day() ? -1 : 1;
  return 0;
}

}  // namespace

// message_ is declared before utf8_ and so initialised first; utf8_ must read the member, since
// the parameter has been moved from.
DateException::DateException(QString message)
    : message_(std::move(message)), utf8_(message_.toStdString()) {}

QString DateException::toString() const { return QStringLiteral("DateException: ") + message_; }

StateError::StateError(const QString& message) : std::logic_error(message.toStdString()) {}

// ---------------------------------------------------------------- Gregorian

Gregorian::Gregorian(std::int64_t year, std::int64_t month, std::int64_t day) : Date(year, month, day) {
  if (year < 560 || year > 3798) {
    throw DateException(QStringLiteral("Gregorian date is out of computable range."));
  }
  if (month < 1 || month > 12) throw DateException(QStringLiteral("Gregorian month is out of valid range."));
  // monthLength() indexes its table by month, so the month check has to come first.
  if (day < 1 || day > monthLength()) throw DateException(QStringLiteral("Gregorian day is out of valid range."));
  if (year == 560 && (month < 3 || (month == 3 && day <= 19))) {
    throw DateException(QStringLiteral("Gregorian date is out of computable range."));
  }
}

Gregorian Gregorian::fromJulianDayNumber(std::int64_t julianDayNumber) {
  checkJulianDayNumber(julianDayNumber);
  const Ymd g = julianDayNumberToGregorian(julianDayNumber);
  return Gregorian(g.year, g.month, g.day);
}

Gregorian Gregorian::fromDateTime(const QDateTime& dateTime) {
  const QDate local = dateTime.toLocalTime().date();
  return Gregorian(local.year(), local.month(), local.day());
}

Gregorian Gregorian::now() { return fromDateTime(QDateTime::currentDateTime()); }

std::int64_t Gregorian::julianDayNumber() const { return gregorianToJulianDayNumber(year_, month_, day_); }

Jalali Gregorian::toJalali() const { return Jalali::fromJulianDayNumber(julianDayNumber()); }

QDateTime Gregorian::toDateTime() const {
  // startOfDay rather than 00:00 so that a zone whose clocks skip midnight still
  // gives a real moment of that day.
  return QDate(static_cast<int>(year_), static_cast<int>(month_), static_cast<int>(day_))
      .startOfDay(Qt::LocalTime);
}

bool Gregorian::isLeapYear(std::int64_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

std::int64_t Gregorian::monthLength() const {
  static constexpr std::array<std::int64_t, 12> kLengths = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month_ == 2 && isLeapYear(year_)) return 29;
  return kLengths[static_cast<std::size_t>(month_ - 1)];
}

Gregorian Gregorian::addDays(std::int64_t days) const {
  if (days == 0) return *this;
  return fromJulianDayNumber(julianDayNumber() + days);
}

int Gregorian::compareTo(const Gregorian& other) const { return compareYmd(*this, other); }

QString Gregorian::toString() const {
  return QStringLiteral("Gregorian(%1, %2, %3)").arg(year_).arg(month_).arg(day_);
}

// ---------------------------------------------------------------- Jalali

Jalali::Jalali(std::int64_t year, std::int64_t month, std::int64_t day) : Date(year, month, day) {
  if (year < -61 || year > 3177) throw DateException(QStringLiteral("Jalali date is out of computable range."));
  if (month < 1 || month > 12) throw DateException(QStringLiteral("Jalali month is out of valid range."));
  // For month 12 monthLength() runs the leap calculation, which throws StateError outside the
  // break table, so the year check must come earlier.
  if (day < 1 || day > monthLength()) throw DateException(QStringLiteral("Jalali day is out of valid range."));
  if (year == 3177 && (month > 10 || (month == 10 && day > 11))) {
    throw DateException(QStringLiteral("Jalali date is out of computable range."));
  }
}

Jalali Jalali::fromJulianDayNumber(std::int64_t julianDayNumber) {
  checkJulianDayNumber(julianDayNumber);
  const std::int64_t gy = julianDayNumberToGregorian(julianDayNumber).year;
  std::int64_t jy = gy - 621;
  const JalaliCalculation r = JalaliCalculation::calculate(jy);
  // Days since 1 Farvardin; the first six months of 31 days cover 0 to 185.
  std::int64_t k = julianDayNumber - gregorianToJulianDayNumber(gy, 3, r.march);
  if (k >= 0) {
    if (k <= 185) return Jalali(jy, 1 + k / 31, mod(k, 31) + 1);
    k -= 186;
  } else {
    // The day falls in the last months of the previous Jalali year.
    jy -= 1;
    // The last six months of an ordinary year hold 179 days; leap == 1 means that the year before
    // was leap and had one more. For 2025/3/20 k is -1, becomes 178, then 179, which is
    // 1403/12/30.
    k += 179;
    if (r.leap == 1) k += 1;
  }
  return Jalali(jy, 7 + k / 30, mod(k, 30) + 1);
}

Jalali Jalali::fromDateTime(const QDateTime& dateTime) { return Gregorian::fromDateTime(dateTime).toJalali(); }

Jalali Jalali::now() { return Gregorian::now().toJalali(); }

std::int64_t Jalali::julianDayNumber() const {
  const JalaliCalculation r = JalaliCalculation::calculate(year_);
  // From month 7 on, month_ / 7 is 1 and takes off a day for each 30-day month passed: month 10
  // has 279 - 3 = 276 days before it.
  return gregorianToJulianDayNumber(r.gy, 3, r.march) + (month_ - 1) * 31 - month_ / 7 * (month_ - 7) + day_ - 1;
}

Gregorian Jalali::toGregorian() const { return Gregorian::fromJulianDayNumber(julianDayNumber()).copy(); }

QDateTime Jalali::toDateTime() const { return toGregorian().toDateTime(); }

bool Jalali::isLeapYear() const { return JalaliCalculation::calculate(year_).leap == 0; }

std::int64_t Jalali::monthLength() const { return jalaliMonthLength(month_, month_ == 12 && isLeapYear()); }

int Jalali::weekDay() const { return static_cast<int>(mod(julianDayNumber() + 2, 7)) + 1; }

JalaliFormatter Jalali::formatter() const { return JalaliFormatter(*this); }

Jalali Jalali::addDays(std::int64_t days) const {
  if (days == 0) return *this;
  return fromJulianDayNumber(julianDayNumber() + days);
}

Jalali Jalali::addMonths(std::int64_t months) const {
  if (months == 0) return *this;
  const std::int64_t t = month_ - 1 + months;
  // Going back 13 months from 1402/1 makes t -13 and the index 11, so the year moves by (-13 - 11)
  // / 12 = -2, to 1400/12.
  const std::int64_t monthIndex = mod(t, 12);
  return Jalali(year_ + (t - monthIndex) / 12, monthIndex + 1, day_);
}

int Jalali::compareTo(const Jalali& other) const { return compareYmd(*this, other); }

std::size_t Jalali::hash() const {
  const std::hash<std::int64_t> h;
  // Month and day can swap without changing the result, so 1402/7/9 and 1402/9/7 collide; equality
  // still tells them apart.
  return h(year_) ^ h(month_) ^ h(day_);
}

QString Jalali::formatMonthYear() const {
  const JalaliFormatter f = formatter();
  return f.yyyy() + QLatin1Char('/') + f.mm();
}

QString Jalali::formatFullDate() const {
  const JalaliFormatter f = formatter();
  return f.wN() + QLatin1Char(' ') + f.d() + QLatin1Char(' ') + persianMonthName(month_) + QLatin1Char(' ') +
         f.yyyy();
}

QString Jalali::toString() const {
  return QStringLiteral("Jalali(%1, %2, %3, %4, %5, %6)")
      .arg(year_)
      .arg(month_)
      .arg(day_)
      .arg(hour_)
      .arg(minute_)
      .arg(second_);
}

}  // namespace calendar
