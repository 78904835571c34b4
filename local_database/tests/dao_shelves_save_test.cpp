/*
 * Checks how a JSON shelf record turns into a stored shelf with numbered position records.
 * saveShelves looks up binders in the store and updates a shelf that has the same server id, while
 * initialSave takes the binders from a map that the caller passes in. Results are compared through
 * records(), which shows each binder with its number, and onShelf(), which shows the binders held.
 */
#include "dao_folvan_fixture.h"

#include "local_database/util/get_members.h"

namespace bindertest {
namespace {

using ShelvesSave = BinderStore;

// Without a list the "folvan" key is left out altogether, while an empty list is written as an
// empty array, so cases can tell the two inputs apart.
Json shelfRecord(const std::string& id, std::optional<std::vector<std::string>> folvanIds = std::nullopt) {
  Json json{{"_id", id}, {"type", 2}, {"color", 4}, {"name", "قفسه"}};
  if (folvanIds) json["folvan"] = *folvanIds;
  return json;
}

TEST_F(ShelvesSave, SameServerIdUpdatesOneShelfAndReplacesItsAccess) {
  User agent = addAgent("a1");
  signInAs(agent);  // shelves belong to the account
  Json first = shelfRecord("s1");
  first["access"] = {"a1", "a2"};
  Shelves saved = shelves().saveShelves(first);

  // Here type is null and color is missing. Both clear the earlier values 2 and 4 instead of
  // leaving them, and the access list is replaced, not merged.
  Json second{{"_id", "s1"}, {"type", nullptr}, {"name", "دوم"}, {"access", {"a3"}}};
  Shelves again = shelves().saveShelves(second);

  EXPECT_EQ(again.id, saved.id);
  EXPECT_EQ(count<Shelves>(), 1u);
  auto stored = *raw().findById<Shelves>(saved.id);
  EXPECT_EQ(stored.user.targetId(), manager.id);
  EXPECT_EQ(stored.title, "دوم");
  EXPECT_EQ(stored.type, std::nullopt);
  EXPECT_EQ(stored.bannerColor, std::nullopt);
  EXPECT_EQ(stored.access, std::vector<std::string>{"a3"});
}

// How a shelf record's binder list changes a stored shelf, and the records that result.
struct ListCase {
  const char* name;
  std::vector<std::pair<std::string, int64_t>> before;  // records on the shelf
  std::optional<std::vector<std::string>> listed;        // the record's "folvan"
  std::vector<std::string> after;                        // records()
  std::vector<std::string> held;                         // onShelf()
};

class ShelvesList : public BinderStore, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ShelvesList, ShelfHoldsExactlyTheListedStoredBinders) {
  const auto& c = GetParam();
  // The empty access list is what hides these binders from the agent who saves below. H is in no
  // list of any case, so it must never turn up on the shelf.
  for (const char* id : {"A", "B", "C", "D", "H"}) binder(id, std::vector<std::string>{});
  Shelves s = shelves().saveShelves(shelfRecord("s1"));
  // Positions are written as given, without renumbering, which lets a case start from gaps or from
  // two binders on the same number.
  for (const auto& [id, position] : c.before) place(s, *folvans().findByServerId(id), position);
  // An agent saves: binders hidden from it are numbered with the others all the same.
  User agent = addAgent("a1");
  signInAs(agent);

  shelves().saveShelves(shelfRecord("s1", c.listed));

  EXPECT_EQ(records(s.id), c.after);
  EXPECT_EQ(onShelf(s.id), c.held);
  EXPECT_EQ(count<Folvan>(), 5u);  // binders are never removed here
}

// Binders already on the shelf come first in their old order, then new ones in list order,
// numbered from 0. With B at 3 and the list D, nope, B, A, D, the kept B gets 0, D gets 1 and A
// gets 2; "nope" is not stored and the second D is ignored. The last column is in name order, not
// shelf order.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShelvesList,
    ::testing::Values(
        ListCase{"KeptRemovedAdded", {{"A", 0}, {"B", 1}, {"C", 2}}, std::vector<std::string>{"C", "D", "A"},
                 {"A:0", "C:1", "D:2"}, {"A", "C", "D"}},
        ListCase{"GapsAndCollisionsRenumbered", {{"A", 5}, {"B", 5}, {"C", 9}}, std::vector<std::string>{"A", "B", "C"},
                 {"A:0", "B:1", "C:2"}, {"A", "B", "C"}},
        ListCase{"NewOnesInListOrderAfterTheKept", {{"B", 3}}, std::vector<std::string>{"D", "nope", "B", "A", "D"},
                 {"B:0", "D:1", "A:2"}, {"A", "B", "D"}},
        ListCase{"EmptyListEmptiesTheShelf", {{"A", 0}, {"B", 1}}, std::vector<std::string>{}, {}, {}},
        ListCase{"AbsentListEmptiesTheShelf", {{"A", 0}}, std::nullopt, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShelvesSave, ABinderOnAnotherShelfKeepsItsPlaceThere) {
  Folvan a = binder("A"), b = binder("B");
  Shelves s1 = shelves().saveShelves(shelfRecord("s1", std::vector<std::string>{"A", "B"}));
  Shelves s2 = shelves().saveShelves(shelfRecord("s2", std::vector<std::string>{"B"}));
  // The shorter list takes B off s1 only. Position records belong to one shelf each, so B keeps
  // number 0 on s2.
  shelves().saveShelves(shelfRecord("s1", std::vector<std::string>{"A"}));

  EXPECT_EQ(records(s1.id), std::vector<std::string>{"A:0"});
  EXPECT_EQ(records(s2.id), std::vector<std::string>{"B:0"});
  EXPECT_EQ(onShelf(s2.id), std::vector<std::string>{"B"});
}

TEST_F(ShelvesSave, BrokenRecordsStoreNothing) {
  // Values of the wrong kind are refused rather than converted: "2" is not read as a number and
  // 1.5 is not rounded. In the last record a good entry comes before the bad one, and the whole
  // record still fails.
  const std::vector<std::pair<const char*, Json>> cases = {
      {"no _id", Json{{"name", "x"}}},
      {"type as text", Json{{"_id", "s1"}, {"type", "2"}}},
      {"color as real", Json{{"_id", "s1"}, {"color", 1.5}}},
      {"access entry not text", Json{{"_id", "s1"}, {"access", {1}}}},
      {"folvan entry not text", Json{{"_id", "s1"}, {"folvan", {"A", nullptr}}}},
  };
  // A has to exist so that the first entry of the last record can be resolved. A save that wrote
  // positions while still checking the list would then leave a record behind.
  binder("A");
  for (const auto& [name, json] : cases) {
    SCOPED_TRACE(name);
    EXPECT_THROW(shelves().saveShelves(json), localdb::JsonTypeError);
    std::map<std::string, Folvan> none;
    EXPECT_THROW(shelves().initialSave(json, none), localdb::JsonTypeError);
    // Checked inside the loop, so anything left behind is reported under the name of the record
    // that caused it.
    EXPECT_EQ(count<Shelves>(), 0u);
    EXPECT_EQ(count<FolvanPosition>(), 0u);
  }
}

TEST_F(ShelvesSave, InitialSaveNumbersTheListOnceEach) {
  std::map<std::string, Folvan> downloaded;
  for (const char* id : {"X", "Y"}) downloaded[id] = binder(id);
  // This binder is in the map but was never put in the store, so it has no id that a position
  // record could point to.
  Folvan unstored;
  unstored.serverId = "U";
  downloaded["U"] = unstored;

  // "missing" is not in the map, U is not stored and the second X is a repeat. None of them uses
  // up a number, so Y follows X at 1 and not at 3.
  shelves().initialSave(shelfRecord("s1", std::vector<std::string>{"X", "missing", "U", "Y", "X"}), downloaded);
  shelves().initialSave(shelfRecord("s2"), downloaded);

  auto s1 = shelves().findByServerId("s1");
  ASSERT_TRUE(s1);
  EXPECT_EQ(records(s1->id), (std::vector<std::string>{"X:0", "Y:1"}));
  EXPECT_EQ(onShelf(s1->id), (std::vector<std::string>{"X", "Y"}));
  EXPECT_EQ(count<Shelves>(), 2u);
  // Still just X and Y: saving the shelf did not store U along the way.
  EXPECT_EQ(count<Folvan>(), 2u);
}

}  // namespace
}  // namespace bindertest
