#include "platform/deployment.h"

#include <gtest/gtest.h>

using platform::Deployment;

TEST(Deployment, CommandLineWinsOverEnvironmentWhichWinsOverDefaults) {
  qunsetenv("FOLVAN_SERVER");
  qunsetenv("FOLVAN_DATA_DIR");
  Deployment d = Deployment::fromArguments({"folvan"});
  EXPECT_EQ(d.server, Deployment::defaultServer());
  EXPECT_EQ(d.dataDir, Deployment::defaultDataDir());
  EXPECT_EQ(d.exitAfterMs, -1);

  qputenv("FOLVAN_SERVER", "http://10.0.0.1:1");
  qputenv("FOLVAN_DATA_DIR", "/tmp/env-dir");
  d = Deployment::fromArguments({"folvan"});
  EXPECT_EQ(d.server, QUrl("http://10.0.0.1:1"));
  EXPECT_EQ(d.dataDir, "/tmp/env-dir");

  d = Deployment::fromArguments(
      {"folvan", "--server", "http://127.0.0.1:9", "--data-dir=/tmp/x", "--exit-after", "50"});
  EXPECT_EQ(d.server, QUrl("http://127.0.0.1:9"));
  EXPECT_EQ(d.dataDir, "/tmp/x");
  EXPECT_EQ(d.exitAfterMs, 50);
  qunsetenv("FOLVAN_SERVER");
  qunsetenv("FOLVAN_DATA_DIR");
}

TEST(Deployment, SiteHostDefaultsToTheServersHostAndGrabIsTaken) {
  qunsetenv("FOLVAN_SITE_HOST");
  Deployment d = Deployment::fromArguments({"folvan", "--server", "http://api.example.org:9/"});
  EXPECT_EQ(d.siteHost, "api.example.org");
  EXPECT_TRUE(d.grabPath.isEmpty());
  d = Deployment::fromArguments({"folvan", "--site-host", "www.example.org", "--grab", "/tmp/w.png"});
  EXPECT_EQ(d.siteHost, "www.example.org");
  EXPECT_EQ(d.grabPath, "/tmp/w.png");
}

TEST(Deployment, FileHostGivesTheDefaultAvatar) {
  qunsetenv("FOLVAN_FILE_HOST");
  qunsetenv("FOLVAN_SERVER");
  Deployment d = Deployment::fromArguments({"folvan", "--server", "http://api.example.org:9/"});
  EXPECT_EQ(d.defaultAvatar(), "http://api.example.org:9/profile.webp");
  qputenv("FOLVAN_FILE_HOST", "https://files.example.org");
  d = Deployment::fromArguments({"folvan"});
  EXPECT_EQ(d.defaultAvatar(), "https://files.example.org/profile.webp");
  d = Deployment::fromArguments({"folvan", "--file-host", "https://cdn.example.org/pics/"});
  EXPECT_EQ(d.defaultAvatar(), "https://cdn.example.org/pics/profile.webp");
  qunsetenv("FOLVAN_FILE_HOST");
}

TEST(Deployment, TermsPageIsOnTheSiteUnlessGiven) {
  qunsetenv("FOLVAN_TERMS_URL");
  qunsetenv("FOLVAN_SITE_HOST");
  Deployment d = Deployment::fromArguments({"folvan", "--site-host", "www.example.org"});
  EXPECT_EQ(d.termsUrl, QUrl("https://www.example.org/terms"));
  qputenv("FOLVAN_TERMS_URL", "https://env.example.org/t");
  d = Deployment::fromArguments({"folvan"});
  EXPECT_EQ(d.termsUrl, QUrl("https://env.example.org/t"));
  d = Deployment::fromArguments({"folvan", "--terms-url", "https://www.example.org/rules"});
  EXPECT_EQ(d.termsUrl, QUrl("https://www.example.org/rules"));
  qunsetenv("FOLVAN_TERMS_URL");
}

TEST(Deployment, AndroidPackageComesOnlyFromTheEnvironment) {
  qunsetenv("FOLVAN_ANDROID_PACKAGE");
  EXPECT_TRUE(platform::Deployment::fromArguments({"folvan"}).androidPackage.isEmpty());
  qputenv("FOLVAN_ANDROID_PACKAGE", " ir.example.agent ");
  EXPECT_EQ(platform::Deployment::fromArguments({"folvan"}).androidPackage, "ir.example.agent");
  qunsetenv("FOLVAN_ANDROID_PACKAGE");
}
