/*
 * Checks how a binder's json record becomes a stored Folvan. saveFolvan matches the record's "_id"
 * against the store, inserts or updates the binder with its filters and, given a shelf's server
 * id, places it there; initialSave only builds the object and leaves storing to the caller. Tests
 * mostly start from record(), change single keys and read the outcome back through raw(), so that
 * the store is judged and not just the returned object. A record that cannot be read must throw
 * and leave the store as it was.
 */
#include "dao_folvan_fixture.h"

#include "local_database/util/get_members.h"

namespace bindertest {
namespace {

using localdb::FolvanFilter;
using localdb::JsonTypeError;

// "name" is present but null, while "access" and "filter" are left out; saveFolvan accepts both
// forms. Later checks compare with the colour 3 set here.
Json record(const std::string& id) {
  return Json{{"_id", id}, {"name", nullptr}, {"trade_ref", 1}, {"property_ref", 50}, {"color", 3}};
}

using FolvanSave = BinderStore;

TEST_F(FolvanSave, NewRecordMapsEveryKeyAndBelongsToTheAccount) {
  User agent = addAgent("a1");
  signInAs(agent);  // binders belong to the account, not to the agent who saves them
  Json json = record("f1");
  json["name"] = "شمال شهر";
  json["access"] = {"a1", "a2"};
  // Values arrive as numbers or text and are stored as text: 1500000 becomes "1500000" and 2.5
  // becomes "2.5". A filter with only value_1, or with no value at all, is accepted and the rest
  // stays absent.
  json["filter"] = Json::array({
      {{"key", "price1"}, {"value", {{"value_1", 1500000}, {"value_2", 2.5}}}},
      {{"key", "district_ref"}, {"value", {{"value_1", "d9"}}}},
      {{"key", "unseen"}},
  });

  Folvan saved = folvans().saveFolvan(json);

  auto stored = raw().findById<Folvan>(saved.id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->serverId, "f1");
  EXPECT_EQ(stored->name, "شمال شهر");
  EXPECT_EQ(stored->tradeType, 1);
  EXPECT_EQ(stored->propertyType, 50);
  EXPECT_EQ(stored->color, 3);
  EXPECT_EQ(stored->user.targetId(), manager.id);
  EXPECT_EQ(stored->access, (std::vector<std::string>{"a1", "a2"}));
  // The json carries no sort, so a new binder starts with this default.
  EXPECT_EQ(stored->orderField, "_id");
  EXPECT_EQ(stored->orderType, "desc");
  ASSERT_EQ(stored->filters.size(), 3u);
  std::vector<std::tuple<std::optional<std::string>, std::optional<std::string>, std::optional<std::string>>> got;
  for (const auto& f : stored->filters) got.emplace_back(f.key, f.value1, f.value2);
  // The test does not rely on the order in which the relation yields its filters. Sorting goes by
  // key first, so the expected list must run district_ref, price1, unseen.
  std::sort(got.begin(), got.end());
  using T = decltype(got)::value_type;
  EXPECT_EQ(got, (decltype(got){T{"district_ref", "d9", std::nullopt}, T{"price1", "1500000", "2.5"},
                                T{"unseen", std::nullopt, std::nullopt}}));
}

TEST_F(FolvanSave, ExistingServerIdKeepsItsIdSortAndCountAndReplacesFiltersAndAccess) {
  Json first = record("f1");
  first["access"] = {"a1"};
  first["filter"] = Json::array({{{"key", "room"}, {"value", {{"value_1", "2"}}}},
                                 {{"key", "floor"}, {"value", {{"value_1", "3"}}}}});
  Folvan before = folvans().saveFolvan(first);
  // Neither the sort nor the count is in the json. An update that built a fresh binder under the
  // old id would fall back to "_id", "desc" and lose the 12.
  folvans().changeFolvanSort("price1", "asc", before.id);
  // Read again rather than reusing before, which still holds the old sort; saving that copy would
  // undo changeFolvanSort.
  auto counted = *raw().findById<Folvan>(before.id);
  counted.count = 12;
  raw().save(counted);

  Json second = record("f1");
  second["color"] = 9;
  second["filter"] = Json::array({{{"key", "area"}, {"value", {{"value_1", "100"}}}}});
  Folvan after = folvans().saveFolvan(second);

  EXPECT_EQ(after.id, before.id);
  EXPECT_EQ(count<Folvan>(), 1u);
  auto stored = *raw().findById<Folvan>(before.id);
  EXPECT_EQ(stored.color, 9);
  EXPECT_EQ(stored.count, 12);
  EXPECT_EQ(stored.orderField, "price1");
  EXPECT_EQ(stored.orderType, "asc");
  EXPECT_EQ(stored.access, std::vector<std::string>{});  // the key is absent: empty, not kept
  ASSERT_EQ(stored.filters.size(), 1u);
  EXPECT_EQ(stored.filters[0].key, "area");
  // The replaced filters are gone from the store, not left behind unattached.
  EXPECT_EQ(count<FolvanFilter>(), 1u);
}

// Placing a saved binder on a shelf, from the shelf's records before the save.
struct PlacementCase {
  const char* name;
  // Placed as given, so gaps and negative positions can be set up.
  std::vector<std::pair<std::string, int64_t>> before;  // binder server id, position
  std::vector<std::string> after;                        // records(), shelf order
};

class FolvanPlacement : public BinderStore, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(FolvanPlacement, SavedBinderIsAppendedAfterTheHighestPositionOnce) {
  const auto& c = GetParam();
  Shelves s = shelf("s1");
  for (const auto& [id, position] : c.before) {
    auto existing = folvans().findByServerId(id);
    Folvan f = existing ? *existing : binder(id);
    place(s, f, position);
  }

  // The shelf is named by its server id, not by its id in the store.
  folvans().saveFolvan(record("new"), std::string("s1"));

  EXPECT_EQ(records(s.id), c.after);
  // The shelf's relation is kept apart from the position records, so it is checked separately: one
  // entry, also when the binder was there before the save.
  auto held = onShelf(s.id);
  EXPECT_EQ(std::count(held.begin(), held.end(), "new"), 1);
}

// The new position is the highest one plus one: 7 gives 8, and 0 and 3 give 4 with the gap kept.
// An empty shelf reports -1 as its last position, which gives 0. A binder at 0 counts as placed
// and stays; one at -1 does not, so its record is rewritten to 4 + 1 = 5 instead of being joined
// by a second.
INSTANTIATE_TEST_SUITE_P(
    Cases, FolvanPlacement,
    ::testing::Values(PlacementCase{"EmptyShelf", {}, {"new:0"}},
                      PlacementCase{"HighestIsSeven", {{"a", 7}}, {"a:7", "new:8"}},
                      PlacementCase{"GapsKept", {{"a", 0}, {"b", 3}}, {"a:0", "b:3", "new:4"}},
                      PlacementCase{"AlreadyFirst", {{"new", 0}, {"b", 1}}, {"new:0", "b:1"}},
                      PlacementCase{"NegativeUpdatedInPlace", {{"new", -1}, {"b", 4}}, {"b:4", "new:5"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FolvanSave, UnknownShelfStoresTheBinderWithoutAPlace) {
  // An unknown shelf is no error: the binder is stored all the same.
  Folvan saved = folvans().saveFolvan(record("f1"), std::string("nope"));
  EXPECT_NE(saved.id, 0);
  EXPECT_EQ(count<FolvanPosition>(), 0u);
}

// A broken record stores nothing of itself; an existing binder stays as it was.
TEST_F(FolvanSave, BrokenRecordsStoreNothing) {
  Json good = record("f1");
  good["filter"] = Json::array({{{"key", "room"}, {"value", {{"value_1", "2"}}}}});
  Folvan kept = folvans().saveFolvan(good);

  // Starts from a readable record with colour 5, so that a partial write over the kept binder
  // could be told from its stored 3.
  auto broken = [](auto change) {
    Json j = record("f1");
    j["color"] = 5;
    change(j);
    return j;
  };
  // The last two defects sit inside nested lists while the top-level keys are valid. A binder
  // updated before those lists are read, and left that way, would be caught here.
  const std::vector<std::pair<const char*, Json>> cases = {
      {"no _id", broken([](Json& j) { j.erase("_id"); })},
      {"color as text", broken([](Json& j) { j["color"] = "5"; })},
      {"no trade_ref", broken([](Json& j) { j.erase("trade_ref"); })},
      {"filter without key", broken([](Json& j) { j["filter"] = Json::array({{{"value", {{"value_1", 1}}}}}); })},
      {"access entry not text", broken([](Json& j) { j["access"] = Json::array({"a1", 7}); })},
  };
  Shelves s = shelf("s1");
  for (const auto& [name, json] : cases) {
    SCOPED_TRACE(name);
    // The shelf exists, so the zero count of position records below shows that the failed save did
    // not place the binder either.
    EXPECT_THROW(folvans().saveFolvan(json, std::string("s1")), JsonTypeError);
    auto stored = *raw().findById<Folvan>(kept.id);
    EXPECT_EQ(stored.color, 3);
    EXPECT_EQ(stored.filters.size(), 1u);
    EXPECT_EQ(count<Folvan>(), 1u);
    EXPECT_EQ(count<FolvanPosition>(), 0u);
  }
}

TEST_F(FolvanSave, InitialSaveBuildsANewUnstoredBinder) {
  folvans().saveFolvan(record("f1"));
  // Has no trade_ref, for which saveFolvan throws; initialSave takes it, and the missing
  // property_ref, as 0.
  Json json{{"_id", "f1"}, {"color", 2}, {"filter", Json::array({{{"key", "room"}, {"value", {{"value_1", 3}}}}})}};

  Folvan built = folvans().initialSave(json);

  EXPECT_EQ(built.id, 0);  // no look-up of "_id"
  EXPECT_EQ(built.tradeType, 0);
  EXPECT_EQ(built.propertyType, 0);
  EXPECT_EQ(built.orderField, "_id");
  EXPECT_EQ(built.access, std::vector<std::string>{});
  // Still only the binder that saveFolvan stored above.
  EXPECT_EQ(count<Folvan>(), 1u);
  // The first full download stores it later, with its filters (into an empty store there).
  built.serverId = "f2";
  std::vector<Folvan> page{built};
  // putMany writes the new ids into the vector's elements, which is why the binder is looked up by
  // page[0].id; built is a separate copy and keeps id 0.
  raw().putMany(page);
  auto stored = *raw().findById<Folvan>(page[0].id);
  // The filter was attached while the binder had no id, and is stored together with it.
  ASSERT_EQ(stored.filters.size(), 1u);
  EXPECT_EQ(stored.filters[0].value1, "3");
}

}  // namespace
}  // namespace bindertest
