#include "platform/server_clock.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <limits>

namespace sc = platform::server_clock;

TEST(ServerClock, ReadsHttpDates) {
  EXPECT_EQ(sc::parseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777000);
  EXPECT_EQ(sc::parseHttpDate(" Tue, 15 Dec 2026 06:50:56 GMT "), 1797317456000);
  for (const char* bad : {"", "yesterday", "Sun, 06 Nov 1994 08:49:37", "Sunday, 06-Nov-94 08:49:37 GMT",
                          "Sun, 06 Nov 1994 08:49:37 +0330", "Sun, 32 Nov 1994 08:49:37 GMT"}) {
    EXPECT_FALSE(sc::parseHttpDate(bad)) << bad;
  }
}

TEST(ServerClock, AStoredTimeMayRunOnlyALittleAheadOfTheServersClock) {
  const std::int64_t local = QDateTime::currentMSecsSinceEpoch();
  const std::int64_t day = 24 * 3600 * 1000LL;

  // Before any answer: the local clock.
  sc::forget();
  EXPECT_TRUE(sc::plausible(local));
  EXPECT_TRUE(sc::plausible(local + sc::kToleranceMs / 2));
  EXPECT_FALSE(sc::plausible(local + 2 * sc::kToleranceMs));
  EXPECT_FALSE(sc::plausible(9000000000000000000));
  EXPECT_FALSE(sc::plausible(std::numeric_limits<std::int64_t>::max()));
  EXPECT_TRUE(sc::plausible(0));
  EXPECT_TRUE(sc::plausible(std::numeric_limits<std::int64_t>::min()));

  // A server a day ahead of this machine: its own times are taken, and the clock runs on.
  sc::observe(local + day);
  EXPECT_GE(sc::nowMs(), local + day);
  EXPECT_TRUE(sc::plausible(local + day));
  EXPECT_FALSE(sc::plausible(local + day + 2 * sc::kToleranceMs));
  // A server a day behind: a time of this machine's today is far ahead of it.
  sc::observe(local - day);
  EXPECT_FALSE(sc::plausible(local));
  sc::forget();
  EXPECT_TRUE(sc::plausible(local));
}
