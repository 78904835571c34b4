/*
 * Checks how a binder's access list changes when agents are granted, withdrawn, replaced or
 * shifted, then covers edits, scroll positions, filter and name questions and the listing by
 * account. Every test gets its own fixture, so it starts from a store that holds just the
 * signed-in manager, lays out its binders and then calls the dao. Access results are read back
 * from the store by server id, so a change made only to the passed object would not pass.
 */
#include "dao_folvan_fixture.h"

namespace bindertest {
namespace {

using Access = std::vector<std::string>;
using FolvanAccess = BinderStore;

// An unknown binder and an absent list both come back as an empty list, so an empty result cannot
// tell the two apart. Callers compare vectors: order and repeats count.
Access accessOf(localdb::FolvanDao& dao, const std::string& serverId) {
  auto f = dao.findByServerId(serverId);
  return f && f->access ? *f->access : Access{};
}

// Access lists are sets: each grant and withdrawal from the same starting list.
struct AccessCase {
  // Becomes the suffix of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  // nullopt stores the binder with no list at all, which is not the same as an empty list.
  std::optional<Access> start;
  std::vector<std::string> granted;   // binders "f" or "g" granted to agent "a1"
  std::vector<std::string> withdrawn;
  Access expectedF;
};

class FolvanAgentAccess : public BinderStore, public ::testing::WithParamInterface<AccessCase> {};

TEST_P(FolvanAgentAccess, AgentAccessBehavesAsASet) {
  const auto& c = GetParam();
  binder("f", c.start);
  binder("g");
  folvans().changeAgentAccess(c.granted, "a1", c.withdrawn);
  EXPECT_EQ(accessOf(folvans(), "f"), c.expectedF);
}

// WithdrawRemovesEveryEntry goes from a1, b, a1 to b alone, so removing just the first match would
// fail. Where f is both granted and withdrawn, the withdrawal wins.
INSTANTIATE_TEST_SUITE_P(
    Cases, FolvanAgentAccess,
    ::testing::Values(AccessCase{"GrantToAbsentList", std::nullopt, {"f"}, {}, {"a1"}},
                      AccessCase{"GrantTwiceStoresOnce", Access{"a1"}, {"f", "f"}, {}, {"a1"}},
                      AccessCase{"WithdrawRemovesEveryEntry", Access{"a1", "b", "a1"}, {}, {"f"}, {"b"}},
                      AccessCase{"GrantedAndWithdrawnEndsWithdrawn", Access{"b"}, {"f"}, {"f"}, {"b"}},
                      AccessCase{"UnknownBindersSkipped", Access{"b"}, {"nope"}, {"nope"}, {"b"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FolvanAccess, ChangeAccessAndSetAgentAccessKeepOneEntryPerAgent) {
  Folvan f = binder("f", Access{"a1", "a2", "a2"});
  binder("g", Access{"a3"});

  // a2 is held twice and both entries go, a1 is already there and keeps its place, and a3 is asked
  // for twice but appended once: a1, a3.
  folvans().changeAccess({"a3", "a1", "a3"}, {"a2"}, f);
  EXPECT_EQ(accessOf(folvans(), "f"), (Access{"a1", "a3"}));

  // Both binders already hold a3, so neither gets a second entry, and the unknown id is passed
  // over without an error.
  folvans().setAgentAccess("a3", {"f", "g", "nope"});
  EXPECT_EQ(accessOf(folvans(), "f"), (Access{"a1", "a3"}));
  EXPECT_EQ(accessOf(folvans(), "g"), (Access{"a3"}));

  // A grant from an earlier membership does not outlive a new list.
  folvans().setAgentAccess("a3", {"g"});
  // The ids given are the agent's whole set, not an addition: f is no longer among them, so it
  // loses a3 and keeps a1.
  EXPECT_EQ(accessOf(folvans(), "f"), (Access{"a1"}));
  EXPECT_EQ(accessOf(folvans(), "g"), (Access{"a3"}));

  Folvan unsaved;  // not stored: nothing to change, nothing stored
  folvans().changeAccess({"a9"}, {}, unsaved);
  EXPECT_EQ(count<Folvan>(), 2u);
}

TEST_F(FolvanAccess, ShiftMovesTheAccountsBindersToTheNewAgent) {
  User leaving = addAgent("a1");
  User taking = addAgent("a2");
  // f holds the old agent twice and the new one already. Replacing entry by entry would give a2
  // three times; the expected list has it once.
  binder("f", Access{"a1", "a2", "a1"});
  binder("g", Access{"a1"});
  // Does not hold a1, so the new agent must not gain it.
  binder("h", Access{"b"});
  Folvan foreign;
  foreign.serverId = "x";
  foreign.access = Access{"a1"};
  raw().save(foreign);  // of no account: untouched

  folvans().shiftAgentAccess(leaving, taking);

  EXPECT_EQ(accessOf(folvans(), "f"), (Access{"a2"}));
  EXPECT_EQ(accessOf(folvans(), "g"), (Access{"a2"}));
  EXPECT_EQ(accessOf(folvans(), "h"), (Access{"b"}));
  EXPECT_EQ(accessOf(folvans(), "x"), (Access{"a1"}));

  signOut();
  // With nobody signed in there is no account whose binders could be shifted. g still holding a2
  // shows that nothing moved before the throw.
  EXPECT_THROW(folvans().shiftAgentAccess(taking, leaving), std::runtime_error);
  EXPECT_EQ(accessOf(folvans(), "g"), (Access{"a2"}));
}

// --- edits, sort, scroll, questions ---

TEST_F(FolvanAccess, EditSetsOnlyWhatIsGiven) {
  Folvan f = binder("f");
  auto renamed = folvans().editFolvan(std::nullopt, std::string("تازه"), "f");
  ASSERT_TRUE(renamed);
  auto recoloured = folvans().editFolvan(7, std::nullopt, "f");
  ASSERT_TRUE(recoloured);
  // Each call gave one value and nullopt for the other. Finding both stored shows that nullopt
  // leaves a field alone rather than clearing it.
  auto stored = *raw().findById<Folvan>(f.id);
  EXPECT_EQ(stored.name, "تازه");
  EXPECT_EQ(stored.color, 7);
  EXPECT_FALSE(folvans().editFolvan(1, std::string("x"), "nope"));
}

TEST_F(FolvanAccess, ScrollPositionIsOneRecordPerBinder) {
  // 0 is the id of a binder not yet stored; its position is dropped without an error.
  folvans().saveScrollPosition(0, 10.0);
  EXPECT_EQ(count<localdb::ScrollPosition>(), 0u);

  folvans().saveScrollPosition(5, 10.5);
  // Overwrites the 10.5 of the same binder, so three saves leave two records.
  folvans().saveScrollPosition(5, 42.25);
  folvans().saveScrollPosition(6, 1.0);

  EXPECT_EQ(count<localdb::ScrollPosition>(), 2u);
  auto position = folvans().getScrollPosition(5);
  ASSERT_TRUE(position);
  EXPECT_DOUBLE_EQ(position->position, 42.25);
  EXPECT_EQ(position->entityType, localdb::ScrollEntityType::folvan);
  EXPECT_FALSE(folvans().getScrollPosition(7));
}

TEST_F(FolvanAccess, FilterAndNameQuestions) {
  Folvan bare = binder("bare");
  Json json{{"_id", "filtered"}, {"name", ""}, {"trade_ref", 1}, {"property_ref", 50}, {"color", 1},
            {"filter", Json::array({{{"key", "room"}, {"value", {{"value_1", "2"}}}}})}};
  Folvan filtered = folvans().saveFolvan(json);

  EXPECT_FALSE(folvans().hasFilter(bare));
  EXPECT_TRUE(folvans().hasFilter(filtered));
  // Built from the same json, filter included: the answer depends on the binder being stored, not
  // on what the object carries.
  Folvan unsaved = folvans().initialSave(json);
  EXPECT_FALSE(folvans().hasFilter(unsaved));  // never stored

  EXPECT_FALSE(folvans().hasName(filtered));  // empty
  EXPECT_FALSE(folvans().hasName(bare));      // absent
  // Changed in memory and not saved, so hasName must read the object it is given.
  filtered.name = "x";
  EXPECT_TRUE(folvans().hasName(filtered));
}

TEST_F(FolvanAccess, FindByUserIdListsTheSignedInAccountsBinders) {
  binder("a");
  binder("b");
  Folvan foreign;
  foreign.serverId = "x";
  raw().save(foreign);
  User agent = addAgent("a1");
  signInAs(agent);  // an agent works in its account's binders
  EXPECT_EQ(folvans().findByUserId().size(), 2u);
  signOut();
  EXPECT_EQ(folvans().findByUserId().size(), 1u);  // account 0: the binder of no account
}

}  // namespace
}  // namespace bindertest
