// The file list of several binders at once over a real store: pages of one merged order that
// never skip nor repeat a file, one copy of a file two binders share, and the user's condition
// on a key in place of the binder's own.

#include <set>

#include "local_database/api/file_db_api.h"
#include "local_database/api/folvan_db_api.h"
#include "local_database/entities/file.h"
#include "local_database/folvan_database.h"
#include "repository/file_repository.h"
#include "repository/folvan_repository.h"
#include "repository_test_bed.h"

using repository::FileRepository;
using repository::FolvanModel;
using repository::FolvanRepository;
using namespace repotest;

namespace {

class FolvanFilesTest : public SignedInRepository {
 protected:
  FileRepository files() const { return FileRepository(app->folvanApi(), app->folvanDatabase()); }
  FolvanRepository folvans() const { return FolvanRepository(app->folvanApi(), app->folvanDatabase()); }

  // A file of the agency as the server sends it; `area` and `price` absent when negative.
  void storeFile(const std::string& id, std::int64_t trade, std::int64_t property, std::int64_t date,
                 double area = -1, std::int64_t price = -1) const {
    Json meter = Json::object();
    if (area >= 0) meter["area"] = area;
    Json prices = Json::object();
    if (price >= 0) prices["price_1"] = price;
    localdb::FileDbApi(app->folvanDatabase())
        .saveFile(Json{{"_id", id},
                       {"type", property},
                       {"trade_ref", trade},
                       {"user_ref", kManager},
                       {"agent_ref", nullptr},
                       {"code", {{"auto", date % 100000}, {"manual", nullptr}}},
                       {"info", Json::object()},
                       {"meter", meter},
                       {"price", prices},
                       {"dates", {{"register", date}, {"create", date}}},
                       {"status", {{"pin", false}, {"delete", false}, {"is_private", false}, {"ad", 0}}},
                       {"district", Json::array()},
                       {"hashtag", Json::array()},
                       {"media_links", Json::array()},
                       {"created_at", date}});
  }
  FolvanModel binder(const std::string& id, std::int64_t trade, std::int64_t property, Json filter = Json::array()) const {
    return folvans().getModel(localdb::FolvanDbApi(app->folvanDatabase())
                                  .saveFolvan(Json{{"_id", id},
                                                   {"name", id},
                                                   {"trade_ref", trade},
                                                   {"property_ref", property},
                                                   {"color", 1},
                                                   {"filter", std::move(filter)},
                                                   {"access", Json::array()}}));
  }
  static std::vector<std::string> idsOf(const repository::FolvanFilesResult& result) {
    std::vector<std::string> ids;
    for (const auto& model : result.files) ids.push_back(model.file()->serverId.value_or(""));
    return ids;
  }
};

}  // namespace

TEST_F(FolvanFilesTest, PagesOfThreeBindersHoldEveryFileExactlyOnceInOneOrder) {
  EXPECT_TRUE(files().getFilesForFolvans({}, {}, 1).files.empty());
  EXPECT_FALSE(files().getFilesForFolvans({}, {}, 1).hasMore);

  const std::vector<std::pair<std::int64_t, std::int64_t>> pairs = {{1, 50}, {1, 51}, {2, 50}};
  std::vector<FolvanModel> binders;
  for (std::size_t b = 0; b < pairs.size(); ++b) {
    binders.push_back(binder("b" + std::to_string(b), pairs[b].first, pairs[b].second));
    // The three binders' files interleave in the order of registration.
    for (int i = 0; i < 80; ++i)
      storeFile("f" + std::to_string(b) + "-" + std::to_string(i), pairs[b].first, pairs[b].second,
                1'700'000'000'000 + i * 3 + static_cast<std::int64_t>(b));
  }

  std::vector<std::string> all;
  const std::vector<std::pair<std::size_t, bool>> expected = {{100, true}, {100, true}, {40, false}};
  for (std::size_t page = 1; page <= expected.size(); ++page) {
    SCOPED_TRACE(page);
    const auto result = files().getFilesForFolvans(binders, {}, static_cast<std::int64_t>(page), std::nullopt,
                                                   "date.register", "asc");
    EXPECT_EQ(result.files.size(), expected[page - 1].first);
    EXPECT_EQ(result.hasMore, expected[page - 1].second);
    for (const auto& model : result.files) all.push_back(model.file()->serverId.value_or(""));
  }
  ASSERT_EQ(all.size(), 240u);
  EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), 240u) << "no file twice";
  EXPECT_EQ(all.front(), "f0-0");
  EXPECT_EQ(all[1], "f1-0");
  EXPECT_EQ(all.back(), "f2-79");
  EXPECT_TRUE(files().getFilesForFolvans(binders, {}, 4, std::nullopt, "date.register", "asc").files.empty());
}

TEST_F(FolvanFilesTest, ASharedFileComesOnceAndTheUsersConditionReplacesTheBinders) {
  storeFile("cheap", 1, 50, 1'700'000'000'001, 120, 50);
  storeFile("dear", 1, 50, 1'700'000'000'002, 90, 500);
  storeFile("unmeasured", 1, 50, 1'700'000'000'003, -1, 70);
  const FolvanModel all = binder("all", 1, 50);
  const FolvanModel cheap =
      binder("cheap-only", 1, 50, Json::array({{{"key", "price.price_1"}, {"value", {{"value_1", "0"}, {"value_2", "100"}}}}}));

  // Both binders hold the cheap file; it is listed once. Largest area first, none last.
  const auto both = files().getFilesForFolvans({all, cheap}, {}, 1, std::nullopt, "meter.area", "desc");
  EXPECT_EQ(idsOf(both), (std::vector<std::string>{"cheap", "dear", "unmeasured"}));
  EXPECT_FALSE(both.hasMore);
  // Ascending: the file without an area first.
  EXPECT_EQ(idsOf(files().getFilesForFolvans({cheap}, {}, 1, std::nullopt, "meter.area", "asc")),
            (std::vector<std::string>{"unmeasured", "cheap"}));
  // Without an order: most recently edited first (the edit time is that of storing).
  EXPECT_EQ(files().getFilesForFolvans({cheap}, {}, 1).files.size(), 2u);

  // The user's condition on the binder's key is the one applied.
  const std::vector<localdb::FilterModel> user = {
      localdb::FilterModel("price.price_1", localdb::FilterValueModel("400", "600"))};
  EXPECT_EQ(idsOf(files().getFilesForFolvans({cheap}, user, 1)), (std::vector<std::string>{"dear"}));
}
