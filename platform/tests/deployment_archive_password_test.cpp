/*
 * Checks that the archive password comes from the option first, then from the environment, and is
 * empty without either.
 */
#include "platform/deployment.h"

#include <gtest/gtest.h>

using platform::Deployment;

TEST(DeploymentArchivePassword, TakenFromTheEnvironmentOrTheCommandLineAndEmptyOtherwise) {
  // A value inherited from the shell would break the first check.
  qunsetenv("FOLVAN_ARCHIVE_PASSWORD");
  EXPECT_TRUE(Deployment::fromArguments({"folvan"}).archivePassword.isEmpty());
  qputenv("FOLVAN_ARCHIVE_PASSWORD", "AB123456cd");
  EXPECT_EQ(Deployment::fromArguments({"folvan"}).archivePassword, "AB123456cd");
  EXPECT_EQ(Deployment::fromArguments({"folvan", "--archive-password", "XY654321ab"}).archivePassword, "XY654321ab");
  qunsetenv("FOLVAN_ARCHIVE_PASSWORD");
}
