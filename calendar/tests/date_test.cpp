/*
 * Tests both calendars from the outside: a pass over each supported day, then fixed dates, invalid
 * input, arithmetic and comparison. The full pass compares the conversions with each other and
 * with Qt, while the tables pin single dates, so that an error shared by both directions would
 * still show there. Error cases run inside a lambda given to expectDateException, which compares
 * the full message and thereby shows which check fired.
 */
#include "calendar/date.h"

#include "date_printing.h"

#include <QDate>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <unordered_set>

namespace calendar {
namespace {

// Written out again here, so a changed wording in the checks of the date classes fails the tests.
constexpr const char* kJdnRange = "Julian day number is out of computable range.";
constexpr const char* kJalaliRange = "Jalali date is out of computable range.";
constexpr const char* kJalaliMonth = "Jalali month is out of valid range.";
constexpr const char* kJalaliDay = "Jalali day is out of valid range.";
constexpr const char* kGregorianRange = "Gregorian date is out of computable range.";
constexpr const char* kGregorianMonth = "Gregorian month is out of valid range.";
constexpr const char* kGregorianDay = "Gregorian day is out of valid range.";

void expectDateException(const std::function<void()>& action, const std::string& message) {
  // Only DateException is caught, so a StateError from the leap calculation would fail the test.
  // All three texts are compared because toString() adds a prefix that message() and what() leave
  // out.
  try {
    action();
    ADD_FAILURE() << "no DateException; expected \"" << message << "\"";
  } catch (const DateException& e) {
    EXPECT_EQ(e.message().toStdString(), message);
    EXPECT_EQ(e.toString().toStdString(), "DateException: " + message);
    EXPECT_EQ(std::string(e.what()), message);
  }
}

// Every day of the supported span, in one pass: both calendars convert back to the
// same day number, agree with each other, the Gregorian side agrees with Qt's own
// proleptic calendar, and consecutive day numbers are consecutive Jalali days.
TEST(DateConversion, EveryDayOfTheRangeRoundTrips) {
  // Empty for the first day, which has no predecessor; Jalali has no default constructor to start
  // from.
  std::optional<Jalali> previous;
  for (std::int64_t n = Gregorian::minJulianDayNumber; n <= Gregorian::maxJulianDayNumber; ++n) {
    const Jalali j = Jalali::fromJulianDayNumber(n);
    const Gregorian g = Gregorian::fromJulianDayNumber(n);
    // ASSERT stops at the first mismatch; with 1182942 days in the loop, EXPECT could print a
    // flood of failures.
    ASSERT_EQ(j.julianDayNumber(), n) << j.toString().toStdString();
    ASSERT_EQ(g.julianDayNumber(), n) << g.toString().toStdString();
    ASSERT_EQ(j.toGregorian(), g);
    ASSERT_EQ(g.toJalali(), j);

    const QDate q = QDate::fromJulianDay(n);
    ASSERT_EQ(g.year(), q.year()) << n;
    ASSERT_EQ(g.month(), q.month()) << n;
    ASSERT_EQ(g.day(), q.day()) << n;
    // Qt counts Monday as 1; the Jalali week starts on Saturday.
    ASSERT_EQ(j.weekDay(), (q.dayOfWeek() + 1) % 7 + 1) << n;

    if (previous) {
      const Jalali& p = *previous;
      // A first of the month must follow the last day of the month before, so a month that is one
      // day too short or too long is caught: 1404/1/1 needs 1403/12/30 before it.
      if (j.day() == 1) {
        ASSERT_EQ(p.day(), p.monthLength()) << j.toString().toStdString();
        if (j.month() == 1) {
          ASSERT_EQ(p.month(), 12);
          ASSERT_EQ(p.year(), j.year() - 1);
        } else {
          ASSERT_EQ(p.month(), j.month() - 1);
          ASSERT_EQ(p.year(), j.year());
        }
      } else {
        ASSERT_EQ(p.year(), j.year());
        ASSERT_EQ(p.month(), j.month());
        ASSERT_EQ(p.day(), j.day() - 1);
      }
    }
    previous = j;
  }
  // The walk must end at the last supported Jalali day, which ties the day-number limit to the
  // limit in the constructor.
  EXPECT_EQ(*previous, Jalali(3177, 10, 11));
}

struct KnownDay {
  Gregorian gregorian;
  Jalali jalali;
};

TEST(DateConversion, KnownDays) {
  // Includes both ends of the range, a new year after an ordinary and after a leap year, and
  // 1403/12/30, a day found only in leap years.
  const KnownDay days[] = {
      {Gregorian(2024, 3, 20), Jalali(1403, 1, 1)},   {Gregorian(2025, 3, 21), Jalali(1404, 1, 1)},
      {Gregorian(2000, 1, 1), Jalali(1378, 10, 11)},  {Gregorian(2025, 3, 20), Jalali(1403, 12, 30)},
      {Gregorian(2023, 10, 1), Jalali(1402, 7, 9)},   {Gregorian(1979, 2, 11), Jalali(1357, 11, 22)},
      {Gregorian(560, 3, 20), Jalali(-61, 1, 1)},     {Gregorian(3798, 12, 31), Jalali(3177, 10, 11)},
  };
  for (const KnownDay& day : days) {
    EXPECT_EQ(day.gregorian.toJalali(), day.jalali);
    EXPECT_EQ(day.jalali.toGregorian(), day.gregorian);
  }
  EXPECT_EQ(Jalali(1378, 10, 11).weekDay(), 1);  // a Saturday
  EXPECT_EQ(Jalali(1402, 7, 7).weekDay(), 7);    // a Friday
  EXPECT_EQ(Jalali(-61, 1, 1).julianDayNumber(), 1925675);
  EXPECT_EQ(Jalali(3177, 10, 11).julianDayNumber(), 3108616);
  EXPECT_EQ(Gregorian(2000, 1, 1).julianDayNumber(), 2451545);
}

TEST(DateConversion, LeapYears) {
  // The gap is four years except from 1403 to 1408, where the 33-year cycle starts anew and leaves
  // five.
  const std::unordered_set<std::int64_t> leap = {1395, 1399, 1403, 1408, 1412};
  for (std::int64_t year = 1395; year <= 1414; ++year) {
    EXPECT_EQ(Jalali(year).isLeapYear(), leap.count(year) == 1) << year;
    EXPECT_EQ(Jalali(year, 12).monthLength(), leap.count(year) ? 30 : 29) << year;
  }
  EXPECT_EQ(Jalali(1402, 6).monthLength(), 31);
  EXPECT_EQ(Jalali(1402, 7).monthLength(), 30);
  // 2000 is divisible by 400 and keeps its leap day; 1900 is divisible by 100 but not by 400 and
  // has none.
  EXPECT_EQ(Gregorian(2000, 2).monthLength(), 29);
  EXPECT_EQ(Gregorian(1900, 2).monthLength(), 28);
  EXPECT_EQ(Gregorian(2024, 2).monthLength(), 29);
  EXPECT_EQ(Gregorian(2023, 2).monthLength(), 28);
  EXPECT_EQ(Gregorian(2023, 4).monthLength(), 30);
}

struct InvalidDate {
  bool jalali;
  std::int64_t year, month, day;
  const char* message;
};

// The checks run in a fixed order: range, month, day, then the edge of the range.
TEST(DateConstruction, InvalidDatesRaiseTheirMessage) {
  // Several rows break more than one rule to pin the order: 3178/13/40 reports the range,
  // 3177/13/1 the month and 560/2/30 the day, although the last also lies before 560/3/20.
  const InvalidDate cases[] = {
      {true, -62, 1, 1, kJalaliRange},        {true, 3178, 13, 40, kJalaliRange},
      {true, 1402, 0, 1, kJalaliMonth},       {true, 1402, 13, 1, kJalaliMonth},
      {true, 1402, 1, 0, kJalaliDay},         {true, 1402, 7, 31, kJalaliDay},
      {true, 1404, 12, 30, kJalaliDay},       {true, 3177, 10, 12, kJalaliRange},
      {true, 3177, 11, 1, kJalaliRange},      {true, 3177, 13, 1, kJalaliMonth},
      {false, 559, 12, 31, kGregorianRange},  {false, 3799, 1, 1, kGregorianRange},
      {false, 2023, 13, 1, kGregorianMonth},  {false, 2023, 2, 29, kGregorianDay},
      {false, 1900, 2, 29, kGregorianDay},    {false, 2023, 4, 31, kGregorianDay},
      {false, 560, 3, 19, kGregorianRange},   {false, 560, 2, 1, kGregorianRange},
      {false, 560, 2, 30, kGregorianDay},
  };
  for (const InvalidDate& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.jalali ? "Jalali " : "Gregorian ") << c.year << "/" << c.month << "/"
                                    << c.day);
    // The flag picks the constructor; the object is built only for its exception and then dropped.
    if (c.jalali) {
      expectDateException([&] { Jalali(c.year, c.month, c.day); }, c.message);
    } else {
      expectDateException([&] { Gregorian(c.year, c.month, c.day); }, c.message);
    }
  }
  // The upper bound binds in year 3177 only, the lower in 560 only.
  EXPECT_NO_THROW(Jalali(1402, 10, 30));
  EXPECT_NO_THROW(Jalali(1403, 12, 30));
  EXPECT_NO_THROW(Gregorian(2000, 2, 29));
  EXPECT_NO_THROW(Gregorian(561, 1, 1));
}

TEST(DateConstruction, DefaultsAndTimeOfDay) {
  const Jalali j(1402);
  EXPECT_EQ(j, Jalali(1402, 1, 1));
  EXPECT_EQ(j.hour(), 0);
  EXPECT_EQ(j.minute(), 0);
  EXPECT_EQ(j.second(), 0);
  EXPECT_EQ(Gregorian(2024), Gregorian(2024, 1, 1));
  EXPECT_EQ(Jalali(1402, 7, 9).toString(), QStringLiteral("Jalali(1402, 7, 9, 0, 0, 0)"));
  EXPECT_EQ(Gregorian(2023, 10, 1).toString(), QStringLiteral("Gregorian(2023, 10, 1)"));
  EXPECT_EQ(DateException(QStringLiteral("x")).toString(), QStringLiteral("DateException: x"));
}

TEST(DateArithmetic, AddDays) {
  EXPECT_EQ(Jalali(1403, 12, 30).addDays(1), Jalali(1404, 1, 1));
  EXPECT_EQ(Jalali(1404, 1, 1) - 1, Jalali(1403, 12, 30));
  EXPECT_EQ(Jalali(1402, 6, 31) + 1, Jalali(1402, 7, 1));
  // 1402 has 365 days, so the same date comes back a year later.
  EXPECT_EQ(Jalali(1402, 7, 9) + 365, Jalali(1403, 7, 9));
  EXPECT_EQ(Jalali(1403, 7, 9) + 365, Jalali(1404, 7, 8));  // across the 30th of Esfand 1403
  EXPECT_EQ(Jalali(1402, 7, 9).addDays(0), Jalali(1402, 7, 9));
  EXPECT_EQ(Gregorian(2024, 2, 28) + 1, Gregorian(2024, 2, 29));
  EXPECT_EQ(Gregorian(2024, 3, 1) - 1, Gregorian(2024, 2, 29));
  EXPECT_EQ(Gregorian(2023, 12, 31).addDays(0), Gregorian(2023, 12, 31));

  // The message names the day number, not the date, because addDays fails in fromJulianDayNumber
  // before a constructor runs.
  expectDateException([] { Jalali(3177, 10, 11).addDays(1); }, kJdnRange);
  expectDateException([] { Jalali(-61, 1, 1) - 1; }, kJdnRange);
  expectDateException([] { Gregorian(3798, 12, 31) + 1; }, kJdnRange);
  expectDateException([] { Gregorian(560, 3, 20).addDays(-1); }, kJdnRange);
  expectDateException([] { Jalali::fromJulianDayNumber(1925674); }, kJdnRange);
  expectDateException([] { Gregorian::fromJulianDayNumber(3108617); }, kJdnRange);
}

struct MonthStep {
  Jalali from;
  std::int64_t months;
  Jalali to;
};

TEST(DateArithmetic, AddMonths) {
  // The negative steps cross year ends: 1402/6/15 minus 30 months gives t = -25, index 11 and a
  // year shift of -3, so 1399/12/15. The last row can keep day 30 because 1408 is leap too.
  const MonthStep steps[] = {
      {Jalali(1402, 1, 1), -1, Jalali(1401, 12, 1)},  {Jalali(1402, 1, 1), 12, Jalali(1403, 1, 1)},
      {Jalali(1402, 1, 1), -12, Jalali(1401, 1, 1)},  {Jalali(1402, 1, 1), -13, Jalali(1400, 12, 1)},
      {Jalali(1402, 12, 5), 1, Jalali(1403, 1, 5)},   {Jalali(1402, 7, 9), 0, Jalali(1402, 7, 9)},
      {Jalali(1402, 1, 31), 5, Jalali(1402, 6, 31)},  {Jalali(1402, 6, 15), -30, Jalali(1399, 12, 15)},
      {Jalali(1403, 12, 30), 60, Jalali(1408, 12, 30)},
  };
  for (const MonthStep& step : steps) {
    SCOPED_TRACE(step.from.toString().toStdString() + " + " + std::to_string(step.months));
    EXPECT_EQ(step.from.addMonths(step.months), step.to);
  }
  // A day the target month lacks.
  expectDateException([] { Jalali(1402, 1, 31).addMonths(6); }, kJalaliDay);
  // Month 7 has 30 days, and Esfand 1404 in the next line has 29.
  expectDateException([] { Jalali(1402, 6, 31).addMonths(1); }, kJalaliDay);
  expectDateException([] { Jalali(1403, 12, 30).addMonths(12); }, kJalaliDay);
  // 3177/11/1 has a valid month and day, so only the final edge check turns it away.
  expectDateException([] { Jalali(3177, 10, 1).addMonths(1); }, kJalaliRange);
}

TEST(DateComparison, OrderEqualityAndHash) {
  // The year decides first: 1402/12/29 is earlier although its month and day are larger. Further
  // down month and then day decide.
  EXPECT_EQ(Jalali(1402, 12, 29).compareTo(Jalali(1403, 1, 1)), -1);
  EXPECT_EQ(Jalali(1403, 1, 1).compareTo(Jalali(1402, 12, 29)), 1);
  EXPECT_EQ(Jalali(1403, 2, 1).compareTo(Jalali(1403, 1, 31)), 1);
  EXPECT_EQ(Jalali(1403, 1, 2).compareTo(Jalali(1403, 1, 1)), 1);
  EXPECT_EQ(Jalali(1403, 1, 1).compareTo(Jalali(1403, 1, 1)), 0);
  EXPECT_EQ(Gregorian(2023, 10, 1).compareTo(Gregorian(2024, 1, 1)), -1);
  EXPECT_EQ(Gregorian(2024, 1, 2).compareTo(Gregorian(2024, 1, 1)), 1);
  EXPECT_TRUE(Jalali(1403, 1, 1).isAfter(Jalali(1402, 12, 29)));
  EXPECT_FALSE(Jalali(1403, 1, 1).isAfter(Jalali(1403, 1, 1)));
  EXPECT_TRUE(Jalali(1402, 12, 29).isBefore(Jalali(1403, 1, 1)));
  EXPECT_TRUE(Jalali(1402, 12, 29) < Jalali(1403, 1, 1));

  const Jalali a(1402, 7, 9);
  // Built through the other calendar, to show that equality and hash depend on the fields and not
  // on how the date was made.
  const Jalali b = Gregorian(2023, 10, 1).toJalali();
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  // Unordered containers rely on this specialisation, and equal keys must have equal hashes to be
  // found.
  EXPECT_EQ(std::hash<Jalali>{}(a), std::hash<Jalali>{}(b));
  EXPECT_NE(a, Jalali(1402, 7, 10));
}

}  // namespace
}  // namespace calendar
