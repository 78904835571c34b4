// The binder, shelf and agent facades over a real store: their look-ups by server id, the
// replacement of absent lists, the counts of a shelf's binders, the order of a shelf, and
// the agent save that either stores the agent with its access or nothing at all.

#include "dao_folvan_fixture.h"

#include "local_database/api/agent_db_api.h"
#include "local_database/api/folvan_db_api.h"
#include "local_database/api/shelves_db_api.h"
#include "local_database/entities/file.h"
#include "local_database/util/get_members.h"

namespace bindertest {
namespace {

using localdb::AgentDbApi;
using localdb::FolvanDbApi;
using localdb::ShelvesDbApi;
using Strings = std::vector<std::string>;
using OptStrings = std::optional<Strings>;

class FacadeStore : public BinderStore {
 protected:
  // Each call builds a new facade over the same database, so a test can mix facades freely and
  // they meet only in the store.
  FolvanDbApi binders() { return FolvanDbApi(*db); }
  ShelvesDbApi shelfApi() { return ShelvesDbApi(*db); }
  AgentDbApi agents() { return AgentDbApi(*db); }

  // Fetches the record again by its local id, because the binder held by the test is a copy from
  // before the change. The result of the look-up is dereferenced unchecked, so the record must
  // exist. An absent list and an empty one stay distinguishable.
  OptStrings accessOf(const Folvan& f) { return raw().findById<Folvan>(f.id)->access; }
  OptStrings accessOf(const Shelves& s) { return raw().findById<Shelves>(s.id)->access; }

  // A shelf holding A, B, C at 0, 1, 2.
  Shelves threeOnShelf() {
    Shelves s = shelf("s1");
    place(s, binder("A"), 0);
    place(s, binder("B"), 1);
    place(s, binder("C"), 2);
    return s;
  }
};

// --- binders ---

TEST_F(FacadeStore, ChangeOrderMovesForwardAndBackward) {
  struct Case {
    int64_t from, to;
    Strings expected;
  };
  // From 0 to 2, A leaves the front and B and C each move down by one. From 2 to 0, C goes to the
  // front and A and B each move up by one. The expected strings are "server id:position".
  for (const Case& c : std::vector<Case>{{0, 2, {"B:0", "C:1", "A:2"}}, {2, 0, {"C:0", "A:1", "B:2"}}}) {
    SCOPED_TRACE(std::to_string(c.from) + "->" + std::to_string(c.to));
    // Binders, shelves and their positions are all cleared, since each pass builds a shelf with
    // the same server ids and leftovers would mix into it.
    for (const auto& f : raw().findAll<Folvan>()) raw().remove<Folvan>(f.id);
    for (const auto& s : raw().findAll<Shelves>()) raw().remove<Shelves>(s.id);
    for (const auto& p : raw().findAll<FolvanPosition>()) raw().remove<FolvanPosition>(p.id);
    Shelves s = threeOnShelf();
    // The new index comes first, then the old one.
    EXPECT_TRUE(binders().changeOrder(c.to, c.from, s.id));
    EXPECT_EQ(records(s.id), c.expected);
  }
}

TEST_F(FacadeStore, ChangeOrderOutsideTheShelfChangesNothing) {
  Shelves s = threeOnShelf();
  // Three binders occupy 0 to 2, so index 3 is one past the end. The call is refused as a whole
  // and does not move A to the last place.
  EXPECT_FALSE(binders().changeOrder(3, 0, s.id));
  EXPECT_EQ(records(s.id), (Strings{"A:0", "B:1", "C:2"}));
}

TEST_F(FacadeStore, ShelfBindersComeWithCountsOnlyThroughTheBinderFacade) {
  Shelves s = shelf("s1");
  Folvan typed;
  typed.serverId = "typed";
  typed.user.setTargetId(manager.id);
  typed.tradeType = 1;
  typed.propertyType = 50;
  // A stale figure that no real count here can produce. It shows which facade counts afresh and
  // which returns the stored value.
  typed.count = 99;
  raw().save(typed);
  Folvan any;
  any.serverId = "any";
  any.user.setTargetId(manager.id);
  any.count = 7;  // no trade or property type: its count is left as it is
  raw().save(any);
  place(s, typed, 0);
  place(s, any, 1);
  for (int i = 0; i < 3; ++i) {
    localdb::File file;
    file.user.setTargetId(manager.id);
    file.tradeType = 1;
    // The files get property types 50, 50 and 51, so two match the typed binder. Only the first is
    // unseen by m1, which gives a count of 2 and a notSeenCount of 1.
    file.propertyType = i == 2 ? 51 : 50;
    if (i == 0) file.notSeen = Strings{"m1"};
    raw().save(file);
  }

  const auto counted = binders().getShelvesFolvans(s.id);
  ASSERT_EQ(counted.size(), 2u);
  EXPECT_EQ(counted[0].serverId, "typed");
  EXPECT_EQ(counted[0].count, 2);
  EXPECT_EQ(counted[0].notSeenCount, 1);
  EXPECT_EQ(counted[1].count, 7);
  // Absent and not zero: the binder was not counted at all, so nothing was filled in.
  EXPECT_FALSE(counted[1].notSeenCount);

  const auto plain = shelfApi().getShelvesFolvans(s.id);
  ASSERT_EQ(plain.size(), 2u);
  // The shelf facade returns the same binders as they are stored, with the stale 99.
  EXPECT_EQ(plain[0].count, 99);
  // Counting stores nothing.
  EXPECT_EQ(raw().findById<Folvan>(typed.id)->count, 99);
}

TEST_F(FacadeStore, BinderAccessByServerId) {
  Folvan f = binder("f1", Strings{"a1"});
  // An unknown binder makes the call answer false. The list after the id names the agents to take
  // out, and a1 still being there shows that nothing was applied.
  EXPECT_FALSE(binders().changeAccess({"a2"}, "unknown", {"a1"}));
  EXPECT_EQ(accessOf(f), Strings{"a1"});

  // Two empty lists for a known binder count as success, although nothing changes.
  EXPECT_TRUE(binders().changeAccess({}, "f1", {}));
  EXPECT_EQ(accessOf(f), Strings{"a1"});

  // Granting an id already there keeps one entry.
  EXPECT_TRUE(binders().changeAccess({"a2", "a2", "a3"}, "f1", {"a1"}));
  EXPECT_EQ(accessOf(f), (Strings{"a2", "a3"}));
}

TEST_F(FacadeStore, AgentAccessToManyBindersTreatsAbsentListsAsEmpty) {
  Folvan f1 = binder("f1", Strings{"a1"});
  Folvan f2 = binder("f2");
  // Here one agent is given and the lists name binders: the first to open for the agent, the last
  // to close. With both absent f1 keeps its list, and f2 does not even gain an empty one.
  binders().changeAgentAccess(std::nullopt, "a1", std::nullopt);
  EXPECT_EQ(accessOf(f1), Strings{"a1"});
  EXPECT_FALSE(accessOf(f2));

  // The unknown binder is skipped and does not keep f2 from being opened.
  binders().changeAgentAccess(Strings{"f2", "unknown"}, "a1", std::nullopt);
  EXPECT_EQ(accessOf(f2), Strings{"a1"});
  binders().changeAgentAccess(std::nullopt, "a1", Strings{"f1", "f2"});
  // Removing the only id leaves an empty list, not an absent one.
  EXPECT_EQ(accessOf(f1), Strings{});
  EXPECT_EQ(accessOf(f2), Strings{});
}

TEST_F(FacadeStore, SaveEditAndRemoveBinders) {
  Shelves s = shelf("s1");
  place(s, binder("old"), 0);
  Json json{{"_id", "f-new"}, {"name", "شمال"}, {"trade_ref", 1}, {"property_ref", 50}, {"color", 3}};
  // Given a shelf's server id, the save also places the new binder behind the last one on that
  // shelf: old stays at 0 and f-new gets 1.
  const Folvan saved = binders().saveFolvan(json, std::string("s1"));
  EXPECT_EQ(records(s.id), (Strings{"old:0", "f-new:1"}));
  EXPECT_EQ(binders().getAllFolvans().size(), 2u);

  // The first argument is the colour and the second the name. An absent one keeps the stored
  // value, so the colour is still 3 after the rename.
  const auto edited = binders().editFolvan(std::nullopt, std::string("جنوب"), "f-new");
  ASSERT_TRUE(edited);
  EXPECT_EQ(edited->name, "جنوب");
  EXPECT_EQ(edited->color, 3);
  EXPECT_FALSE(binders().editFolvan(5, std::nullopt, "unknown"));

  EXPECT_FALSE(binders().removeFolvan("unknown"));
  EXPECT_EQ(count<Folvan>(), 2u);
  EXPECT_TRUE(binders().removeFolvan("f-new"));
  EXPECT_FALSE(binders().findByServerId("f-new"));
  // Removing a binder also removes its position record, so the shelf is left with old alone and no
  // entry for a binder that is gone.
  EXPECT_EQ(records(s.id), Strings{"old:0"});
  EXPECT_EQ(onShelf(s.id), Strings{"old"});

  EXPECT_FALSE(binders().removeFolvanFromShelves("old", "unknown"));
  EXPECT_TRUE(binders().removeFolvanFromShelves("old", "s1"));
  EXPECT_EQ(onShelf(s.id), Strings{});
  EXPECT_FALSE(binders().manageShelvesFolvans({"old"}, {}, {}, "unknown"));

  // The binder behind saved was removed above, yet the position is stored and found again: it is
  // kept under the local id alone and does not need the binder's record.
  binders().saveScrollPosition(saved.id, 120.5);
  ASSERT_TRUE(binders().getScrollPosition(saved.id));
  EXPECT_EQ(binders().getScrollPosition(saved.id)->position, 120.5);
}

// --- shelves ---

TEST_F(FacadeStore, ShelfAccessByServerIdAndForOneAgent) {
  Shelves s1 = shelf("s1", Strings{"a1"});
  Shelves s2 = shelf("s2");
  EXPECT_FALSE(shelfApi().changeAccess({"a2"}, "unknown", {}));
  EXPECT_TRUE(shelfApi().changeAccess({"a2", "a2"}, "s1", {"a1"}));
  EXPECT_EQ(accessOf(s1), Strings{"a2"});

  shelfApi().changeAgentAccess(std::nullopt, "a2", std::nullopt);
  EXPECT_EQ(accessOf(s1), Strings{"a2"});
  // One call opens s2 and closes s1 for the same agent. The agent's access moves between shelves
  // without touching other agents.
  shelfApi().changeAgentAccess(Strings{"s2"}, "a2", Strings{"s1"});
  EXPECT_EQ(accessOf(s1), Strings{});
  EXPECT_EQ(accessOf(s2), Strings{"a2"});

  EXPECT_FALSE(shelfApi().removeShelves("unknown"));
  EXPECT_TRUE(shelfApi().removeShelves("s2"));
  EXPECT_FALSE(shelfApi().findByLocalId(s2.id));
}

TEST_F(FacadeStore, ShelfOrderIsNumberedOnceThenReordered) {
  Shelves a = shelf("sa"), b = shelf("sb"), c = shelf("sc");
  // New shelves have no order yet, so the check answers false until initPositions has numbered
  // them.
  EXPECT_FALSE(shelfApi().checkMyShelvesPosition());
  shelfApi().initPositions();
  EXPECT_TRUE(shelfApi().checkMyShelvesPosition());

  // Entries name shelves by local id, not by server id, and state the new position of each.
  // getShelves then returns them by position: sc, sa, sb.
  EXPECT_TRUE(shelfApi().reorder(Json::array({{{"id", c.id}, {"position", 0}},
                                              {{"id", a.id}, {"position", 1}},
                                              {{"id", b.id}, {"position", 2}}})));
  Strings order;
  // A shelf without a server id would appear as "?" and fail the comparison, instead of being read
  // through an empty optional.
  for (const auto& s : shelfApi().getShelves()) order.push_back(s.serverId.value_or("?"));
  EXPECT_EQ(order, (Strings{"sc", "sa", "sb"}));

  const Shelves saved = shelfApi().saveShelves(Json{{"_id", "sd"}, {"type", 2}, {"color", 4}, {"name", "قفسه"}});
  EXPECT_EQ(shelfApi().findByLocalId(saved.id)->title, "قفسه");
}

// --- agents ---

Json agentRecord(const std::string& id) {
  // The user's own fields sit under "agent_ref" and the terms of the agency at the top level.
  // Saving joins both into one User: type 2 becomes viceManager and status.type 3 becomes status
  // 3.
  return Json{{"agent_ref", {{"_id", id}, {"mobile", "09120000001"}, {"name_family", "عامل"}}},
              {"access", 5},
              {"type", 2},
              {"status", {{"type", 3}}},
              {"device", "desktop"}};
}

TEST_F(FacadeStore, SaveAgentStoresItWithTheRecordsKeysAndOpensBindersAndShelves) {
  Folvan f1 = binder("f1", Strings{"ag-1"});
  Folvan f2 = binder("f2");
  Shelves s1 = shelf("s1");
  // The shelves come first, then the binders. The unknown shelf is ignored and does not make the
  // save fail.
  const User agent = agents().saveAgent(agentRecord("ag-1"), Strings{"s1", "unknown"}, Strings{"f1", "f2"});

  const auto stored = raw().findById<User>(agent.id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->serverId, "ag-1");
  EXPECT_EQ(stored->userType, UserType::agent);
  // The new agent is attached to the signed-in manager, which the record itself does not mention.
  EXPECT_EQ(stored->parent.targetId(), manager.id);
  EXPECT_EQ(stored->access, 5);
  EXPECT_EQ(stored->agentType, AgentType::viceManager);
  EXPECT_EQ(stored->status, 3);
  EXPECT_EQ(accessOf(f1), Strings{"ag-1"});  // once, as a set
  EXPECT_EQ(accessOf(f2), Strings{"ag-1"});
  EXPECT_EQ(accessOf(s1), Strings{"ag-1"});
}

TEST_F(FacadeStore, SaveAgentWithoutIdsChangesNoAccess) {
  Folvan f1 = binder("f1");
  Shelves s1 = shelf("s1");
  const User agent = agents().saveAgent(agentRecord("ag-2"));
  EXPECT_TRUE(raw().findById<User>(agent.id));
  // Leaving out the lists is not the same as passing ids: the access stays absent, so no empty
  // list was written.
  EXPECT_FALSE(accessOf(f1));
  EXPECT_FALSE(accessOf(s1));
}

TEST_F(FacadeStore, AFailingAgentSaveLeavesNoAccessChangeBehind) {
  struct Case {
    const char* name;
    std::function<void(Json&)> spoil;
  };
  const std::vector<Case> cases = {
      {"no agent_ref", [](Json& j) { j.erase("agent_ref"); }},
      {"access as text", [](Json& j) { j["access"] = "5"; }},
      {"no type", [](Json& j) { j.erase("type"); }},
      {"status not a map", [](Json& j) { j["status"] = 3; }},
      {"no _id", [](Json& j) { j["agent_ref"].erase("_id"); }},
      // Fails only when the user record itself is read, after the access was granted.
      {"user record without mobile", [](Json& j) { j["agent_ref"].erase("mobile"); }},
      {"status without its type", [](Json& j) { j["status"] = Json::object(); }},
  };
  // Neither record has an access list at first, and EXPECT_FALSE tests for presence. A grant that
  // was made and then emptied by hand would therefore still be noticed; only a full rollback
  // passes.
  Folvan f1 = binder("f1");
  Shelves s1 = shelf("s1");
  const auto usersBefore = count<User>();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh record in each pass, so that each case fails for its own reason. The binder and the
    // shelf are shared, so anything left behind would also show in the cases that follow.
    Json record = agentRecord("ag-3");
    c.spoil(record);
    EXPECT_THROW(agents().saveAgent(record, Strings{"s1"}, Strings{"f1"}), localdb::JsonTypeError);
    EXPECT_FALSE(accessOf(f1));
    EXPECT_FALSE(accessOf(s1));
    EXPECT_EQ(count<User>(), usersBefore);
  }
}

TEST_F(FacadeStore, AgentStatusAndAccessLists) {
  agents().saveAgent(agentRecord("ag-1"));
  // The record was saved with status 3, so reading 4 afterwards shows a real change.
  EXPECT_TRUE(agents().changeAgentStatus("ag-1", 4));
  EXPECT_EQ(users().findByServerId("ag-1", UserType::agent)->status, 4);
  EXPECT_FALSE(agents().changeAgentStatus("nobody", 4));

  Folvan f1 = binder("f1");
  Shelves s1 = shelf("s1", Strings{"ag-1"});
  // The ids to open come first and those to close last. The two calls cover one direction each: f1
  // gains the agent, and s1, which started with it, ends with an empty list.
  EXPECT_TRUE(agents().changeFolvanAccess({"f1"}, "ag-1", {}));
  EXPECT_TRUE(agents().changeShelvesAccess({}, "ag-1", {"s1"}));
  EXPECT_EQ(accessOf(f1), Strings{"ag-1"});
  EXPECT_EQ(accessOf(s1), Strings{});
}

}  // namespace
}  // namespace bindertest
