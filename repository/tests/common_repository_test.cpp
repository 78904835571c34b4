// The common repository against the server double: the version check made before sign-in, the
// announcements and their seen report, the counters and the colleagues nearby.

#include <QElapsedTimer>

#include "repository/common_repository.h"
#include "server_repository_fixture.h"

using namespace repotest;

namespace {

// The announcement expected first in the list and the one reported as seen below, so front() can
// be used to watch its state change.
const std::string kNews = "5e0000000000000000006001";

class CommonRepositoryTest : public ServerRepositoryTest {};
// Derives from RepositoryWorld directly, so the test calls initApp() itself and runs with nobody
// signed in.
class VersionCheckTest : public RepositoryWorld {};

TEST_F(VersionCheckTest, TheVersionCheckGoesOutWithoutTokensBeforeAnyoneSignsIn) {
  initApp();
  clearRequests();
  // The arguments are the assets, structure and wallpapers versions the app holds, in that order,
  // as the body below shows: 4, 1 and -1.
  const auto version = await(app->commonRepository().checkVersion(4, 1, -1));
  ASSERT_TRUE(version);
  const Json request = requests(QStringLiteral("version/check")).at(0);
  EXPECT_EQ(request.at("method"), "POST");
  // A signed-in test could not show this, which is why this one has a fixture without a sign-in.
  EXPECT_FALSE(request.at("headers").contains("authorization"));
  // 233 and 64 are the same application version and platform that the announcement request carries
  // in its query.
  EXPECT_EQ(request.at("body"), (Json{{"application_version", 233},
                                      {"assets_version", 4},
                                      {"structure_version", 1},
                                      {"wallpapers_version", -1},
                                      {"platform", 64}}));
  // The double holds assets 4, structure 3 and wallpapers 2.
  EXPECT_FALSE(version->assets.update);
  // Held 1 against 3 at the double asks for an update, while assets, 4 against 4, do not.
  EXPECT_TRUE(version->structure.update);
  // Fatal, because data is dereferenced next. The held version -1 lies below the double's 2, so
  // the wallpapers come along in the answer.
  ASSERT_TRUE(version->wallpapers.data);
  EXPECT_EQ(version->wallpapers.data->version, 2);

  // Three ways to get no version follow: an answer without data, text that is no version, and a
  // server error. Each gives nothing instead of a made-up result or an exception.
  answerOnce("POST", "version/check", nullptr);
  EXPECT_FALSE(await(app->commonRepository().checkVersion(4, 3, 2))) << "an answer without data";
  answerOnce("POST", "version/check", "not a version");
  EXPECT_FALSE(await(app->commonRepository().checkVersion(4, 3, 2))) << "an unreadable answer throws nothing";
  fault({{"path", "version/check"}, {"status", 500}, {"times", 1}});
  EXPECT_FALSE(await(app->commonRepository().checkVersion(4, 3, 2)));
}

TEST_F(CommonRepositoryTest, AnnouncementsOfThisPlatformAndTheirSeenReport) {
  clearRequests();
  const auto list = await(app->commonRepository().getAnnouncements());
  ASSERT_TRUE(list);
  // Query values arrive as text, so the numbers are compared as strings.
  const Json query = only("GET", QStringLiteral("announcement/latest")).at("query");
  EXPECT_EQ(query.at("version"), "233");
  EXPECT_EQ(query.at("platform"), "64");
  std::vector<std::string> ids;
  for (const auto& a : *list) ids.push_back(a.serverId.value_or(""));
  // Compares the whole list in order, so an extra, missing or reordered announcement fails. An
  // entry without an id would show up as an empty string.
  EXPECT_EQ(ids, (std::vector<std::string>{kNews, "5e0000000000000000006002", "5e0000000000000000006004"}));
  EXPECT_EQ(list->front().unseen, true);

  // Delayed at the double: the report returns at once from a repository that is gone at once,
  // and still reaches the server.
  fault({{"path", "announcement/seen/" + kNews}, {"delay", 3000}, {"times", 1}});
  QElapsedTimer clock;
  clock.start();
  // The repository is a temporary that is destroyed at the end of this statement, so the pending
  // report must not depend on it.
  app->commonRepository().seenAnnouncement(kNews);
  // The double holds its answer for 3000 ms, so a call that waited for it could not stay under
  // 2500. The limit still leaves a slow machine plenty of room.
  EXPECT_LT(clock.elapsed(), 2500) << "the report waited for the server's answer";
  // Asks the server for the list again until it shows the announcement as seen, since the report
  // itself gives the caller no answer to wait for.
  EXPECT_TRUE(waitFor([&] {
    const auto again = await(app->commonRepository().getAnnouncements());
    return again && again->front().unseen == false;
  }));
  // One report in total: the repeated list requests must not send it again.
  EXPECT_EQ(sent("POST", QString::fromStdString("announcement/seen/" + kNews)).size(), 1u);
  EXPECT_TRUE(errors.empty());

  fault({{"path", "announcement/latest"}, {"status", 500}, {"times", 1}});
  EXPECT_FALSE(await(app->commonRepository().getAnnouncements()));
}

TEST_F(CommonRepositoryTest, CountersComeFromTheCountMember) {
  // The numbers sit one level down, inside a count object, and that object is what gets read.
  answerOnce("GET", "common/count", {{"count", {{"task", 3}, {"conversation", 2}}}});
  EXPECT_EQ(await(app->commonRepository().getCounts()), (api::CountModel{.task = 3, .conversation = 2}));
  const auto fromDouble = await(app->commonRepository().getCounts());
  ASSERT_TRUE(fromDouble);
  EXPECT_TRUE(fromDouble->task && fromDouble->conversation);

  answerOnce("GET", "common/count", Json::object());
  EXPECT_FALSE(await(app->commonRepository().getCounts())) << "no count member";
  // One unreadable counter makes the whole result nothing, so the caller does not mistake it for a
  // count of zero.
  answerOnce("GET", "common/count", {{"count", {{"task", "many"}}}});
  EXPECT_FALSE(await(app->commonRepository().getCounts())) << "an unreadable count throws nothing";
  fault({{"path", "common/count"}, {"status", 500}, {"times", 1}});
  EXPECT_FALSE(await(app->commonRepository().getCounts()));
}

// Unlike the other reads in this file, a failure here is an empty list and not a missing value. A
// caller cannot tell it from a page with nobody on it.
TEST_F(CommonRepositoryTest, ColleaguesNearAPlaceAndAnEmptyListOnFailure) {
  clearRequests();
  const auto near = await(app->commonRepository().getColleagues(1, 35.7575, 51.41));
  const Json query = only("GET", QStringLiteral("colleague")).at("query");
  // The coordinates must reach the server with their digits intact, neither rounded nor padded
  // with zeros: 51.41 stays "51.41".
  EXPECT_EQ(query.at("lat"), "35.7575");
  EXPECT_EQ(query.at("lng"), "51.41");
  EXPECT_EQ(query.at("page"), "1");
  // Fatal, because the first entry is read next.
  ASSERT_EQ(near.size(), 1u) << "the asker's own agency is not its colleague";
  EXPECT_EQ(near[0].serverId, kOtherManager);

  // The single colleague was on page 1, so page 2 is empty without any fault. The two calls after
  // it get the same result from an unreadable answer and a server error.
  EXPECT_TRUE(await(app->commonRepository().getColleagues(2, 35.7575, 51.41)).empty());
  answerOnce("GET", "colleague", "not a list");
  EXPECT_TRUE(await(app->commonRepository().getColleagues(1, 35.7575, 51.41)).empty());
  fault({{"path", "colleague"}, {"status", 500}, {"times", 1}});
  EXPECT_TRUE(await(app->commonRepository().getColleagues(1, 35.7575, 51.41)).empty());
}

}  // namespace
