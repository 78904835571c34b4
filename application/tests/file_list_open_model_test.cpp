// The file list's argument: its JSON form (key order, required keys, defaults), the kind of page
// it makes, what each standard opener writes, and the default match filters of a file.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/common/util/match_filter_util.h"
#include "app/file/list/model/file_list_open_model.h"
#include "local_database/dao/user_dao.h"
#include "local_database/entities/district.h"
#include "local_database/entities/file.h"
#include "local_database/entities/folvan.h"
#include "local_database/entities/hashtag.h"
#include "local_database/folvan_database.h"
#include "local_database/models/file_model.h"
#include "local_database/models/user_model.h"
#include "repository/folvan_model.h"
#include "testsupport/temp_dir.h"

namespace {

using app::FileListOpenModel;
using app::FileListPageType;
using app::MatchFilterUtil;
using Json = nlohmann::ordered_json;

// The fixed present time of these tests; the expected date ranges below are computed from it.
constexpr std::int64_t kNow = 1'765'000'000'000;
std::int64_t pinnedClock() { return kNow; }

// key=value_1 or key=value_1..value_2, for comparing filter lists at a glance.
std::vector<std::string> written(const std::vector<localdb::FilterModel>& filters) {
  std::vector<std::string> out;
  for (const auto& f : filters) {
    // A missing first value prints as nothing after the "=", and the ".." part appears only when
    // there is a second value.
    std::string s = f.key() + "=" + f.value().value1().value_or("");
    if (f.value().value2()) s += ".." + *f.value().value2();
    // Besides printing, the helper requires each filter to be enabled, untitled and not marked as
    // default, so it suits only lists from the openers and the match defaults.
    EXPECT_TRUE(f.enabled()) << s;
    EXPECT_FALSE(f.title()) << s;
    EXPECT_FALSE(f.isDefault()) << s;
    out.push_back(s);
  }
  return out;
}

// Relies on ordered_json, which keeps keys in the order they were written. The plain json type
// sorts them, and the order checks would then mean nothing.
std::vector<std::string> keysOf(const Json& json) {
  std::vector<std::string> keys;
  for (const auto& item : json.items()) keys.push_back(item.key());
  return keys;
}

// Gives each test an empty database in a temporary directory and a fixed clock. The clock is set
// on the model class itself, not on an object, so it has to be reset after every test or it would
// leak into others of the process.
class FileListOpenModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    database.init();
    FileListOpenModel::setClock(pinnedClock);
  }
  void TearDown() override { FileListOpenModel::setClock(nullptr); }

  // Saves the user, because the model needs its id: a member's parent is set from the id of a
  // manager saved earlier. A parent of 0 means none and leaves the relation unset.
  localdb::UserModel userModel(localdb::UserType type, std::int64_t parent) {
    localdb::User user;
    user.fullName = "کاربر";
    user.userType = type;
    if (parent) user.parent.setTargetId(parent);
    database.getDao<localdb::UserDao>().save(user);
    return localdb::UserModel(user, database.getDao<localdb::UserDao>());
  }

  // Declared before the database on purpose: members are destroyed in reverse order, so the
  // database closes before its directory is removed.
  testsupport::TempDir dir;
  localdb::FolvanDatabase database{dir.path()};
};

}  // namespace

TEST_F(FileListOpenModelTest, WritesTheNineKeysInOrderThenOnlyTheSetOnesAndReadsThemBack) {
  const FileListOpenModel bare;
  // Optional members that are not set are left out, not written as null, so a default argument has
  // exactly the nine fixed keys.
  const Json json = bare.toJson();
  EXPECT_EQ(keysOf(json), (std::vector<std::string>{"filters", "channel_page", "page_title", "remove_when_delete",
                                                     "is_search", "is_filtered", "lottie_animation",
                                                     "can_set_archive_date", "requires_access_check"}));
  EXPECT_EQ(FileListOpenModel::fromJson(json), bare);

  // Sets every optional member, so all eight optional keys appear after the fixed nine. The flags
  // need not make sense together, since only the JSON form is compared here.
  FileListOpenModel full;
  full.tradeType = 2;
  full.propertyType = 51;
  full.filters = {localdb::FilterModel("meter.area", localdb::FilterValueModel("80", "200"), "متراژ", true)};
  full.channelPage = true;
  full.folvanId = 7;
  full.folvanColor = 3;
  full.actionBarColor = 4;
  full.matchFileId = 9;
  full.pageTitle = "عنوان";
  full.removeWhenDelete = true;
  full.orderField = "price.price_1";
  full.orderType = "asc";
  full.isSearch = true;
  full.canSetArchiveDate = true;
  full.emptyAnimation = "/a/b.webp";
  full.requiresAccessCheck = false;
  const Json fullJson = full.toJson();
  EXPECT_EQ(keysOf(fullJson), (std::vector<std::string>{"filters", "channel_page", "page_title", "remove_when_delete",
                                                         "is_search", "is_filtered", "lottie_animation",
                                                         "can_set_archive_date", "requires_access_check", "trade_type",
                                                         "property_type", "folvan_id", "folvan_color",
                                                         "action_bar_color", "match_file_id", "order_field",
                                                         "order_type"}));
  // Goes through text as well, so that quoting and the Persian strings are covered and not just
  // the JSON object.
  const auto back = FileListOpenModel::fromJsonText(full.toJsonText());
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, full);
  EXPECT_EQ(back->filters.front().title(), std::optional<std::string>("متراژ"));
}

TEST_F(FileListOpenModelTest, DecodesOnlyAWholeArgument) {
  const Json good = FileListOpenModel().toJson();
  {
    // Of the nine fixed keys this one may be missing. Missing and null both read as true, so only
    // an explicit false turns the access check off.
    Json absent = good;
    absent.erase("requires_access_check");
    ASSERT_TRUE(FileListOpenModel::fromJson(absent));
    EXPECT_TRUE(FileListOpenModel::fromJson(absent)->requiresAccessCheck);
    absent["requires_access_check"] = nullptr;
    EXPECT_TRUE(FileListOpenModel::fromJson(absent)->requiresAccessCheck);
    absent["requires_access_check"] = false;
    EXPECT_FALSE(FileListOpenModel::fromJson(absent)->requiresAccessCheck);
    // For an optional key, null reads the same as absent: the member stays empty and the rest is
    // still decoded.
    absent["trade_type"] = nullptr;
    absent["order_field"] = nullptr;
    ASSERT_TRUE(FileListOpenModel::fromJson(absent));
    EXPECT_FALSE(FileListOpenModel::fromJson(absent)->tradeType);
    EXPECT_FALSE(FileListOpenModel::fromJson(absent)->orderField);
  }
  struct Case {
    const char* key;
    Json value;  // null: the key removed
  };
  // Two kinds of defects: a required key removed, and a key with a value of the wrong type.
  // Optional keys are strict about type too: "1" is no number, 2.5 no whole one, and
  // requires_access_check may be missing but not be a text.
  const std::vector<Case> broken = {
      {"filters", nullptr},          {"filters", Json::object()},   {"channel_page", nullptr},
      {"channel_page", "false"},     {"page_title", nullptr},       {"page_title", 3},
      {"remove_when_delete", 0},     {"is_search", nullptr},        {"is_filtered", "true"},
      {"lottie_animation", nullptr}, {"can_set_archive_date", nullptr}, {"requires_access_check", "yes"},
      {"trade_type", "1"},           {"folvan_id", 2.5},            {"order_type", 1},
      {"filters", Json::array({Json{{"key", "a"}}})},  // a filter without its value
  };
  for (const Case& c : broken) {
    // A fresh copy each time, so every argument has a single defect and its rejection can only
    // come from that.
    Json json = good;
    if (c.value.is_null()) json.erase(c.key);
    else json[c.key] = c.value;
    EXPECT_FALSE(FileListOpenModel::fromJson(json)) << json.dump();
  }
  // No text, valid JSON that is not an object, and JSON cut off in the middle all give an empty
  // result instead of an exception.
  EXPECT_FALSE(FileListOpenModel::fromJsonText(QString()));
  EXPECT_FALSE(FileListOpenModel::fromJsonText(QStringLiteral("[1]")));
  EXPECT_FALSE(FileListOpenModel::fromJsonText(QStringLiteral("{\"filters\": [")));
}

TEST_F(FileListOpenModelTest, ThePageKindFollowsTheFirstFlagThatHolds) {
  struct Case {
    bool filtered, search, binder, channel;
    FileListPageType kind;
  };
  // Each row drops the flag that won in the row before and keeps the lower ones set, which proves
  // the order and not only the single flags. With none set the page is a match page.
  const std::vector<Case> cases = {
      {true, true, true, true, FileListPageType::filtered}, {false, true, true, true, FileListPageType::search},
      {false, false, true, true, FileListPageType::folvan}, {false, false, false, true, FileListPageType::channel},
      {false, false, false, false, FileListPageType::match},
  };
  for (const Case& c : cases) {
    FileListOpenModel model;
    model.isFiltered = c.filtered;
    model.isSearch = c.search;
    // There is no flag for a binder page; having a binder id is what marks it.
    if (c.binder) model.folvanId = 1;
    model.channelPage = c.channel;
    EXPECT_EQ(model.pageType(), c.kind) << app::name(c.kind).toStdString();
  }
}

TEST_F(FileListOpenModelTest, TheStandardOpenersWriteWhatTheirPageNeeds) {
  localdb::Folvan stored;
  stored.id = 12;
  stored.name = "آپارتمان شمال";
  stored.tradeType = 1;
  stored.propertyType = 50;
  stored.color = 4;
  localdb::FolvanFilter area;
  area.key = "meter.area";
  area.value1 = "100";
  area.value2 = "300";
  // A filter without a key is carried over with an empty key and not dropped, hence "=x" in the
  // expected list.
  localdb::FolvanFilter keyless;
  keyless.value1 = "x";
  stored.filters.add(std::make_shared<localdb::FolvanFilter>(area));
  stored.filters.add(std::make_shared<localdb::FolvanFilter>(keyless));
  const repository::FolvanModel binder(stored, database);
  const FileListOpenModel fromBinder = FileListOpenModel::fromFolvan(binder);
  EXPECT_EQ(written(fromBinder.filters), (std::vector<std::string>{"meter.area=100..300", "=x"}));
  EXPECT_EQ(fromBinder.pageTitle, "آپارتمان شمال");
  EXPECT_EQ(fromBinder.folvanId, 12);
  EXPECT_EQ(fromBinder.folvanColor, 4);
  // The binder's one colour fills both the folvan colour and the action bar colour.
  EXPECT_EQ(fromBinder.actionBarColor, 4);
  EXPECT_EQ(fromBinder.tradeType, 1);
  EXPECT_EQ(fromBinder.propertyType, 50);
  EXPECT_FALSE(fromBinder.isFiltered);
  EXPECT_TRUE(fromBinder.requiresAccessCheck);
  EXPECT_FALSE(fromBinder.toJson().contains("order_field"));
  EXPECT_FALSE(fromBinder.toJson().contains("order_type"));
  // Without an order in the binder the two keys were absent from the JSON; with one they are
  // passed on unchanged.
  stored.orderField = "meter.area";
  stored.orderType = "desc";
  const FileListOpenModel sorted = FileListOpenModel::fromFolvan(repository::FolvanModel(stored, database));
  EXPECT_EQ(sorted.toJson().at("order_field"), "meter.area");
  EXPECT_EQ(sorted.toJson().at("order_type"), "desc");

  localdb::District district;
  district.id = 5;
  district.title = "ونک";
  localdb::Hashtag hashtag;
  hashtag.id = 6;
  hashtag.title = "فوری";
  localdb::User agent;
  agent.id = 8;
  agent.fullName = "رضا";
  agent.userType = localdb::UserType::agent;
  localdb::User owner;
  owner.id = 1;
  owner.userType = localdb::UserType::user;
  // The upper end of the old files' date range: 1765000000000 - 2629743000 = 1762370257000, so the
  // filter reads "date=0..1762370257000".
  const std::string month = std::to_string(kNow - 2'629'743'000);

  struct Case {
    const char* name;
    FileListOpenModel model;
    std::vector<std::string> filters;
    std::string title;
  };
  // The trade range tells the groups apart: 1..8 for old files and current reports, 9..16 for
  // archived reports, 1..16 where both count. In a report an agent is narrowed to its own id, an
  // agency account gets no agent filter at all, and nobody falls back to agent_id=0. The rent
  // range works out to 1730813341000..1736072827000.
  const std::vector<Case> cases = {
      {"district", FileListOpenModel::fromDistrict(district),
       {"district_id=5", "trade_ref=1..16", "ignore_delete=true"}, "فایل های محله ونک"},
      {"hashtag", FileListOpenModel::fromHashtag(hashtag),
       {"hashtag_id=6", "trade_ref=1..16", "ignore_delete=true"}, "فایل های برچسب فوری"},
      {"old files, manager", FileListOpenModel::forOldFiles(userModel(localdb::UserType::user, 0)),
       {"trade_ref=1..8", "agent_id=0", "date=0.." + month}, "فایل های قدیمی"},
      {"old files, nobody", FileListOpenModel::forOldFiles(std::nullopt),
       {"trade_ref=1..8", "agent_id=0", "date=0.." + month}, "فایل های قدیمی"},
      {"manual code", FileListOpenModel::forManualCode("A12"),
       {"code.manual=A12", "trade_ref=1..16", "ignore_delete=true"}, "فایل های شناسه A12"},
      {"pinned", FileListOpenModel::forPin(), {"status.pin=true"}, "فایل های سنجاق شده"},
      {"my files", FileListOpenModel::forAgentFiles("-1"), {"agent_ref=-1"}, "فایل های من"},
      {"rent due", FileListOpenModel::forRentDue(),
       {"date=" + std::to_string(kNow - 34'186'659'000) + ".." + std::to_string(kNow - 28'927'173'000)},
       "سررسید اجاره"},
      {"agent", FileListOpenModel::fromAgent(agent), {"agent_id=8", "trade_ref=1..16", "ignore_delete=true"},
       "فایل های رضا"},
      {"report, archived, agent", FileListOpenModel::forReport(agent, 100, 200, true),
       {"trade_ref=9..16", "agent_id=8", "date=100..200"}, ""},
      {"report, agency account", FileListOpenModel::forReport(owner, 100, 200, false),
       {"trade_ref=1..8", "date=100..200"}, ""},
      {"report, nobody", FileListOpenModel::forReport(std::nullopt, 100, 200, false),
       {"trade_ref=1..8", "agent_id=0", "date=100..200"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(written(c.model.filters), c.filters);
    // The report rows leave the title empty, which here means it is not compared, not that it must
    // be empty.
    if (!c.title.empty()) {
      EXPECT_EQ(c.model.pageTitle, c.title);
    }
    EXPECT_TRUE(c.model.isFiltered);
    EXPECT_TRUE(c.model.requiresAccessCheck);
    EXPECT_FALSE(c.model.folvanId);
    EXPECT_EQ(c.model.emptyAnimation, FileListOpenModel::placeholder("folvan_empty.webp"));
    // Every opener's JSON reads back as the page it means.
    const auto back = FileListOpenModel::fromJsonText(c.model.toJsonText());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, c.model);
    EXPECT_EQ(back->pageType(), FileListPageType::filtered);
  }
  EXPECT_EQ(FileListOpenModel::fromJsonText(fromBinder.toJsonText())->pageType(), FileListPageType::folvan);
  // These checks pick rows by position: 7 is rent due, 2 the manager's old files, 9 the archived
  // report, 0 the district. A row inserted above them shifts the numbers.
  EXPECT_EQ(cases[7].model.tradeType, 10);
  EXPECT_TRUE(cases[7].model.canSetArchiveDate);
  EXPECT_TRUE(cases[2].model.removeWhenDelete);
  EXPECT_TRUE(cases[9].model.removeWhenDelete);
  EXPECT_FALSE(cases[0].model.removeWhenDelete);

  // An agent's old files are its own.
  const localdb::UserModel manager = userModel(localdb::UserType::user, 0);
  // The manager must be saved first, since its new id becomes the member's parent. The filter at
  // position 1 is agent_id, which is 0 for the manager but the member's own id here.
  const localdb::UserModel member = userModel(localdb::UserType::agent, manager.user.id);
  EXPECT_EQ(written(FileListOpenModel::forOldFiles(member).filters)[1], "agent_id=" + std::to_string(member.user.id));
}

TEST_F(FileListOpenModelTest, DefaultMatchFiltersBandThePricesAndNameTheDistricts) {
  // Builds a file in memory only; the filters are derived from its fields alone. Passing no list
  // of districts and passing an empty one are different inputs.
  const auto file = [](std::optional<std::int64_t> p1, std::optional<std::int64_t> p2, std::optional<std::int64_t> total,
                       std::optional<std::vector<std::string>> districts) {
    auto f = std::make_shared<localdb::File>();
    f->price1 = p1;
    f->price2 = p2;
    f->totalPrice = total;
    f->districts = std::move(districts);
    return localdb::FileModel(f);
  };
  struct Case {
    const char* name;
    localdb::FileModel file;
    std::int64_t searched;
    std::vector<std::string> filters;
  };
  // Prices become a band of ten percent either way: 1000 gives 900..1100 and 300 gives 270..330.
  // The ends are rounded to whole numbers, so 15 gives 13.5..16.5 and then 14..17. A missing
  // price_2 or total is written as 0..0, whereas the file without price_1 gets no filter for it.
  // Searched types 1 and 5 use price_2 alone. District ids are joined into one value, each behind
  // "#,#,#,#", and an empty list adds no filter.
  const std::vector<Case> cases = {
      {"rent request searched as rent", file(1000, 50, std::nullopt, std::nullopt), 2,
       {"price.price_1=900..1100", "price.price_2=45..55", "price.total_price=0..0"}},
      {"rent without a deposit", file(std::nullopt, 50, 300, std::nullopt), 6,
       {"price.price_2=45..55", "price.total_price=270..330"}},
      {"sale", file(1000, 50, 7, std::nullopt), 5, {"price.price_2=45..55"}},
      {"sale without a price", file(std::nullopt, std::nullopt, std::nullopt, std::vector<std::string>{}), 1,
       {"price.price_2=0..0"}},
      {"districts", file(1000, 15, std::nullopt, std::vector<std::string>{"d1", "d2"}), 5,
       {"price.price_2=14..17", "district_array=#,#,#,#d1#,#,#,#d2"}},
  };
  for (const Case& c : cases) EXPECT_EQ(written(MatchFilterUtil::buildDefaultFilters(c.file, c.searched)), c.filters) << c.name;

  // Types 1 to 4 pair with the type four higher, and the listed ones from 5 to 8 with the type
  // four lower. Types above 8 act like the type eight below: 14 counts as 6 and gives 2, 9 counts
  // as 1 and gives 5.
  const std::vector<std::pair<std::int64_t, std::int64_t>> trades = {{1, 5}, {2, 6}, {3, 7}, {4, 8}, {5, 1},
                                                                     {6, 2}, {8, 4}, {9, 5}, {10, 6}, {14, 2}};
  for (const auto& [trade, counterpart] : trades) EXPECT_EQ(MatchFilterUtil::counterpartTradeType(trade), counterpart) << trade;
}
