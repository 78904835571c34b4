/*
 * Builds Persian titles for filters and binders through FolvanFilterDao and compares them with
 * exact strings, spaces included. The fixture fills a temporary database with the records that
 * filters refer to by id, and each test passes hand-built filters or binders to the DAO. The cases
 * keep three results apart: a text, an empty text, and null for a reference whose record is
 * missing.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "dao_test_support.h"
#include "local_database/dao/city_dao.h"
#include "local_database/dao/district_dao.h"
#include "local_database/dao/folvan_filter_dao.h"
#include "local_database/dao/form_dao.h"
#include "local_database/dao/hashtag_dao.h"
#include "local_database/entities/folvan.h"

namespace {

using localdb::Folvan;
using localdb::FolvanFilter;
using localdb::FolvanFilterDao;
using Json = nlohmann::ordered_json;

// Noon UTC, so the same calendar day in any time zone: 1402/01/01 and 1402/07/05.
const std::string kNowruz1402 = "1679400000000";
// Filter values are text, so the dates are milliseconds since the Unix epoch in string form:
// 1695816000000 is 2023-09-27 12:00 UTC.
const std::string kMehr5th1402 = "1695816000000";

// A bound that is not given stays nullopt, which differs from an empty string. A date with a null
// first value has the title "", while one with an empty first value still gets its label.
FolvanFilter filter(std::string key, std::optional<std::string> v1, std::optional<std::string> v2 = std::nullopt) {
  FolvanFilter f;
  f.key = std::move(key);
  f.value1 = std::move(v1);
  f.value2 = std::move(v2);
  return f;
}

class TitlesTest : public ::testing::Test {
 protected:
  // The agent is built from the account, so signIn has to come first.
  void SetUp() override {
    account = store.signIn();
    store.db().getDao<localdb::FormDao>().initFormDb(daotest::formFixture("form_structure.json"));
    store.db().getDao<localdb::HashtagDao>().saveHashtag(Json{{"_id", "h1"}, {"title", "فوری"}});
    store.db().getDao<localdb::HashtagDao>().saveHashtag(Json{{"_id", "h2"}, {"title", nullptr}});
    auto& districts = store.db().getDao<localdb::DistrictDao>();
    districts.saveDistrict(Json{{"_id", "d1"}, {"title", "ونک"}});
    districts.saveDistrict(Json{{"_id", "d2"}, {"title", "پونک"}});
    store.db().getDao<localdb::CityDao>().initCities(Json::parse(
        R"({"data": [{"_id": "p1", "name": "تهران"}, {"_id": "c1", "name": "شمیران", "province_ref": "p1"}]})"));
    localdb::User agent = dbtest::agent("ag1", account);
    agent.fullName = "مریم";
    store.users().save(agent);
  }
  // A new DAO for each call, so whatever one call leaves behind for the next has to be in the
  // store.
  FolvanFilterDao titles() { return FolvanFilterDao(store.db(), store.users()); }

  daotest::Store store;
  localdb::User account;
};

TEST_F(TitlesTest, FilterTitles) {
  // Separates the ids of a district list. The list below splits into d1, zz, d2 and an empty tail;
  // the two known districts are joined by one space.
  const std::string S = "#,#,#,#";
  struct Case {
    FolvanFilter filter;
    int64_t trade;
    std::string title;
  };
  // The trade type picks the label of a price: the same two bounds are named differently for 1 and
  // for 10. When both bounds share a unit it is written once, so 1500000000 and 3000000000 give
  // 1.5 to 3 and a single "میلیارد".
  const std::vector<Case> cases = {
      {filter("hashtag_ref", std::nullopt), 1, ""},
      {filter("date", std::nullopt, kMehr5th1402), 1, ""},
      {filter("hashtag_ref", "h1"), 1, "فوری"},
      {filter("hashtag_ref", "h2"), 1, ""},  // stored without title
      {filter("district_ref", "d2"), 1, "پونک"},
      {filter("city_ref", "c1"), 1, "شمیران"},
      {filter("agent_ref", "ag1"), 1, "مریم"},
      {filter("date", kNowruz1402, kMehr5th1402), 1, "تاریخ بین 1402/01/01 و 1402/07/05"},
      {filter("date.register", "", kMehr5th1402), 1, "تاریخ تا 1402/07/05"},
      {filter("date.register", kNowruz1402, "x"), 1, "تاریخ از 1402/01/01"},
      {filter("date", "", "x"), 1, "تاریخ"},
      {filter("date", "1679400000000.5"), 1, "تاریخ از "},  // numeric but no integer: empty date
      {filter("district_array", "d1" + S + "zz" + S + "d2" + S), 1, "ونک پونک"},
      {filter("condition", "701"), 1, "نوساز"},
      {filter("label", "3"), 1, ""},
      {filter("unseen", "true"), 1, "true"},
      {filter("condition", "12345"), 1, ""},  // five characters: never a toggle key
      {filter("price.price_1", "1500000000", "3000000000"), 1, "قیمت کل 1.5 تا 3 میلیارد"},
      {filter("price.price_1", "1500000000", "3000000000"), 10, "مبلغ رهن 1.5 تا 3 میلیارد"},
      {filter("price.price_1", "1500000"), 1, "قیمت کل از 1.5 میلیون"},
      {filter("price.price_1", "1500000", ""), 1, "قیمت کل از 1.5 میلیون"},
      {filter("price.price_1", "1500000.4"), 1, "قیمت کل از 1.5 میلیون"},
      {filter("meter.area", "100", "250.5"), 1, "متراژ 100 تا 250.5"},
      {filter("meter.area", "80"), 5, "حداقل متراژ از 80"},
      {filter("info.age", "3"), 1, "سن بنا 3"},  // not a range input: no "از"
      {filter("meter.nothing", "80"), 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter.key.value_or("") + " " + c.filter.value1.value_or("null"));
    // These titles must not depend on the flag: each single reference here has its record, and a
    // missing one occurs just inside a district list.
    for (bool nullIfMissing : {false, true}) {
      EXPECT_EQ(titles().getTitle(c.filter, c.trade, nullIfMissing), c.title);
    }
  }
}

TEST_F(TitlesTest, MissingReferencesAreEmptyOrNull) {
  for (const char* key : {"hashtag_ref", "district_ref", "city_ref", "agent_ref"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(titles().getTitle(filter(key, "missing"), 1, false), "");
    EXPECT_EQ(titles().getTitle(filter(key, "missing"), 1, true), std::nullopt);
  }
  // A missing id in a district list is skipped whatever the flag says.
  EXPECT_EQ(titles().getTitle(filter("district_array", "zz#,#,#,#"), 1, true), "");
}

TEST_F(TitlesTest, BinderTitles) {
  Folvan named;
  named.name = "خریداران ونک";
  named.tradeType = 1;
  named.filters.add(filter("condition", "701"));
  // A given name wins: the trade type and the filter do not show up in the title.
  EXPECT_EQ(titles().getChronologicalTitle(named), "خریداران ونک");

  Folvan unnamed;
  unnamed.tradeType = 9;
  unnamed.propertyType = 50;
  unnamed.filters.add(filter("condition", "701"));
  unnamed.filters.add(filter("agent_ref", "gone"));
  unnamed.filters.add(filter("price.price_1", "1500000"));
  // The agent "gone" has no record and gives an empty part, which is still joined; hence the two
  // spaces after "نوساز".
  EXPECT_EQ(titles().getChronologicalTitle(unnamed), "بایگانی فروش آپارتمان نوساز  قیمت کل از 1.5 میلیون");
  EXPECT_EQ(titles().getChronologicalTitle(Folvan{}), " ");  // empty parts keep their places

  // The filter title: null and broken only when asked to treat a missing record so.
  EXPECT_EQ(titles().getFilterTitle(unnamed, false), "نوساز  قیمت کل از 1.5 میلیون");
  // getFilterTitle writes to the binder it is given, so this check has to stand before the call
  // with true.
  EXPECT_FALSE(unnamed.broken);
  EXPECT_EQ(titles().getFilterTitle(unnamed, true), std::nullopt);
  EXPECT_TRUE(unnamed.broken);
  Folvan empty;
  // Having no filters is not the same as a missing record: the title is empty, not null.
  EXPECT_EQ(titles().getFilterTitle(empty, true), "");
}

}  // namespace
