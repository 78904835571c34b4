/*
 * Checks how Deployment arrives at its home page and public site: each is the https root of the
 * site host unless its own variable or option names another address, and the option wins. The
 * environment belongs to the whole process, so each test clears the variables it depends on first
 * and removes the one it set at the end.
 */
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
  // The variable is still set here, which is what shows the option winning.
  d = Deployment::fromArguments({"folvan", "--home-page", "https://www.example.org/start"});
  EXPECT_EQ(d.homePage, QUrl("https://www.example.org/start"));
  qunsetenv("FOLVAN_HOME_PAGE");
}

TEST(Deployment, PublicSiteIsTheSiteUnlessGiven) {
  qunsetenv("FOLVAN_PUBLIC_SITE");
  qunsetenv("FOLVAN_SITE_HOST");
  Deployment d = Deployment::fromArguments({"folvan", "--site-host", "www.example.org"});
  EXPECT_EQ(d.publicSite, QUrl("https://www.example.org/"));
  qputenv("FOLVAN_PUBLIC_SITE", "https://env.example.org/");
  EXPECT_EQ(Deployment::fromArguments({"folvan"}).publicSite, QUrl("https://env.example.org/"));
  d = Deployment::fromArguments({"folvan", "--public-site", "https://pub.example.org/"});
  EXPECT_EQ(d.publicSite, QUrl("https://pub.example.org/"));
  qunsetenv("FOLVAN_PUBLIC_SITE");
}
