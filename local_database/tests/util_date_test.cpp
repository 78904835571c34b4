/*
 * Checks the Jalali date and clock texts made from epoch milliseconds, the empty text for a
 * missing moment, the refusal of moments out of range, and two-digit padding.
 */
#include "local_database/util/date_utils.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <gtest/gtest.h>

#include <stdexcept>

namespace localdb {
namespace {

// Builds the moment in the machine's local zone, as the formatter reads it, so the expected texts
// do not depend on where the tests run.
std::int64_t localMillis(int year, int month, int day, int hour, int minute) {
  return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime).toMSecsSinceEpoch();
}

TEST(DateUtils, JalaliDateAndClockOfLocalMoments) {
  struct Case {
    std::int64_t millis;
    std::string date, time;
  };
  // The Jalali year starts on 20 March in 2024 but on 21 March in 2025, so a fixed offset between
  // the calendars would fail one of these rows.
  const Case cases[] = {
      {localMillis(2023, 9, 27, 12, 0), "1402/07/05", "12:00"},
      {localMillis(2024, 3, 20, 9, 5), "1403/01/01", "09:05"},
      {localMillis(2000, 1, 1, 23, 59), "1378/10/11", "23:59"},
      {localMillis(2025, 3, 21, 0, 0), "1404/01/01", "00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DateUtils::getDate(c.millis), c.date);
    EXPECT_EQ(DateUtils::getTime(c.millis), c.time);
  }
  EXPECT_EQ(DateUtils::getDate(std::nullopt), "");
  EXPECT_EQ(DateUtils::getTime(std::nullopt), "");
}

TEST(DateUtils, RefusesMomentsOutsideTheDateRange) {
  // Each value lies one millisecond beyond 8'640'000'000'000'000, once on either side of zero;
  // both functions must throw instead of formatting.
  EXPECT_THROW(DateUtils::getDate(8'640'000'000'000'001), std::out_of_range);
  EXPECT_THROW(DateUtils::getTime(-8'640'000'000'000'001), std::out_of_range);
}

TEST(DateUtils, FormatNumberPadsBelowTen) {
  EXPECT_EQ(DateUtils::formatNumber(5), "05");
  EXPECT_EQ(DateUtils::formatNumber(0), "00");
  EXPECT_EQ(DateUtils::formatNumber(31), "31");
}

}  // namespace
}  // namespace localdb
