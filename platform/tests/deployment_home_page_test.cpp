#include <gtest/gtest.h>

#include "platform/deployment.h"

using platform::Deployment;

TEST(Deployment, HomePageIsTheSiteUnlessGiven) {
  qunsetenv("FOLVAN_HOME_PAGE");
  qunsetenv("FOLVAN_SITE_HOST");
  Deployment d = Deployment::fromArguments({"folvan", "--site-host", "www.example.org"});
  EXPECT_EQ(d.homePage, QUrl("https://www.example.org/"));
  qputenv("FOLVAN_HOME_PAGE", "https://env.example.org/home");
  d = Deployment::fromArguments({"folvan"});
  EXPECT_EQ(d.homePage, QUrl("https://env.example.org/home"));
  d = Deployment::fromArguments({"folvan", "--home-page", "https://www.example.org/start"});
  EXPECT_EQ(d.homePage, QUrl("https://www.example.org/start"));
  qunsetenv("FOLVAN_HOME_PAGE");
}
