/*
 * Checks which shelves a user sees and in what order, how the access lists change, and what is
 * removed along with a shelf. Cases build shelves, binders and agents with the BinderStore
 * fixture, act through the shelves DAO and compare what is read back. The manager is the current
 * user until a case signs in an agent or signs out.
 */
#include "dao_folvan_fixture.h"

#include "local_database/util/get_members.h"

namespace bindertest {
namespace {

using Access = std::vector<std::string>;
using ShelvesMine = BinderStore;

// A shelf without a server id shows up as "?" instead of being skipped, so it still makes a
// comparison fail.
std::vector<std::string> serverIds(const std::vector<Shelves>& list) {
  std::vector<std::string> out;
  for (const auto& s : list) out.push_back(s.serverId.value_or("?"));
  return out;
}

struct MineCase {
  const char* name;
  std::optional<AgentType> viewer;  // none: the manager
  std::vector<std::string> expected;
};

class ShelvesVisibility : public BinderStore, public ::testing::WithParamInterface<MineCase> {};

TEST_P(ShelvesVisibility, MyShelvesInShelfOrder) {
  // Shelves are stored out of position order (3, 1, 2, 0), so insertion order cannot pass for
  // shelf order. Sorted they read early, hidden, noAccess, late, and only early and late name a1.
  shelf("late", Access{"a1"}, 3);
  shelf("hidden", Access{"a2"}, 1);
  shelf("noAccess", std::nullopt, 2);
  shelf("early", Access{"a2", "a1"}, 0);
  // This shelf has no owner. It grants a1 access, yet it is in none of the expected lists: access
  // alone does not make a shelf part of the account.
  Shelves foreign;
  foreign.serverId = "foreign";
  foreign.access = Access{"a1"};
  raw().save(foreign);
  if (GetParam().viewer) {
    User viewer = addAgent("a1", *GetParam().viewer);
    signInAs(viewer);
  }
  EXPECT_EQ(serverIds(shelves().getMyShelves()), GetParam().expected);
}

// The vice manager signs in under the same id a1 as the agent but gets the manager's full list, so
// the filter by access list applies to the plain agent only.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShelvesVisibility,
    ::testing::Values(MineCase{"Manager", std::nullopt, {"early", "hidden", "noAccess", "late"}},
                      MineCase{"ViceManager", AgentType::viceManager, {"early", "hidden", "noAccess", "late"}},
                      MineCase{"Agent", AgentType::agent, {"early", "late"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShelvesMine, PositionsAreSetOnceAndThenReordered) {
  Shelves a = shelf("a"), b = shelf("b"), c = shelf("c");
  EXPECT_FALSE(shelves().checkMyShelvesPosition());

  // The shelves were made without positions, which is why the check before this call is false.
  // Afterwards they follow the order in which they were created.
  shelves().initPositions();
  EXPECT_TRUE(shelves().checkMyShelvesPosition());
  EXPECT_EQ(serverIds(shelves().findByUserId(manager.id)), (std::vector<std::string>{"a", "b", "c"}));

  // Id 999 matches no shelf and is passed over, and the call still returns true. Shelf b is not
  // mentioned and keeps position 1, so the result is c at 0, b at 1, a at 2.
  EXPECT_TRUE(shelves().reorder(Json::array({{{"id", c.id}, {"position", 0}},
                                             {{"id", a.id}, {"position", 2}},
                                             {{"id", 999}, {"position", 1}}})));
  EXPECT_EQ(serverIds(shelves().getMyShelves()), (std::vector<std::string>{"c", "b", "a"}));

  // A bad entry stores nothing, not even the entries before it.
  EXPECT_THROW(shelves().reorder(Json::array({{{"id", b.id}, {"position", 9}}, {{"id", a.id}, {"position", "0"}}})),
               localdb::JsonTypeError);
  EXPECT_EQ(raw().findById<Shelves>(b.id)->position, 1);
}

TEST_F(ShelvesMine, MyShelvesNeedASignedInUser) {
  shelf("a");
  signOut();
  EXPECT_THROW(shelves().getMyShelves(), std::runtime_error);
  EXPECT_THROW(shelves().checkMyShelvesPosition(), std::runtime_error);
  EXPECT_THROW(shelves().initPositions(), std::runtime_error);
  // shiftAgentAccess is handed both users, but it still needs a signed-in account to know whose
  // shelves to change.
  User nobody;
  EXPECT_THROW(shelves().shiftAgentAccess(nobody, nobody), std::runtime_error);
}

// --- access lists behave as sets ---

TEST_F(ShelvesMine, AgentAccessIsASet) {
  Shelves s = shelf("s", Access{"a1", "b", "a1"});
  shelf("t");

  // The first list grants and the last one withdraws. Shelf s loses both copies of a1, t gains a1
  // once although it is named twice, and "nope" matches no shelf and is ignored.
  shelves().changeAgentAccess({"t", "t", "nope"}, "a1", {"s"});
  EXPECT_EQ(shelves().findByServerId("s")->access, (Access{"b"}));
  EXPECT_EQ(shelves().findByServerId("t")->access, (Access{"a1"}));

  // The list is the agent's complete set of shelves. Shelf s already names b and does not get it
  // twice; t gets b added after a1.
  shelves().setAgentAccess("b", {"s", "t"});
  EXPECT_EQ(shelves().findByServerId("s")->access, (Access{"b"}));
  EXPECT_EQ(shelves().findByServerId("t")->access, (Access{"a1", "b"}));

  shelves().setAgentAccess("b", {"t"});  // the old grant on "s" does not outlive the new list
  EXPECT_EQ(shelves().findByServerId("s")->access, (Access{}));
  EXPECT_EQ(shelves().findByServerId("t")->access, (Access{"a1", "b"}));
  // Puts b back on s, so that the next call has something to withdraw.
  shelves().setAgentAccess("b", {"s", "t"});

  // The argument s is the copy from the start of the case and still lists a1. The stored list is
  // {b}, and adding c and removing b gives {c}; working from the old copy would bring a1 back.
  shelves().changeAccess({"c", "c"}, {"b"}, s);
  EXPECT_EQ(shelves().findByServerId("s")->access, (Access{"c"}));

  shelves().changeAgentAccess({"s"}, "z", {"s"});  // granted and withdrawn: withdrawn
  EXPECT_EQ(shelves().findByServerId("s")->access, (Access{"c"}));
}

TEST_F(ShelvesMine, ShiftMovesTheAccountsShelvesToTheNewAgent) {
  User leaving = addAgent("a1");
  User taking = addAgent("a2");
  // This shelf already names both agents, so the shift must drop a1 without listing a2 a second
  // time. Shelf t names neither and stays as it is.
  shelf("s", Access{"a1", "a2"});
  shelf("t", Access{"x"});
  shelves().shiftAgentAccess(leaving, taking);
  EXPECT_EQ(shelves().findByServerId("s")->access, (Access{"a2"}));
  EXPECT_EQ(shelves().findByServerId("t")->access, (Access{"x"}));
}

// --- removal ---

TEST_F(ShelvesMine, RemovingAShelfKeepsItsBindersOnTheirOtherShelves) {
  Shelves s1 = shelf("s1"), s2 = shelf("s2");
  // B stands on both shelves, A on s1 only. Removing s1 takes its two position records; A stays
  // stored although no shelf holds it any more.
  Folvan a = binder("A"), b = binder("B");
  place(s1, a, 0);
  place(s1, b, 1);
  place(s2, b, 0);

  // The result tells whether a shelf was removed: false for an unknown server id, true for s1,
  // then false for s1's own id because it is already gone.
  EXPECT_FALSE(shelves().removeByServerId("nope"));
  EXPECT_TRUE(shelves().removeByServerId("s1"));
  EXPECT_FALSE(shelves().removeShelves(s1.id));

  EXPECT_FALSE(shelves().findByServerId("s1"));
  EXPECT_EQ(count<Folvan>(), 2u);
  EXPECT_EQ(records(s1.id), std::vector<std::string>{});
  EXPECT_EQ(records(s2.id), std::vector<std::string>{"B:0"});
}

TEST_F(ShelvesMine, RemovingByUserTakesTheAccountsShelvesAndTheirPositions) {
  Shelves mine = shelf("mine");
  Shelves foreign;
  foreign.serverId = "foreign";
  raw().save(foreign);
  Folvan a = binder("A");
  place(mine, a, 0);
  place(foreign, a, 0);

  shelves().removeByUser(manager.id);

  EXPECT_FALSE(shelves().findByServerId("mine"));
  EXPECT_TRUE(shelves().findByServerId("foreign"));
  // Binder A had one record on each shelf. The one on mine went with the shelf, and the one on the
  // ownerless shelf remains.
  EXPECT_EQ(count<FolvanPosition>(), 1u);
  EXPECT_TRUE(folvans().findByServerId("A"));
}

}  // namespace
}  // namespace bindertest
