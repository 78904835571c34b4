// The file list of several binders at once over a real store: pages of one merged order that
// never skip nor repeat a file, one copy of a file two binders share, and the user's condition
// on a key in place of the binder's own.

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "local_database/api/file_db_api.h"
#include "local_database/api/folvan_db_api.h"
#include "local_database/dao/file_dao.h"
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
    localdb::FileDbApi(app->folvanDatabase()).saveFile(fileRecord(id, trade, property, date, area, price));
  }
  static Json fileRecord(const std::string& id, std::int64_t trade, std::int64_t property, std::int64_t date,
                         double area = -1, std::int64_t price = -1) {
    Json meter = Json::object();
    if (area >= 0) meter["area"] = area;
    Json prices = Json::object();
    if (price >= 0) prices["price_1"] = price;
    return Json{{"_id", id},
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
                {"created_at", date}};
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

namespace {

// The two ways the files of several binders are read: one store query over the binders joined
// by "or", or, where a binder has a condition on the files' linked details (a floor), a merge of
// each binder's own pages.
struct FolvanReadPath {
  const char* name;
  bool onLinkedRecord;
};
constexpr FolvanReadPath kFolvanReadPaths[] = {{"one query", false}, {"merged binders", true}};

using FolvanOrder = std::pair<std::optional<std::string>, std::optional<std::string>>;

class FolvanFilesAfterTest : public FolvanFilesTest {
 protected:
  // 230 files of three binders (apartment sales, villa sales, apartment rents) with few values,
  // absent ones and ties in every member a list orders by, so that a place needs the id too.
  // With `onLinkedRecord` the villas' binder asks for a floor from 2, which most villas have.
  // Each `set` has property types (and ids) of its own, so that sets in one store stay apart.
  std::vector<FolvanModel> storeBinders(bool onLinkedRecord, int set = 0) {
    const std::int64_t apartment = 50 + 10 * set;
    const std::string prefix = "s" + std::to_string(set) + "-";
    const std::pair<std::int64_t, std::int64_t> pairs[] = {{1, apartment}, {1, apartment + 1}, {2, apartment}};
    for (int i = 0; i < 230; ++i) {
      const auto [trade, property] = pairs[i % 3];
      Json record = fileRecord(prefix + std::to_string(i), trade, property, 1'700'000'000'000 + i % 7,
                               i % 4 ? (i % 13) * 1.5 : -1, i % 6 ? (i % 8) * 1'000 : -1);
      record["code"]["auto"] = 500 - i % 11;
      record["dates"]["create"] = 1'700'000'000'000 + i % 17;
      if (i % 5) record["meter"]["home"] = (i % 9) / 2.0;
      if (i % 3) record["info"]["room"] = i % 4;
      if (i % 7) record["price"]["price_2"] = (i % 10) * 250;
      if (property == apartment + 1) record["info"]["floor_one"] = 1 + i % 5;
      records[record["_id"].get<std::string>()] = record;
      localdb::FileDbApi(app->folvanDatabase()).saveFile(record);
    }
    const Json floor = Json::array({{{"key", "info.floor_one"}, {"value", {{"value_1", "2"}, {"value_2", "9"}}}}});
    std::vector<FolvanModel> binders{binder(prefix + "apartments", 1, apartment),
                                     binder(prefix + "villas", 1, apartment + 1, onLinkedRecord ? floor : Json::array()),
                                     binder(prefix + "rents", 2, apartment)};
    // The path the case stands for is the one taken.
    std::vector<localdb::FilterModel> own;
    for (const auto& stored : binders[1].folvan.filters) own.push_back(localdb::FilterModel::fromFolvanFilter(stored));
    const auto oneQuery = app->folvanDatabase().getDao<localdb::FileDao>().getFilesOfAny(
        {{own, apartment + 1, 1}}, std::nullopt, std::nullopt, std::nullopt, 0, 1);
    EXPECT_EQ(oneQuery.has_value(), !onLinkedRecord);
    return binders;
  }

  // Every page by number, joined.
  std::vector<std::string> everyFile(const std::vector<FolvanModel>& binders, const FolvanOrder& order) const {
    std::vector<std::string> all;
    for (std::int64_t page = 1;; ++page) {
      const auto ids = idsOf(files().getFilesForFolvans(binders, {}, page, std::nullopt, order.first, order.second));
      if (ids.empty()) return all;
      all.insert(all.end(), ids.begin(), ids.end());
    }
  }

  std::map<std::string, Json> records;
};

}  // namespace

// Every order a list offers (none, an order field without a direction, and one the store cannot
// order by, among them): the page after the place of a page's last file is the next page by
// number while nothing changes.
TEST_F(FolvanFilesAfterTest, ThePageAfterAFilesPlaceIsTheNextPageInEveryOrderOnBothPaths) {
  std::vector<FolvanOrder> orders{{std::nullopt, std::nullopt}, {"meter.area", std::nullopt}, {"unknown.field", "asc"}};
  for (const char* field :
       {"_id", "date.register", "code.auto", "meter.home", "meter.area", "info.room", "price.price_2", "price.price_1"})
    for (const char* direction : {"desc", "asc"}) orders.emplace_back(field, direction);

  for (const FolvanReadPath& path : kFolvanReadPaths) {
    SCOPED_TRACE(path.name);
    const auto binders = storeBinders(path.onLinkedRecord);
    for (const FolvanOrder& order : orders) {
      // Named, not bound: the page reader below captures them.
      const std::optional<std::string>& field = order.first;
      const std::optional<std::string>& direction = order.second;
      SCOPED_TRACE(field.value_or("(none)") + ", " + direction.value_or("(none)"));
      const auto pageOf = [&](std::int64_t page) {
        return files().getFilesForFolvans(binders, {}, page, std::nullopt, field, direction);
      };
      auto page = pageOf(1);
      ASSERT_TRUE(page.hasMore);
      for (std::int64_t next = 2; !page.files.empty(); ++next) {
        const auto after = files().getFilesForFolvansAfter(
            binders, {}, FileRepository::folvansCursorOf(page.files.back(), field, direction), std::nullopt, field,
            direction);
        const auto byNumber = pageOf(next);
        EXPECT_EQ(idsOf(after), idsOf(byNumber)) << "page " << next;
        EXPECT_EQ(after.hasMore, byNumber.hasMore) << "page " << next;
        page = byNumber;
      }
    }
  }
}

// A file leaves the first page (its trade changed or deleted elsewhere) or joins it after the
// page was read: the pages after its last file hold the rest of the list as it stands now, with
// no file passed over and none shown again.
TEST_F(FolvanFilesAfterTest, AFileLeavingOrJoiningTheFirstPageNeitherSkipsNorRepeatsAFileAfterIt) {
  struct Change {
    const char* name;
    std::function<void(int set, const std::vector<std::string>& shown)> apply;
  };
  const Change changes[] = {
      {"trade changed",
       [this](int, const std::vector<std::string>& shown) {
         Json record = records.at(shown[3]);
         record["trade_ref"] = 9;
         localdb::FileDbApi(app->folvanDatabase()).saveFile(record);
       }},
      {"deleted",
       [this](int, const std::vector<std::string>& shown) {
         localdb::FileDbApi(app->folvanDatabase()).removeFile(shown[3]);
       }},
      // Newest edit and no price: on the first page in both orders below.
      {"joined", [this](int set, const std::vector<std::string>&) {
         storeFile("joined-" + std::to_string(set), 1, 50 + 10 * set, 1'800'000'000'000);
       }}};
  const FolvanOrder orders[] = {{std::nullopt, std::nullopt}, {"price.price_1", "asc"}};

  int set = 0;
  for (const FolvanReadPath& path : kFolvanReadPaths) {
    for (const Change& change : changes) {
      for (const auto& [field, direction] : orders) {
        SCOPED_TRACE(std::string(path.name) + ", " + change.name + ", " + field.value_or("(none)"));
        const auto binders = storeBinders(path.onLinkedRecord, ++set);
        const auto first = files().getFilesForFolvans(binders, {}, 1, std::nullopt, field, direction);
        ASSERT_EQ(first.files.size(), 100u);
        const std::vector<std::string> shown = idsOf(first);
        change.apply(set, shown);

        std::vector<std::string> rest;
        auto place = FileRepository::folvansCursorOf(first.files.back(), field, direction);
        for (bool more = true; more;) {
          const auto page = files().getFilesForFolvansAfter(binders, {}, place, std::nullopt, field, direction);
          ASSERT_FALSE(page.files.empty() && page.hasMore);
          for (const auto& id : idsOf(page)) rest.push_back(id);
          if (!page.files.empty()) place = FileRepository::folvansCursorOf(page.files.back(), field, direction);
          more = page.hasMore;
        }
        const auto now = everyFile(binders, {field, direction});
        const auto lastShown = std::find(now.begin(), now.end(), shown.back());
        ASSERT_NE(lastShown, now.end());
        EXPECT_EQ(rest, std::vector<std::string>(lastShown + 1, now.end()));
        for (const auto& id : rest) EXPECT_EQ(std::count(shown.begin(), shown.end(), id), 0) << id << " shown again";
      }
    }
  }
}
