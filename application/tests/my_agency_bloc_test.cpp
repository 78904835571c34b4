// The agency members' state holder and the agent editor's over the small world signed in as its
// manager: ordering, search and live reloads that keep both, status switches, access changes and
// removal on the server first; the editor's open model, kinds and rights, access pages, and the
// save (adding with the lists, editing without, once per press run, a member gone meanwhile);
// and both refusing a user below manager level.

#include <QTest>

#include "app/common/util/statics.h"
#include "broadcast/event_bus.h"
#include "my_agency_test_bed.h"
#include "repository/agent_repository.h"
#include "repository/folvan_repository.h"
#include "repository/shelves_repository.h"

#include <gtest/gtest.h>

using app::AgentBloc;
using app::AgentOpenModel;
using app::AgentStatus;
using app::MyAgencyBloc;
using app::MyAgencyStatus;
using localdb::AgentAccess;
using localdb::AgentType;

namespace {

using namespace agencytest;
using V = std::vector<std::string>;

// Drives the list's and the editor's state holders by events and compares three things afterwards:
// the state, the local store and the recorded requests. Most steps go through run, which adds one
// event and waits until no handler is running. Opening a bloc doesn't wait, so the checks directly
// after openAgency or openEditor rely on the first load finishing within add. Tests clear the
// recorded requests before the step they measure, because they compare exact counts and bodies.
// MyAgencyOrder and MyAgencyStatusSwitch repeat one scenario over a table of codes, and two
// fixtures sign in with another role.
class MyAgencyBlocTest : public AgencyFixture {};

TEST_F(MyAgencyBlocTest, TheFirstLoadListsTheAgencyInStoreOrder) {
  MyAgencyBloc& bloc = openAgency();
  const auto& s = bloc.state();
  EXPECT_EQ(s.status, MyAgencyStatus::normal);
  ASSERT_TRUE(s.user);
  ASSERT_TRUE(s.searchController);
  EXPECT_EQ(s.order, -1);
  EXPECT_FALSE(s.selectedAgent);
  EXPECT_EQ(names(s.agents), names(app->accountRepository().getUserAgents()));
  // The name comparison above would also hold for two empty lists; the count rules that out.
  EXPECT_EQ(s.agents.size(), 6u);
}

// Members b, a, c of kinds 2, 0, 1.
struct OrderCase {
  // 1 and 2 order by name, ascending and descending, 3 and 4 by kind in the same way, and -1
  // leaves the order of storing.
  std::int64_t order;
  V expected;
};

class MyAgencyOrder : public AgencyFixture, public ::testing::WithParamInterface<OrderCase> {};

// The three members give a different sequence for each of the five codes, so a code that ran
// another one's ordering would fail.
TEST_P(MyAgencyOrder, OrdersByNameOrKind) {
  removeMembers();
  storeMember("5e00000000000000000000b1", "b", 2);
  storeMember("5e00000000000000000000a1", "a", 0);
  storeMember("5e00000000000000000000c1", "c", 1);
  MyAgencyBloc& bloc = openAgency();
  // Checked before the event, so that a changed sequence below comes from the ordering and not
  // from the way the members were stored.
  EXPECT_EQ(names(bloc.state().agents), (V{"b", "a", "c"}));
  run(bloc, app::MyAgencyOrderEvent{GetParam().order});
  EXPECT_EQ(bloc.state().order, GetParam().order);
  EXPECT_EQ(names(bloc.state().agents), GetParam().expected);
}

// By kind, a is 0, c is 1 and b is 2, so code 3 gives a, c, b and code 4 gives the reverse.
INSTANTIATE_TEST_SUITE_P(Codes, MyAgencyOrder,
                         ::testing::Values(OrderCase{1, {"a", "b", "c"}}, OrderCase{2, {"c", "b", "a"}},
                                           OrderCase{3, {"a", "c", "b"}}, OrderCase{4, {"b", "c", "a"}},
                                           OrderCase{-1, {"b", "a", "c"}}));

TEST_F(MyAgencyBlocTest, ATitleCyclesAscendingDescendingNoneAndTheOtherStartsAscending) {
  using S = app::MyAgencyState;
  std::int64_t order = -1;
  std::vector<std::int64_t> taps;
  // Each tap starts from the result of the one before: -1 becomes 1, 1 becomes 2, and 2 goes back
  // to -1.
  for (int i = 0; i < 3; ++i) taps.push_back(order = S::nextOrder(order, S::kNameAscending));
  EXPECT_EQ(taps, (std::vector<std::int64_t>{1, 2, -1}));
  // 2 is a name ordering, so the kind title starts its own cycle at 3 and doesn't count as its
  // second tap; the next line checks the opposite way from 4.
  EXPECT_EQ(S::nextOrder(2, S::kKindAscending), 3);
  EXPECT_EQ(S::nextOrder(4, S::kNameAscending), 1);
}

TEST_F(MyAgencyBlocTest, SearchAndOrderingOutliveALiveReload) {
  removeMembers();
  storeMember("5e00000000000000000000b1", "ba", 2);
  storeMember("5e00000000000000000000a1", "ab", 0);
  storeMember("5e00000000000000000000c1", "c", 1);
  // The only name with digits, so the search for 12 can find nobody else.
  storeMember("5e00000000000000000000d1", "x12y", 0);
  MyAgencyBloc& bloc = openAgency();

  // Persian digits find the ASCII ones.
  run(bloc, app::MyAgencySearchEvent{QStringLiteral("۱۲")});
  EXPECT_EQ(names(bloc.state().agents), (V{"x12y"}));
  run(bloc, app::MyAgencySearchEvent{QString()});
  EXPECT_EQ(bloc.state().agents.size(), 4u);

  // Descending order gives x12y, c, ba, ab; the search for "a" that follows leaves ba and ab,
  // still in that order.
  run(bloc, app::MyAgencyOrderEvent{2});
  run(bloc, app::MyAgencySearchEvent{QStringLiteral("a")});
  EXPECT_EQ(names(bloc.state().agents), (V{"ba", "ab"}));
  // Written straight into the store, so the list learns of it through the reload that the notice
  // below starts.
  storeMember("5e00000000000000000000e1", "za", 1);
  // Taken before the post, so the wait below is for a refresh that came after it.
  const int emitted = log->count("MyAgencyRefreshEvent");
  app->bus().post("account_notify", Json{{"type", "agent_create"}, {"id", "x"}});
  ASSERT_TRUE(repotest::waitFor([&] { return log->count("MyAgencyRefreshEvent") > emitted; }));
  // A second wait is needed: the first one ends when the refresh is logged, and its handler may
  // still be at work. Waiting for idle handlers alone could end before the refresh had even
  // started.
  ASSERT_TRUE(repotest::waitFor([&] { return bloc.runningHandlers() == 0; }));
  EXPECT_EQ(bloc.state().order, 2);
  EXPECT_EQ(bloc.state().searchController->text, QStringLiteral("a"));
  // The new za contains the searched letter and sorts before ba in descending order, so one list
  // proves that both the search and the ordering were applied to the reloaded members.
  EXPECT_EQ(names(bloc.state().agents), (V{"za", "ba", "ab"}));
}

TEST_F(MyAgencyBlocTest, AnEmptyAgencyStaysEmptyWhateverTheSearchOrOrdering) {
  removeMembers();
  MyAgencyBloc& bloc = openAgency();
  EXPECT_TRUE(bloc.state().agents.empty());
  run(bloc, app::MyAgencyOrderEvent{3});
  run(bloc, app::MyAgencySearchEvent{QStringLiteral("a")});
  EXPECT_TRUE(bloc.state().agents.empty());
}

TEST_F(MyAgencyBlocTest, TheMenuOpensAgainForTheSameMember) {
  MyAgencyBloc& bloc = openAgency();
  // A copy, since the events below replace the state that the list belongs to.
  const User first = bloc.state().agents.front();
  int menus = 0;
  QObject receiver;
  // Counts emitted states and not just the last one. Both events lead to the same status and the
  // same member, so dropping the second as unchanged would leave the count at 1 and the menu
  // closed.
  bloc.subscribe(&receiver, [&](const app::MyAgencyState& s) { menus += s.status == MyAgencyStatus::contextMenu; });
  run(bloc, app::MyAgencyContextMenuEvent{first});
  run(bloc, app::MyAgencyContextMenuEvent{first});
  EXPECT_EQ(menus, 2);
  EXPECT_EQ(bloc.state().selectedAgent->id, first.id);
  run(bloc, app::MyAgencyNewUserEvent{});
  EXPECT_EQ(bloc.state().status, MyAgencyStatus::newAgent);
}

// A status switch: 1 to 2, 2 to 1, anything else to 1.
struct StatusCase {
  std::string agent;
  // Written to the store before the switch; 7 stands for a value that is neither 1 nor 2.
  std::int64_t before;
  // The value expected in the request, and afterwards in the store and in the shown list too.
  std::int64_t sent;
};

class MyAgencyStatusSwitch : public AgencyFixture, public ::testing::WithParamInterface<StatusCase> {};

// Follows one switch through every place it must reach: the request body, the stored member, and
// the state, whose list is reloaded and whose selection is dropped.
TEST_P(MyAgencyStatusSwitch, SendsTheOtherStatusAndReloadsOnceAccepted) {
  const StatusCase& c = GetParam();
  MyAgencyBloc& bloc = openAgency();
  User selected = *member(c.agent);
  selected.status = c.before;
  // The store and the selected member must agree on the starting status, whatever the small world
  // gave this member.
  localdb::AccountDbApi(db()).saveUser(selected);
  run(bloc, app::MyAgencyContextMenuEvent{selected});
  clearRequests();
  run(bloc, app::MyAgencyChangeStatusEvent{});
  const auto put = sent("PUT", "agency/change_status/" + c.agent);
  ASSERT_EQ(put.size(), 1u);
  EXPECT_EQ(put[0].at("body"), (Json{{"type", c.sent}, {"text", ""}}));
  EXPECT_EQ(member(c.agent)->status, c.sent);
  EXPECT_EQ(bloc.state().status, MyAgencyStatus::normal);
  EXPECT_FALSE(bloc.state().selectedAgent);
  const auto& agents = bloc.state().agents;
  const auto shown = std::find_if(agents.begin(), agents.end(), [&](const User& u) { return u.serverId == c.agent; });
  // Stops here if the member is not listed, since the next line reads through the iterator.
  ASSERT_NE(shown, agents.end());
  EXPECT_EQ(shown->status, c.sent);
}

// 1 turns into 2, 2 into 1, and 7 falls to 1.
INSTANTIATE_TEST_SUITE_P(Statuses, MyAgencyStatusSwitch,
                         ::testing::Values(StatusCase{repotest::kAgentAll, 1, 2},
                                           StatusCase{"5e0000000000000000000006", 2, 1},
                                           StatusCase{repotest::kAgentNone, 7, 1}));

TEST_F(MyAgencyBlocTest, ARefusedSwitchOrRemovalLeavesStoreAndListAsTheyWere) {
  MyAgencyBloc& bloc = openAgency();
  run(bloc, app::MyAgencyContextMenuEvent{*member(repotest::kAgentAll)});
  fault({{"path", "agency/change_status/" + repotest::kAgentAll}, {"status", 400}, {"times", 1}});
  // Names the method because the same path also takes the POST that adds a member.
  fault({{"path", "agency"}, {"method", "DELETE"}, {"status", 400}, {"times", 1}});
  // A copy: a reference into the state would be compared with itself.
  const auto before = bloc.state().agents;
  run(bloc, app::MyAgencyChangeStatusEvent{});
  run(bloc, app::MyAgencyAgentRemoveEvent{});
  EXPECT_EQ(member(repotest::kAgentAll)->status, 1);
  // An accepted change ends in normal, so contextMenu here shows that neither refusal was taken
  // for a success.
  EXPECT_EQ(bloc.state().status, MyAgencyStatus::contextMenu);
  EXPECT_EQ(bloc.state().agents, before);
  EXPECT_TRUE(bloc.state().selectedAgent);
}

TEST_F(MyAgencyBlocTest, RemovalTakesTheMemberOffAlsoWhenItsNoticeCameFirst) {
  MyAgencyBloc& bloc = openAgency();
  run(bloc, app::MyAgencyContextMenuEvent{*member(repotest::kAgentAll)});
  clearRequests();
  run(bloc, app::MyAgencyAgentRemoveEvent{});
  const auto removal = sent("DELETE", "agency");
  ASSERT_EQ(removal.size(), 1u);
  EXPECT_EQ(removal[0].at("body"), (Json{{"agent_id", repotest::kAgentAll}}));
  EXPECT_FALSE(member(repotest::kAgentAll));
  for (const User& u : bloc.state().agents) EXPECT_NE(u.serverId, repotest::kAgentAll);

  // The notice removed him here before the answer came: the list still loses him.
  run(bloc, app::MyAgencyContextMenuEvent{*member(repotest::kAgentNone)});
  // Takes him out of the store after he was selected; the assertion makes sure there was somebody
  // to take out.
  ASSERT_TRUE(localdb::AccountDbApi(db()).removeAgent(repotest::kAgentNone));
  run(bloc, app::MyAgencyAgentRemoveEvent{});
  EXPECT_FALSE(bloc.state().selectedAgent);
  for (const User& u : bloc.state().agents) EXPECT_NE(u.serverId, repotest::kAgentNone);
}

TEST_F(MyAgencyBlocTest, AccessChangesGoToTheServerAndThenToTheStore) {
  MyAgencyBloc& bloc = openAgency();
  run(bloc, app::MyAgencyContextMenuEvent{*member(repotest::kAgentNone)});
  clearRequests();
  // With nothing to add or remove the request is still sent, and both keys are present as empty
  // arrays.
  run(bloc, app::MyAgencyFolvanAccessEvent{{}, {}});
  auto put = sent("PUT", "agency/folvan_access");
  ASSERT_EQ(put.size(), 1u);
  EXPECT_EQ(put[0].at("body"), (Json{{"agent_id", repotest::kAgentNone}, {"add", Json::array()}, {"remove", Json::array()}}));

  // Makes sure the binder is closed to him first, so that the grant found below can only come from
  // the event.
  ASSERT_FALSE(opensBinder(repotest::kVillaSale, repotest::kAgentNone));
  // The first list is added and the second removed, both in one request.
  run(bloc, app::MyAgencyFolvanAccessEvent{{repotest::kVillaSale}, {repotest::kRent}});
  EXPECT_TRUE(opensBinder(repotest::kVillaSale, repotest::kAgentNone));
  EXPECT_FALSE(opensBinder(repotest::kRent, repotest::kAgentNone));

  clearRequests();
  run(bloc, app::MyAgencyShelvesAccessEvent{{repotest::kSaleShelf}, {}});
  put = sent("PUT", "agency/shelf_access");
  ASSERT_EQ(put.size(), 1u);
  EXPECT_EQ(put[0].at("body"),
            (Json{{"agent_id", repotest::kAgentNone}, {"add", {repotest::kSaleShelf}}, {"remove", Json::array()}}));
  EXPECT_TRUE(opensShelf(repotest::kSaleShelf, repotest::kAgentNone));

  // The shelf was granted just above. With its removal refused, the grant must still be in the
  // store, because the store follows only an accepted answer.
  fault({{"path", "agency/shelf_access"}, {"status", 400}, {"times", 1}});
  run(bloc, app::MyAgencyShelvesAccessEvent{{}, {repotest::kSaleShelf}});
  EXPECT_TRUE(opensShelf(repotest::kSaleShelf, repotest::kAgentNone));
}

TEST_F(MyAgencyBlocTest, ASavedMemberReloadsAndClearsTheSelection) {
  MyAgencyBloc& bloc = openAgency();
  run(bloc, app::MyAgencyContextMenuEvent{bloc.state().agents.front()});
  // Goes past the bloc, so the seventh member can show up only if the save event reads the store
  // again.
  storeMember("5e00000000000000000000e1", "تازه", 0);
  run(bloc, app::MyAgencyAgentSaveEvent{});
  EXPECT_EQ(bloc.state().status, MyAgencyStatus::normal);
  EXPECT_FALSE(bloc.state().selectedAgent);
  EXPECT_EQ(bloc.state().agents.size(), 7u);
}

// ---- refusal below manager level ----

class AgencyAsAgent : public AgencyFixture {
 protected:
  // Chooses the account that the fixture signs in with, here one below manager level.
  QString role() const override { return QStringLiteral("agent-all-rights"); }
};

TEST_F(AgencyAsAgent, BothPagesRefuseAndSendNothing) {
  MyAgencyBloc& list = openAgency();
  EXPECT_EQ(list.state().status, MyAgencyStatus::denied);
  // On an allowed page this event ends in newAgent; here it must not lead out of denied.
  run(list, app::MyAgencyNewUserEvent{});
  EXPECT_EQ(list.state().status, MyAgencyStatus::denied);
  AgentBloc& editor = openEditor(AgentOpenModel::instance(found(repotest::kOtherManager, "x", "09120000008")));
  EXPECT_EQ(editor.state().status, AgentStatus::denied);
  // Opening the pages may have sent something of its own; only what the submit sends counts.
  clearRequests();
  run(editor, app::AgentSubmitEvent{});
  EXPECT_TRUE(sent("POST", "agency").empty());
}

class AgencyAsViceManager : public AgencyFixture {
 protected:
  QString role() const override { return QStringLiteral("vice-manager"); }
};

TEST_F(AgencyAsViceManager, SeesTheMembersOfTheManagersAgency) {
  MyAgencyBloc& bloc = openAgency();
  ASSERT_EQ(bloc.state().status, MyAgencyStatus::normal);
  // The signed-in user is the vice manager, and manager() leads from him to the account whose
  // agency is listed.
  EXPECT_EQ(bloc.state().user->manager().serverId, repotest::kManager);
  EXPECT_FALSE(bloc.state().agents.empty());
}

// ---- the editor ----

class AgentBlocTest : public AgencyFixture {};

TEST_F(AgentBlocTest, TheOpenModelWritesItsKeysInOrderWithTheDefaultsOfAFoundAccount) {
  const AgentOpenModel model = AgentOpenModel::instance(found("s1", "نام", "09121000008"));
  // Compared as text and not as parsed JSON, so a changed key order fails too. 960 and 0 are the
  // mask and kind given to an account that is not yet a member.
  EXPECT_EQ(model.toJsonText().toStdString(),
            R"({"is_editing":false,"type":0,"access":960,"image":"","full_name":"نام","mobile":"09121000008","agent_id":"s1"})");
  // A number that is no known kind is read as unknown, and the model as a whole is still accepted.
  for (const char* code : {"1000", "5"}) {
    const auto read = AgentOpenModel::fromJsonText(
        QString::fromLatin1(R"({"is_editing":true,"type":%1,"access":2,"image":"","full_name":"","mobile":"","agent_id":"x"})")
            .arg(QLatin1String(code)));
    ASSERT_TRUE(read) << code;
    EXPECT_EQ(read->type, AgentType::unknown);
  }
  // Missing keys, a key of the wrong type and an empty text each give no model at all, in contrast
  // to the unknown kind above.
  EXPECT_FALSE(AgentOpenModel::fromJsonText(QStringLiteral(R"({"is_editing":true,"type":0})")));
  EXPECT_FALSE(AgentOpenModel::fromJsonText(
      QStringLiteral(R"({"is_editing":"yes","type":0,"access":2,"image":"","full_name":"","mobile":"","agent_id":""})")));
  EXPECT_FALSE(AgentOpenModel::fromJsonText(QString()));
}

TEST_F(AgentBlocTest, AKindSetsItsDefaultMaskOverTheRightsChosenBefore) {
  AgentBloc& bloc = openEditor(AgentOpenModel::instance(found(repotest::kOtherManager, "x", "09120000008")));
  ASSERT_EQ(bloc.state().status, AgentStatus::normal);
  EXPECT_EQ(bloc.state().type, AgentType::agent);
  EXPECT_EQ(bloc.state().access, 960);
  run(bloc, app::AgentAccessChangeEvent{AgentAccess::add, true});
  run(bloc, app::AgentAccessChangeEvent{AgentAccess::loginWithIOS, false});
  // add is bit 2 and loginWithIOS bit 256, so the mask goes 960, 962, 706.
  EXPECT_EQ(bloc.state().access, 960 + 2 - 256);
  run(bloc, app::AgentTypeChangeEvent{AgentType::secretary});
  EXPECT_EQ(bloc.state().access, 3070);
  run(bloc, app::AgentTypeChangeEvent{AgentType::agent});
  // 960 and not 706: going back to the first kind sets its default again and doesn't bring back
  // the rights switched by hand.
  EXPECT_EQ(bloc.state().access, 960);
  run(bloc, app::AgentTypeChangeEvent{AgentType::viceManager});
  EXPECT_EQ(bloc.state().access, 3070);
}

TEST_F(AgentBlocTest, ASearchNarrowsOnlyItsOwnPageAndSelectAllTicksTheHiddenItemsToo) {
  AgentBloc& bloc = openEditor(AgentOpenModel::instance(found(repotest::kOtherManager, "x", "09120000008")));
  const auto& s = bloc.state();
  // With a single binder the search below could not make the shown list shorter than the full one.
  ASSERT_GE(s.folvans.size(), 2);
  ASSERT_GE(s.shelves.size(), 1);
  // Page 1 holds the binders and page 2 the shelves; search and select all act on the page that is
  // current.
  run(bloc, app::AgentChangePageEvent{1});
  const QString first = s.folvans.front()->title;
  // Searching for the first binder's own title keeps it in front of the shown list, which the
  // pointer comparison at the end needs.
  run(bloc, app::AgentAccessSearchEvent{first});
  EXPECT_LT(bloc.state().showFolvans.size(), bloc.state().folvans.size());
  EXPECT_EQ(bloc.state().showShelves.size(), bloc.state().shelves.size());
  run(bloc, app::AgentAccessSelectAllEvent{true});
  EXPECT_TRUE(bloc.state().allFolvanSelected);
  EXPECT_FALSE(bloc.state().allShelvesSelected);
  // Goes through the full list, so binders hidden by the search are covered as well.
  for (const auto& item : bloc.state().folvans) EXPECT_TRUE(item->isChecked) << item->title.toStdString();
  for (const auto& item : bloc.state().shelves) EXPECT_FALSE(item->isChecked);
  // The shown lists hold the same items as the full ones.
  EXPECT_EQ(bloc.state().showFolvans.front().get(), bloc.state().folvans.front().get());
}

TEST_F(AgentBlocTest, AddingSendsTheTickedListsAndTheMemberStandsInExactlyThose) {
  int results = 0;
  // Counts only a result that carries the added account, so closing with an empty or a different
  // result leaves the count at 0.
  app::pageResultCallback() = [&](const QVariant& result) {
    results += result.canConvert<User>() && result.value<User>().serverId == repotest::kOtherManager;
  };
  // A stale grant from an earlier membership.
  localdb::AgentDbApi(db()).changeFolvanAccess({repotest::kApartmentSale}, repotest::kOtherManager, {});
  AgentBloc& bloc = openEditor(AgentOpenModel::instance(found(repotest::kOtherManager, "x", "09120000008")));
  run(bloc, app::AgentChangePageEvent{1});
  // The search hides some binders; select all ticks them all the same.
  run(bloc, app::AgentAccessSearchEvent{bloc.state().folvans.front()->title});
  run(bloc, app::AgentAccessSelectAllEvent{true});
  run(bloc, app::AgentChangePageEvent{2});
  // Ticks the item itself without any event; the save reads the ticks from the items when it
  // builds its request.
  bloc.state().shelves.front()->setChecked(true);
  std::vector<std::string> binders;
  // The item carries its server id as a std::string inside std::any; a cast to another type would
  // throw. The ids are gathered in list order, since the body is compared as an ordered array.
  for (const auto& item : bloc.state().folvans) binders.push_back(std::any_cast<std::string>(item->data));
  const std::string shelf = std::any_cast<std::string>(bloc.state().shelves.front()->data);
  clearRequests();
  // Two quick presses: one request.
  bloc.add(app::AgentSubmitEvent{});
  // The press before this one was only added, not waited for. This wait covers both, as it ends
  // when no handler is left running.
  run(bloc, app::AgentSubmitEvent{});
  const auto posts = sent("POST", "agency");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].at("body"), (Json{{"access", 960},
                                       {"type", 0},
                                       {"agent_id", repotest::kOtherManager},
                                       {"folvan", binders},
                                       {"shelf", {shelf}}}));
  EXPECT_EQ(bloc.state().status, AgentStatus::close);
  EXPECT_EQ(results, 1);
  for (const auto& id : binders) EXPECT_TRUE(opensBinder(id, repotest::kOtherManager)) << id;
  for (const auto& item : bloc.state().shelves) {
    const std::string id = std::any_cast<std::string>(item->data);
    // Checks both directions: the ticked shelf opens for the new member, and the others stay
    // closed.
    EXPECT_EQ(opensShelf(id, repotest::kOtherManager), id == shelf) << id;
  }
  ASSERT_TRUE(member(repotest::kOtherManager));
}

TEST_F(AgentBlocTest, AViceManagerIsSavedFromTheFirstPageWithTwoEmptyListsAndClosesWithoutASlot) {
  // With no callback set, the save must still end in close.
  app::pageResultCallback() = nullptr;
  AgentBloc& bloc = openEditor(AgentOpenModel::instance(found(repotest::kOtherManager, "x", "09120000008")));
  // Ticked while the kind is still agent; the empty array in the body shows that a vice manager's
  // save leaves the tick out.
  bloc.state().folvans.front()->setChecked(true);
  run(bloc, app::AgentTypeChangeEvent{AgentType::viceManager});
  clearRequests();
  // Sent from the first page, without a change to the binder or shelf page.
  run(bloc, app::AgentSubmitEvent{});
  const auto posts = sent("POST", "agency");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].at("body"), (Json{{"access", 3070},
                                       {"type", 2},
                                       {"agent_id", repotest::kOtherManager},
                                       {"folvan", Json::array()},
                                       {"shelf", Json::array()}}));
  EXPECT_EQ(bloc.state().status, AgentStatus::close);
}

TEST_F(AgentBlocTest, EditingSendsOnlyTheMaskAndTheKind) {
  AgentBloc& bloc = openEditor(AgentOpenModel::instance(*member(repotest::kAgentNone), true));
  EXPECT_TRUE(bloc.state().isEditing);
  // Editing starts from the member's own mask, not from the 960 given to a found account.
  EXPECT_EQ(bloc.state().access, 64);
  run(bloc, app::AgentAccessChangeEvent{AgentAccess::phoneBook, true});
  clearRequests();
  run(bloc, app::AgentSubmitEvent{});
  const auto puts = sent("PUT", "agency/edit/" + repotest::kAgentNone);
  ASSERT_EQ(puts.size(), 1u);
  // phoneBook is bit 32, so 64 becomes 96. The member is named by the path, and the body has
  // neither his id nor any lists.
  EXPECT_EQ(puts[0].at("body"), (Json{{"access", 64 + 32}, {"type", 0}}));
  EXPECT_EQ(member(repotest::kAgentNone)->access, 96);
  EXPECT_EQ(bloc.state().status, AgentStatus::close);
}

TEST_F(AgentBlocTest, ARefusedSaveKeepsThePageAndAGoneMemberIsNotSent) {
  AgentBloc& bloc = openEditor(AgentOpenModel::instance(*member(repotest::kAgentNone), true));
  fault({{"path", "agency/edit/" + repotest::kAgentNone}, {"status", 400}, {"times", 1}});
  run(bloc, app::AgentSubmitEvent{});
  EXPECT_EQ(bloc.state().status, AgentStatus::normal);
  // The flag that holds back a second press must be down again after a refusal, or the next submit
  // could not go out.
  EXPECT_FALSE(bloc.isSaving());

  ASSERT_TRUE(localdb::AccountDbApi(db()).removeAgent(repotest::kAgentNone));
  clearRequests();
  run(bloc, app::AgentSubmitEvent{});
  // The first submit sent a request, while this one ends in missing without sending: the member is
  // looked up in the store beforehand.
  EXPECT_EQ(bloc.state().status, AgentStatus::missing);
  EXPECT_TRUE(sent("PUT", "agency/edit/" + repotest::kAgentNone).empty());
}

TEST_F(AgentBlocTest, AQueryThatIsNoOpenModelLeavesThePageEmpty) {
  // openEditor can only pass on a valid model, so the bloc is made by hand. Keeping it in editors
  // lets TearDown destroy it and wait until it is gone.
  editors.push_back(app::makeBloc<AgentBloc>(*app));
  AgentBloc& bloc = *editors.back();
  bloc.add(app::AgentInitialEvent{QString()});
  EXPECT_EQ(bloc.state().status, AgentStatus::open);
}

}  // namespace
