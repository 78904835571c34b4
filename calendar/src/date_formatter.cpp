/*
 * Turns the numeric fields of a date into text. The formatters copy year, month and day when they
 * are built, and the Jalali one also its weekday, so later calls work from those copies. The
 * functions in pdate_utils use a formatter for captions and Jalali itself for the month grid, and
 * so pass on StateError for a year that cannot be written and DateException for one out of range.
 */
#include "calendar/date_formatter.h"

#include <array>

namespace calendar {

namespace {

QString number(std::int64_t value) { return QString::number(static_cast<qlonglong>(value)); }

// A text that already has the width or more is left uncut.
QString padded(std::int64_t value, int width) { return number(value).rightJustified(width, QLatin1Char('0')); }

QString yearError(std::int64_t year, const char* bound) {
  return QStringLiteral("date.year = ") + number(year) + QLatin1String(bound);
}

}  // namespace

QString DateFormatter::yyyy() const {
  if (year_ < 0) throw StateError(yearError(year_, " < 0"));
  if (year_ > 9999) throw StateError(yearError(year_, " > 9999"));
  return padded(year_, 4);
}

QString DateFormatter::yy() const {
  if (year_ < 1000) throw StateError(yearError(year_, " < 1000"));
  if (year_ > 9999) throw StateError(yearError(year_, " > 9999"));
  return padded(year_ % 100, 2);
}

QString DateFormatter::m() const { return number(month_); }
QString DateFormatter::mm() const { return padded(month_, 2); }
QString DateFormatter::d() const { return number(day_); }
QString DateFormatter::dd() const { return padded(day_, 2); }

QString JalaliFormatter::wN() const { return persianWeekDayName(weekDay_); }

QString persianWeekDayName(int weekDay) {
  static const std::array<const char*, 7> kNames = {
      "شنبه", "یک شنبه", "دو شنبه", "سه شنبه", "چهار شنبه", "پنج شنبه", "جمعه"};
  // Outside 1 .. 7 the text is empty, and the index below stays within the table.
  if (weekDay < 1 || weekDay > 7) return {};
  return QString::fromUtf8(kNames[static_cast<std::size_t>(weekDay - 1)]);
}

QString persianMonthName(std::int64_t month) {
  static const std::array<const char*, 12> kNames = {"فروردین", "اردیبهشت", "خرداد", "تیر",
                                                     "مرداد",   "شهریور",   "مهر",   "آبان",
                                                     "آذر",     "دی",       "بهمن",  "اسفند"};
  if (month < 1 || month > 12) return {};
  return QString::fromUtf8(kNames[static_cast<std::size_t>(month - 1)]);
}

namespace pdate_utils {

QString formatMonthYear(const Jalali& date) {
  return persianMonthName(date.month()) + QStringLiteral("   ") + date.formatter().yyyy();
}

QString formatYear(const Jalali& date) { return date.formatter().yy(); }

QString formatFullDate(const Jalali& date) {
  const JalaliFormatter f = date.formatter();
  return f.wN() + QStringLiteral(", ") + f.m() + QLatin1Char(' ') + f.d() + QStringLiteral(", ") +
         number(date.year());
}

QString formatDecimal(std::int64_t value) {
  // Work on the unsigned magnitude so that the smallest 64-bit value has one too.
  const bool negative = value < 0;
  // Unsigned subtraction wraps, so the smallest value gives 9223372036854775808, which has no
  // signed counterpart.
  const std::uint64_t magnitude =
      negative ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  const QString digits = QString::number(static_cast<qulonglong>(magnitude));
  QString out;
  for (qsizetype i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left form whole groups of three: 1234567 gets one at i = 1
    // and i = 4. The i > 0 test keeps 100000 from starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += QLatin1Char(',');
    out += digits.at(i);
  }
  return negative ? QLatin1Char('-') + out : out;
}

int firstDayOffset(std::int64_t year, std::int64_t month) {
  // The remainder is weekDay() - 1: 0 for Saturday, 6 for Friday. Valid day numbers are positive,
  // so it cannot be negative.
  const std::int64_t r = (Jalali(year, month, 1).julianDayNumber() + 2) % 7;
  return static_cast<int>(r);
}

std::int64_t getDaysInMonth(std::int64_t year, std::int64_t month) { return Jalali(year, month, 1).monthLength(); }

Jalali dateOnly(const Jalali& date) { return Jalali(date.year(), date.month(), date.day()); }

Jalali addMonthsToMonthDate(const Jalali& monthDate, std::int64_t months) {
  // addMonths keeps the day, so starting from day 1 avoids one the target month lacks: 1402/6/31
  // plus 1 gives 1402/7/1.
  return Jalali(monthDate.year(), monthDate.month(), 1).addMonths(months);
}

QStringList narrowWeekdays() {
  return {QStringLiteral("ش"), QStringLiteral("ی"), QStringLiteral("د"), QStringLiteral("س"),
          QStringLiteral("چ"), QStringLiteral("پ"), QStringLiteral("ج")};
}

}  // namespace pdate_utils

}  // namespace calendar
