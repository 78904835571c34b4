#include "calendar/date_util.h"

#include "calendar/date.h"

#include <QByteArray>
#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

// These tests run once in the machine's zone and again under TZ=Asia/Tehran (see
// CMakeLists.txt). Expected moments come from the C library's mktime, not from Qt,
// so a conversion through UTC instead of local time shows up in either zone.

namespace calendar {
namespace {

std::int64_t localMs(int year, int month, int day, int hour = 0, int minute = 0) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&tm)) * 1000;
}

TEST(DateUtil, GetDate) {
  EXPECT_EQ(DateUtil::getDate(), QString());
  EXPECT_EQ(DateUtil::getDate(std::nullopt, true), QString());
  EXPECT_EQ(DateUtil::getDate(localMs(2023, 10, 1, 14, 5), true), QStringLiteral("1402/07/09  14:05"));
  EXPECT_EQ(DateUtil::getDate(localMs(2023, 10, 1, 14, 5)), QStringLiteral("1402/07/09"));
  // The local day decides, at both ends of it.
  EXPECT_EQ(DateUtil::getDate(localMs(2024, 3, 20, 0, 0), true), QStringLiteral("1403/01/01  00:00"));
  EXPECT_EQ(DateUtil::getDate(localMs(2024, 3, 19, 23, 59), true), QStringLiteral("1402/12/29  23:59"));
}

TEST(DateUtil, GetTimeAndYear) {
  EXPECT_EQ(DateUtil::getTime(localMs(2023, 10, 1, 9, 5)), QStringLiteral("09:05"));
  EXPECT_EQ(DateUtil::getTime(localMs(2023, 10, 1, 23, 59)), QStringLiteral("23:59"));
  EXPECT_EQ(DateUtil::getTime(localMs(2023, 10, 1, 0, 0)), QStringLiteral("00:00"));
  EXPECT_EQ(DateUtil::getJalaliYear(localMs(2024, 3, 20, 0, 0)), 1403);
  EXPECT_EQ(DateUtil::getJalaliYear(localMs(2024, 3, 19, 23, 59)), 1402);
  EXPECT_EQ(DateUtil::formatNumber(7), QStringLiteral("07"));
  EXPECT_EQ(DateUtil::formatNumber(10), QStringLiteral("10"));
}

TEST(DateUtil, GetTimestamp) {
  EXPECT_EQ(DateUtil::getTimestamp(QStringLiteral("1402/7/9")), localMs(2023, 10, 1));
  EXPECT_EQ(DateUtil::getTimestamp(QStringLiteral("1402/07/09")), localMs(2023, 10, 1));
  EXPECT_EQ(DateUtil::getTimestamp(QStringLiteral("1402/7/9/12")), localMs(2023, 10, 1));
  EXPECT_EQ(DateUtil::getTimestamp(QStringLiteral("1403/12/30")), localMs(2025, 3, 20));
  EXPECT_EQ(DateUtil::getTimestampByJalaliYear(1403), localMs(2024, 3, 20));
  EXPECT_EQ(DateUtil::getTimestampByJalaliYear(1404), localMs(2025, 3, 21));
  // A read date gives back its own text.
  EXPECT_EQ(DateUtil::getDate(DateUtil::getTimestamp(QStringLiteral("1378/10/11"))), QStringLiteral("1378/10/11"));

  const char* unreadable[] = {"1402/13/1", "1402/7",   "14020709",  "",         "1402/7/x", "1402//9",
                              "1402/7/31", "1402/0/1", "1404/12/30", "3178/1/1", "1402/7/9.5", "۱۴۰۲/۷/۹"};
  for (const char* text : unreadable) {
    EXPECT_EQ(DateUtil::getTimestamp(QString::fromUtf8(text)), -1) << text;
  }
}

// Qt must read the zone the process runs in, not a cached or default one.
TEST(LocalZone, QtFollowsTheProcessZone) {
  const std::int64_t moment = localMs(2023, 7, 1, 12, 0);
  const std::time_t seconds = static_cast<std::time_t>(moment / 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(moment, Qt::LocalTime).offsetFromUtc(), local.tm_gmtoff);
  if (const char* tz = std::getenv("TZ"); tz && *tz) {
    EXPECT_EQ(QTimeZone::systemTimeZoneId().toStdString(), std::string(tz));
  }
}

// Switches the process zone for one test and restores it afterwards.
class SwitchedZone : public testing::Test {
 protected:
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) saved_ = QByteArray(tz);
  }
  void TearDown() override {
    if (saved_) {
      setenv("TZ", saved_->constData(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  static void use(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }

 private:
  std::optional<QByteArray> saved_;
};

TEST_F(SwitchedZone, FixedMomentsInTwoZones) {
  use("Asia/Tehran");
  EXPECT_EQ(DateUtil::getTimestamp(QStringLiteral("1402/7/9")), 1696105800000);  // 2023-09-30T20:30Z
  EXPECT_EQ(DateUtil::getDate(1696105800000 - 60000, true), QStringLiteral("1402/07/08  23:59"));
  // In 2021 Tehran's clocks went from 00:00 to 01:00 on 2 Farvardin: that day starts at 01:00.
  EXPECT_EQ(DateUtil::getTimestamp(QStringLiteral("1400/1/2")), 1616358600000);  // 2021-03-21T20:30Z
  EXPECT_EQ(DateUtil::getDate(1616358600000, true), QStringLiteral("1400/01/02  01:00"));
  const QDateTime start = Jalali(1400, 1, 2).toDateTime();
  EXPECT_TRUE(start.isValid());
  EXPECT_EQ(start.time(), QTime(1, 0));

  use("America/New_York");
  EXPECT_EQ(DateUtil::getTimestamp(QStringLiteral("1402/7/9")), 1696132800000);  // 2023-10-01T04:00Z
  EXPECT_EQ(DateUtil::getDate(1696132800000 - 60000, true), QStringLiteral("1402/07/08  23:59"));
  EXPECT_EQ(DateUtil::getTimestampByJalaliYear(1403), 1710907200000);  // 2024-03-20T04:00Z
}

}  // namespace
}  // namespace calendar
