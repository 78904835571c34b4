/*
 * Checks how Deployment puts its settings together from the command line, the environment and
 * built-in defaults, and how it derives some from others, such as the site host from the server's
 * address. The tests share one process environment, so they clear variables before relying on
 * defaults and remove what they set; a leftover value would change the outcome of a later test.
 */
#include "platform/deployment.h"

#include <gtest/gtest.h>

using platform::Deployment;

TEST(Deployment, CommandLineWinsOverEnvironmentWhichWinsOverDefaults) {
  qunsetenv("FOLVAN_SERVER");
  qunsetenv("FOLVAN_DATA_DIR");
  Deployment d = Deployment::fromArguments({"folvan"});
  EXPECT_EQ(d.server, Deployment::defaultServer());
  EXPECT_EQ(d.dataDir, Deployment::defaultDataDir());
  // Without the option the value is -1, which keeps "not asked for" apart from a delay of 0.
  EXPECT_EQ(d.exitAfterMs, -1);

  qputenv("FOLVAN_SERVER", "http://10.0.0.1:1");
  qputenv("FOLVAN_DATA_DIR", "/tmp/env-dir");
  d = Deployment::fromArguments({"folvan"});
  EXPECT_EQ(d.server, QUrl("http://10.0.0.1:1"));
  EXPECT_EQ(d.dataDir, "/tmp/env-dir");

  // The variables set above are still there, so these options have to win over them. Both
  // spellings are covered: the value as the next argument, and joined with "=".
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
  // Only the host name is taken from the server's address: scheme, port 9 and path are left out.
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
  // With no file host given, the picture is expected under the server's own address, port
  // included.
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
  // The spaces around the value must be trimmed, as the check below compares without them.
  qputenv("FOLVAN_ANDROID_PACKAGE", " ir.example.agent ");
  EXPECT_EQ(platform::Deployment::fromArguments({"folvan"}).androidPackage, "ir.example.agent");
  qunsetenv("FOLVAN_ANDROID_PACKAGE");
}

TEST(Deployment, RequestBoundsAreTakenOnlyAsPositiveNumbers) {
  qunsetenv("FOLVAN_REQUEST_DEADLINE_MS");
  qunsetenv("FOLVAN_MAX_ANSWER_BYTES");
  Deployment d = Deployment::fromArguments({"folvan"});
  EXPECT_EQ(d.requestDeadlineMs, 300000);
  EXPECT_EQ(d.maxAnswerBytes, 64 * 1024 * 1024);

  qputenv("FOLVAN_REQUEST_DEADLINE_MS", "90000");
  qputenv("FOLVAN_MAX_ANSWER_BYTES", "1048576");
  d = Deployment::fromArguments({"folvan"});
  EXPECT_EQ(d.requestDeadlineMs, 90000);
  EXPECT_EQ(d.maxAnswerBytes, 1048576);
  d = Deployment::fromArguments({"folvan", "--request-deadline", "5000", "--max-answer-bytes=4096"});
  EXPECT_EQ(d.requestDeadlineMs, 5000);
  EXPECT_EQ(d.maxAnswerBytes, 4096);

  // Nothing that would switch a bound off or wrap around is taken.
  qunsetenv("FOLVAN_REQUEST_DEADLINE_MS");
  // With both variables gone, a refused option can only fall back to the default, not to a value
  // from the environment.
  qunsetenv("FOLVAN_MAX_ANSWER_BYTES");
  // The last value has twenty digits and is beyond even an unsigned 64-bit integer, so its
  // conversion fails instead of giving some smaller number.
  for (const char* bad : {"0", "-1", "abc", "", "99999999999999999999"}) {
    d = Deployment::fromArguments({"folvan", "--request-deadline", bad, "--max-answer-bytes", bad});
    EXPECT_EQ(d.requestDeadlineMs, 300000) << bad;
    EXPECT_EQ(d.maxAnswerBytes, 64 * 1024 * 1024) << bad;
  }
  // 3000000000 is a valid 64-bit number but above 2147483647, the largest signed 32-bit one;
  // wrapped to 32 bits it would be -1294967296, so the default has to stay.
  EXPECT_EQ(Deployment::fromArguments({"folvan", "--request-deadline", "3000000000"}).requestDeadlineMs, 300000);
}
