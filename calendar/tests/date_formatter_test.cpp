/*
 * Checks the texts and month-grid numbers against fixed expected values, from single padded fields
 * through weekday names and captions to grouped decimals. Expected texts go through u(), which
 * decodes UTF-8, so that the Persian literals compare as QString. Failing calls are wrapped in a
 * lambda and handed to expectStateError, which compares the whole message.
 */
#include "calendar/date_formatter.h"

#include "date_printing.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

namespace calendar {
namespace {

QString u(const char* utf8) { return QString::fromUtf8(utf8); }

void expectStateError(const std::function<void()>& action, const std::string& message) {
  // Only StateError is caught; another exception leaves the helper and fails the test through
  // gtest.
  try {
    action();
    ADD_FAILURE() << "no StateError; expected \"" << message << "\"";
  } catch (const StateError& e) {
    EXPECT_EQ(std::string(e.what()), message);
  }
}

TEST(DateFormatter, Fields) {
  // Month and day both have two digits here, so padded and plain forms agree; 1402/1/5 below tells
  // them apart.
  const JalaliFormatter f = Jalali(1378, 10, 11).formatter();
  EXPECT_EQ(f.yyyy(), u("1378"));
  EXPECT_EQ(f.yy(), u("78"));
  EXPECT_EQ(f.m(), u("10"));
  EXPECT_EQ(f.mm(), u("10"));
  EXPECT_EQ(f.d(), u("11"));
  EXPECT_EQ(f.dd(), u("11"));
  EXPECT_EQ(f.wN(), u("شنبه"));

  const JalaliFormatter early = Jalali(1402, 1, 5).formatter();
  EXPECT_EQ(early.mm(), u("01"));
  EXPECT_EQ(early.dd(), u("05"));
  EXPECT_EQ(early.m(), u("1"));
  EXPECT_EQ(early.d(), u("5"));

  // 2000 % 100 is 0 and 2009 % 100 is 9, so both need padding to two digits.
  const DateFormatter g(Gregorian(2000, 1, 1));
  EXPECT_EQ(g.yy(), u("00"));
  EXPECT_EQ(DateFormatter(Gregorian(2009, 3, 1)).yy(), u("09"));

  EXPECT_EQ(Jalali(5).formatter().yyyy(), u("0005"));
  EXPECT_EQ(Jalali(45).formatter().yyyy(), u("0045"));
  EXPECT_EQ(Jalali(345).formatter().yyyy(), u("0345"));
  EXPECT_EQ(DateFormatter(Gregorian(999)).yyyy(), u("0999"));
}

TEST(DateFormatter, YearsItCannotWrite) {
  // Years such as 5 make valid dates and fail only when written: yy() starts at 1000, yyyy() at 0.
  expectStateError([] { Jalali(5).formatter().yy(); }, "date.year = 5 < 1000");
  expectStateError([] { Jalali(-1).formatter().yyyy(); }, "date.year = -1 < 0");
  expectStateError([] { Jalali(-61).formatter().yy(); }, "date.year = -61 < 1000");
  // No date above the year 9999 can be built, so the upper check cannot be reached.
}

TEST(DateFormatter, WeekdayNamesFollowTheWeek) {
  // 1402/7/1 is a Saturday; the following days walk through the week.
  const char* names[] = {"شنبه",      "یک شنبه",  "دو شنبه", "سه شنبه",
                         "چهار شنبه", "پنج شنبه", "جمعه"};
  const Jalali saturday(1402, 7, 1);
  for (int i = 0; i < 7; ++i) {
    // Adding days goes through the day number, and the weekday is computed afresh for the new
    // date.
    const Jalali day = saturday + i;
    EXPECT_EQ(day.weekDay(), i + 1);
    EXPECT_EQ(day.formatter().wN(), u(names[i]));
  }
  EXPECT_EQ(persianMonthName(1), u("فروردین"));
  EXPECT_EQ(persianMonthName(12), u("اسفند"));
}

TEST(PDateUtils, Captions) {
  const Jalali date(1378, 10, 11);
  EXPECT_EQ(pdate_utils::formatMonthYear(date), u("دی   1378"));
  EXPECT_EQ(pdate_utils::formatYear(date), u("78"));
  EXPECT_EQ(pdate_utils::formatFullDate(date), u("شنبه, 10 11, 1378"));
  EXPECT_EQ(date.formatMonthYear(), u("1378/10"));
  EXPECT_EQ(date.formatFullDate(), u("شنبه 11 دی 1378"));
  EXPECT_EQ(Jalali(1402, 6, 3).formatMonthYear(), u("1402/06"));
  EXPECT_EQ(pdate_utils::formatFullDate(Jalali(1402, 1, 5)), u("شنبه, 1 5, 1402"));
  EXPECT_EQ(pdate_utils::narrowWeekdays(),
            QStringList({u("ش"), u("ی"), u("د"), u("س"), u("چ"), u("پ"), u("ج")}));
}

TEST(PDateUtils, FormatDecimal) {
  // The values sit around the group limits: 999 has no comma, 1000 is the first with one, and
  // 100000 must not begin with one. The smallest 64-bit value has no positive counterpart.
  const struct {
    std::int64_t value;
    const char* text;
  } cases[] = {
      {0, "0"},           {999, "999"},
      {-999, "-999"},     {1000, "1,000"},
      {-1234, "-1,234"},  {1234567, "1,234,567"},
      {100000, "100,000"}, {std::numeric_limits<std::int64_t>::min(), "-9,223,372,036,854,775,808"},
  };
  for (const auto& c : cases) EXPECT_EQ(pdate_utils::formatDecimal(c.value), u(c.text)) << c.value;
}

TEST(PDateUtils, MonthGrid) {
  EXPECT_EQ(pdate_utils::firstDayOffset(1402, 7), 0);   // 1 Mehr 1402 is a Saturday
  EXPECT_EQ(pdate_utils::firstDayOffset(1378, 10), 4);  // 1 Dey 1378 is a Wednesday
  // Both formulas must name the same weekday, one counting from 0 and the other from 1.
  EXPECT_EQ(pdate_utils::firstDayOffset(1402, 7), Jalali(1402, 7, 1).weekDay() - 1);
  // 1403 is leap and 1404 is not, so Esfand has 30 and then 29 days.
  EXPECT_EQ(pdate_utils::getDaysInMonth(1403, 12), 30);
  EXPECT_EQ(pdate_utils::getDaysInMonth(1404, 12), 29);
  EXPECT_EQ(pdate_utils::getDaysInMonth(1404, 6), 31);
  EXPECT_EQ(pdate_utils::getDaysInMonth(1404, 7), 30);

  // The day is dropped before the move, so 20 Esfand ends on the first of a month.
  EXPECT_EQ(pdate_utils::addMonthsToMonthDate(Jalali(1402, 12, 20), 1), Jalali(1403, 1, 1));
  EXPECT_EQ(pdate_utils::addMonthsToMonthDate(Jalali(1402, 12, 20), -12), Jalali(1401, 12, 1));
  // Month-start dates never hit a missing day.
  EXPECT_EQ(pdate_utils::addMonthsToMonthDate(Jalali(1402, 6, 31), 1), Jalali(1402, 7, 1));
  EXPECT_EQ(pdate_utils::dateOnly(Jalali(1402, 7, 9)), Jalali(1402, 7, 9));
}

}  // namespace
}  // namespace calendar
