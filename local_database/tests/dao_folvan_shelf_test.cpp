/*
 * Checks which binders a shelf lists to the signed-in user and how the stored positions change
 * when binders are moved, synchronised or removed. Each test builds shelves and binders in a store
 * of its own, sets positions with place(), makes one kind of change through folvans() and reads
 * the result back. listed() gives the user's view, while records() gives "id:position" texts that
 * also cover binders the user cannot see. Moving and managing renumber a shelf from 0; plain
 * removal leaves the other positions as they were.
 */
#include "dao_folvan_fixture.h"

namespace bindertest {
namespace {

using FolvanShelf = BinderStore;

// Stands for a binder record as the server sends it. Only the id varies, so a test can tell the
// created binders apart by it.
Json created(const std::string& id) {
  return Json{{"_id", id}, {"name", "n"}, {"trade_ref", 2}, {"property_ref", 51}, {"color", 1}};
}

// --- listing a shelf ---

struct VisibilityCase {
  // Becomes the last part of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  std::optional<AgentType> viewer;  // none: the manager
  std::vector<std::string> expected;
};

class FolvanVisibility : public BinderStore, public ::testing::WithParamInterface<VisibilityCase> {};

TEST_P(FolvanVisibility, ShelfListsWhatTheSignedInUserMaySee) {
  Shelves s = shelf("s1");
  // The three binders differ only in their access list: one names a1 among others, one names a2
  // alone, one has no list.
  place(s, binder("shared", std::vector<std::string>{"x", "a1"}), 0);
  place(s, binder("other", std::vector<std::string>{"a2"}), 1);
  place(s, binder("noAccess"), 2);
  // Without a viewer nobody new signs in and the fixture's manager stays the current user.
  if (GetParam().viewer) {
    User viewer = addAgent("a1", *GetParam().viewer);
    signInAs(viewer);
  }
  EXPECT_EQ(listed(s.id), GetParam().expected);
}

// Managers and vice managers see every binder, even one with no access list. An agent or secretary
// sees only binders whose list names them, so a missing list hides a binder and does not open it.
INSTANTIATE_TEST_SUITE_P(
    Cases, FolvanVisibility,
    ::testing::Values(VisibilityCase{"Manager", std::nullopt, {"shared", "other", "noAccess"}},
                      VisibilityCase{"ViceManager", AgentType::viceManager, {"shared", "other", "noAccess"}},
                      VisibilityCase{"Agent", AgentType::agent, {"shared"}},
                      VisibilityCase{"Secretary", AgentType::secretary, {"shared"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FolvanShelf, NobodySignedInListsNothingAndRemovedBindersAreSkipped) {
  Shelves s = shelf("s1");
  Folvan a = binder("a");
  place(s, a, 0);
  place(s, binder("b"), 1);
  raw().remove<Folvan>(a.id);  // its record stays behind
  // The position record of "a" still points at a binder that is gone, so listing has to step over
  // it and go on to "b".
  EXPECT_EQ(listed(s.id), std::vector<std::string>{"b"});
  signOut();
  EXPECT_EQ(listed(s.id), std::vector<std::string>{});
}

// --- moving ---

struct MoveCase {
  const char* name;
  std::vector<std::pair<std::string, int64_t>> shelf;  // stored records
  std::vector<std::string> agentSees;                  // empty: the manager moves
  // Indexes into the list the mover sees, not stored positions: in LastUpOverGaps index 4 is E,
  // whose stored position is 9.
  int64_t from;
  int64_t to;
  std::vector<std::string> after;  // records()
};

class FolvanMove : public BinderStore, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(FolvanMove, MoveRenumbersTheWholeShelfInItsNewOrder) {
  const auto& c = GetParam();
  Shelves s = shelf("s1");
  for (const auto& [id, position] : c.shelf) {
    // A binder the agent must not see gets no access list at all.
    bool shared = std::find(c.agentSees.begin(), c.agentSees.end(), id) != c.agentSees.end();
    place(s, binder(id, shared ? std::optional<std::vector<std::string>>(std::vector<std::string>{"a1"}) : std::nullopt), position);
  }
  if (!c.agentSees.empty()) {
    User agent = addAgent("a1");
    signInAs(agent);
  }
  EXPECT_TRUE(folvans().changeOrder(c.from, s.id, c.to));
  EXPECT_EQ(records(s.id), c.after);
}

// The binder is taken out first and then put in at the target index. Down: A leaves B, C, D and
// goes in at 2, giving B, C, A, D. AgentDownPastHiddenBinder: the agent sees A, C, D, so moving A
// to index 1 means right after C, and the hidden B is numbered along with the rest.
INSTANTIATE_TEST_SUITE_P(
    Cases, FolvanMove,
    ::testing::Values(
        MoveCase{"LastUpOverGaps", {{"A", 0}, {"B", 1}, {"C", 7}, {"D", 8}, {"E", 9}}, {}, 4, 3,
                 {"A:0", "B:1", "C:2", "E:3", "D:4"}},
        MoveCase{"Down", {{"A", 0}, {"B", 1}, {"C", 2}, {"D", 3}}, {}, 0, 2, {"B:0", "C:1", "A:2", "D:3"}},
        MoveCase{"Up", {{"A", 0}, {"B", 1}, {"C", 2}, {"D", 3}}, {}, 2, 0, {"C:0", "A:1", "B:2", "D:3"}},
        MoveCase{"SamePlaceStillRenumbers", {{"A", 3}, {"B", 3}}, {}, 1, 1, {"A:0", "B:1"}},
        // The agent sees A and C only; the hidden B keeps its place among them.
        MoveCase{"AgentPastHiddenBinder", {{"A", 0}, {"B", 1}, {"C", 2}}, {"A", "C"}, 1, 0,
                 {"C:0", "A:1", "B:2"}},
        MoveCase{"AgentDownPastHiddenBinder", {{"A", 0}, {"B", 1}, {"C", 2}, {"D", 3}}, {"A", "C", "D"}, 0, 1,
                 {"B:0", "C:1", "A:2", "D:3"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FolvanShelf, MoveOutsideTheListChangesNothing) {
  Shelves s = shelf("s1");
  place(s, binder("A"), 0);
  place(s, binder("B"), 5);
  // Two binders give the indexes 0 and 1; a target of 2 is refused and not read as "append".
  EXPECT_FALSE(folvans().changeOrder(0, s.id, 2));
  EXPECT_FALSE(folvans().changeOrder(-1, s.id, 0));
  // B still has 5, so a refused move does not close gaps either.
  EXPECT_EQ(records(s.id), (std::vector<std::string>{"A:0", "B:5"}));
}

// --- keeping a shelf in line with the server ---

TEST_F(FolvanShelf, ManagingAnUnknownShelfAnswersFalseAndStoresNone) {
  EXPECT_FALSE(folvans().manageShelvesFolvans({}, {created("n1"), created("n2")}, {}, "nope"));
  EXPECT_EQ(count<Folvan>(), 0u);
  EXPECT_EQ(count<FolvanPosition>(), 0u);
}

TEST_F(FolvanShelf, ManagingAddsCreatesAndRemovesThenRenumbers) {
  Shelves s = shelf("s1");
  place(s, binder("A"), 0);
  place(s, binder("B"), 4);
  place(s, binder("C"), 6);
  Folvan placedBefore = binder("P");
  place(s, placedBefore, -1);  // no place yet: updated in place, never a second record
  binder("Q");
  // R stands only on s2. Asking s1 to drop it must not touch the record there.
  Folvan elsewhere = binder("R");
  Shelves other = shelf("s2");
  place(other, elsewhere, 3);

  // The arguments are the ids to place, the records to create, the ids to take off and the shelf.
  // Ids that are not stored are passed over without failing the call. B leaves, A and C keep their
  // order, and the newcomers follow, so positions 0, 4, 6 become 0 to 4.
  ASSERT_TRUE(folvans().manageShelvesFolvans({"Q", "P", "A", "missing"}, {created("N")}, {"B", "R", "missing"}, "s1"));

  // A was placed already and stays; Q, P, then the created N follow in that order.
  EXPECT_EQ(records(s.id), (std::vector<std::string>{"A:0", "C:1", "Q:2", "P:3", "N:4"}));
  EXPECT_EQ(onShelf(s.id), (std::vector<std::string>{"A", "C", "N", "P", "Q"}));
  EXPECT_EQ(records(other.id), std::vector<std::string>{"R:3"});
  EXPECT_TRUE(folvans().findByServerId("N"));
  EXPECT_TRUE(folvans().findByServerId("B"));  // taken off the shelf, not removed
}

// --- removal ---

TEST_F(FolvanShelf, RemovingFromOneShelfLeavesAGapAndTheOtherShelves) {
  Shelves s1 = shelf("s1");
  Shelves s2 = shelf("s2");
  Folvan a = binder("A"), b = binder("B"), c = binder("C");
  place(s1, a, 0);
  place(s1, b, 1);
  place(s1, c, 2);
  place(s2, b, 0);

  // Both the binder and the shelf must be known; otherwise the answer is false and nothing
  // changes.
  EXPECT_FALSE(folvans().removeFolvanFromShelves("B", "nope"));
  EXPECT_FALSE(folvans().removeFolvanFromShelves("nope", "s1"));
  EXPECT_TRUE(folvans().removeFolvanFromShelves("B", "s1"));

  // C keeps position 2, because this path does not renumber.
  EXPECT_EQ(records(s1.id), (std::vector<std::string>{"A:0", "C:2"}));
  EXPECT_EQ(onShelf(s1.id), (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(records(s2.id), std::vector<std::string>{"B:0"});
  EXPECT_EQ(onShelf(s2.id), std::vector<std::string>{"B"});
}

TEST_F(FolvanShelf, RemovingABinderTakesItOffEveryShelf) {
  Shelves s1 = shelf("s1");
  Shelves s2 = shelf("s2");
  Folvan a = binder("A"), b = binder("B");
  place(s1, a, 0);
  place(s1, b, 1);
  place(s2, b, 0);

  folvans().removeFolvan(b);

  EXPECT_FALSE(folvans().findByServerId("B"));
  EXPECT_EQ(records(s1.id), std::vector<std::string>{"A:0"});
  EXPECT_EQ(onShelf(s1.id), std::vector<std::string>{"A"});
  EXPECT_EQ(onShelf(s2.id), std::vector<std::string>{});
  // Counts the raw records: a leftover position of B would not show in a listing, which skips
  // removed binders.
  EXPECT_EQ(count<FolvanPosition>(), 1u);
}

TEST_F(FolvanShelf, RemovingByUserTakesTheAccountsBindersAndAllTheirPositions) {
  Shelves s = shelf("s1");
  Folvan mine = binder("A");
  place(s, mine, 0);
  Folvan foreign;
  foreign.serverId = "X";
  // A user id other than the manager's is what makes this binder foreign.
  foreign.user.setTargetId(manager.id + 100);
  raw().save(foreign);
  place(s, foreign, 1);

  folvans().removeByUser(manager.id);

  EXPECT_FALSE(folvans().findByServerId("A"));
  EXPECT_TRUE(folvans().findByServerId("X"));
  EXPECT_EQ(records(s.id), std::vector<std::string>{"X:1"});
}

}  // namespace
}  // namespace bindertest
