#include <QStandardPaths>

#include "platform/deployment.h"

#include <gtest/gtest.h>

// The top of the data layers sees every package below it.
TEST(RepositoryWiring, SeesLowerPackages) {
  const auto d = platform::Deployment::fromArguments({"folvan", "--data-dir", "/tmp/folvan-x"});
  EXPECT_EQ(d.dataDir, QStringLiteral("/tmp/folvan-x"));
}
