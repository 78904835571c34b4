#include "platform/single_instance.h"

#include <QSignalSpy>

#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

TEST(SingleInstance, TheSecondHolderOfADirectoryAsksTheFirstToRaiseAndGivesUp) {
  testsupport::TempDir dir;
  platform::SingleInstance first(dir.path());
  ASSERT_TRUE(first.acquire());
  QSignalSpy raised(&first, &platform::SingleInstance::raiseRequested);

  platform::SingleInstance second(dir.path());
  EXPECT_FALSE(second.acquire());
  EXPECT_TRUE(raised.wait(2000));

  testsupport::TempDir other;
  platform::SingleInstance elsewhere(other.path());
  EXPECT_TRUE(elsewhere.acquire());
}
