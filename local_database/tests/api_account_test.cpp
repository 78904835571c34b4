// The account facade over a real store: sign-in answers, sign-out, the signed-in user,
// agents, cities and settings.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "dao_test_support.h"
#include "dao_users_json_support.h"
#include "local_database/api/account_db_api.h"
#include "local_database/dao/form_dao.h"
#include "local_database/model/query_handles.h"
#include "local_database/util/get_members.h"

namespace {

using localdb::AccountDbApi;
using localdb::User;
using localdb::UserType;
using Json = nlohmann::ordered_json;

// The id is overwritten in the account and also builds both tokens, so "acc-1" answers with
// "r-acc-1" and "a-acc-1" and a test can tell whose tokens were stored. The rest of the fixture
// stays as it is: the image is "acc-9.jpg" whatever id is passed.
Json agencyReply(const std::string& id = "acc-9") {
  Json account = userjson::fixture("account.json");
  account["_id"] = id;
  return Json{{"data", {{"account", account}, {"refresh_token", "r-" + id}, {"access_token", "a-" + id}}}};
}

// Signing in as agent "agent-7" of the agency "acc-9".
Json agentReply() {
  Json account = userjson::fixture("signin_agent.json");
  // The fixture nests the agency inside the agent's account under "user_ref". It is copied out
  // before the erase and put under the "agent" link, so "account" holds the agent alone and
  // "agent.user_ref" holds the agency.
  Json agency = account["user_ref"];
  account.erase("user_ref");
  // The agent login test reads these values back from the stored agent: access 5, type 1 as
  // secretary, status 1, and a false syncData from the 64 in "reset".
  Json agent{{"_id", "link-1"}, {"user_ref", agency}, {"access", 5}, {"type", 1},
             {"status", {{"type", 1}}}, {"reset", Json::array({64})}};
  return Json{{"data", {{"account", account}, {"agent", agent}, {"refresh_token", "r-7"}, {"access_token", "a-7"}}}};
}

class AccountApiTest : public ::testing::Test {
 protected:
  // Members are constructed in declaration order, and api takes the database from store, so store
  // has to stay above it.
  daotest::Store store;
  AccountDbApi api{store.db()};
  objectstore::Box<User> users() { return store.db().obxStore().box<User>(); }
  // Reads the record through the box and not through the facade, so a test sees what is stored and
  // not what the facade remembers. The type is part of the condition because agencies and agents
  // share the User box. The result is empty when nothing matches.
  std::optional<User> stored(const std::string& serverId, UserType type) {
    return users().query(localdb::User_.serverId.equals(serverId) &
                         localdb::User_.dbUserType.equals(localdb::code(type)))
        .build()
        .findFirst();
  }
};

TEST_F(AccountApiTest, AnAgencyLoginBecomesTheCurrentUserWithItsTokens) {
  // An account is signed in beforehand so that the login has a current user to replace. The copy
  // in before goes stale at that point, which is why its record is fetched again by id further
  // down.
  const User before = store.signIn("acc-old");
  api.login(agencyReply());
  const auto user = stored("acc-9", UserType::user);
  ASSERT_TRUE(user);
  EXPECT_TRUE(user->current);
  EXPECT_TRUE(user->loggedIn);
  EXPECT_EQ(user->accessToken, "a-acc-9");
  EXPECT_EQ(user->refreshToken, "r-acc-9");
  EXPECT_FALSE(user->syncData) << "the account's reset holds 64";
  EXPECT_FALSE(users().get(before.id)->current);
  ASSERT_TRUE(api.getCurrentUser());
  EXPECT_EQ(api.getCurrentUser()->id, user->id);

  // Signing in again to the stored account updates the same record.
  api.login(agencyReply());
  // The local id is compared with the one read before the second login, so a login that removed
  // the record and inserted a new one would fail here, and so would one that left two current
  // records with the wrong one found.
  EXPECT_EQ(stored("acc-9", UserType::user)->id, user->id);
  EXPECT_EQ(api.findAccessToken("acc-9", UserType::user, ""), "a-acc-9");
}

TEST_F(AccountApiTest, AnAgentLoginStoresTheAgencyUntouchedAndTheAgentAsCurrent) {
  api.login(agencyReply());  // the agency account is signed in on this machine already
  api.login(agentReply());
  const auto agency = stored("acc-9", UserType::user);
  const auto agent = stored("agent-7", UserType::agent);
  ASSERT_TRUE(agency && agent);
  EXPECT_FALSE(agency->current);
  EXPECT_EQ(agency->accessToken, "a-acc-9") << "the agency keeps its own tokens";
  EXPECT_TRUE(agent->current);
  EXPECT_EQ(agent->accessToken, "a-7");
  // The relation holds the agency's local id, not its server id "acc-9".
  EXPECT_EQ(agent->parent.targetId(), agency->id);
  EXPECT_EQ(agent->access, 5);
  EXPECT_EQ(agent->agentType, localdb::AgentType::secretary);
  EXPECT_EQ(agent->status, 1);
  EXPECT_FALSE(agent->syncData);
  // With an agent signed in, the current manager is the agency the agent belongs to, although the
  // agency's own current flag is off.
  EXPECT_EQ(api.getCurrentManager()->id, agency->id);
  EXPECT_EQ(api.findAccessToken("agent-7", UserType::agent, "acc-9"), "a-7");
}

TEST_F(AccountApiTest, ABrokenLoginReplyStoresNothingAndKeepsTheSignedInUser) {
  const User before = store.signIn("acc-old");
  // Taken after signIn, so the signed-in account is already counted and a record left behind by a
  // failed login shows as a difference.
  const auto count = users().count();
  // Each entry damages one part of a reply that is otherwise complete. The agent entry keeps a
  // valid account and valid tokens, so only the missing agency under the link can make that login
  // fail.
  const std::vector<std::pair<const char*, std::function<void(Json&)>>> cases = {
      {"no data", [](Json& r) { r.erase("data"); }},
      {"no account", [](Json& r) { r["data"].erase("account"); }},
      {"no access token", [](Json& r) { r["data"].erase("access_token"); }},
      {"no refresh token", [](Json& r) { r["data"].erase("refresh_token"); }},
      {"token not text", [](Json& r) { r["data"]["access_token"] = 5; }},
      {"agent without its agency", [](Json& r) { r["data"]["agent"] = Json{{"_id", "link"}}; }},
  };
  for (const auto& [name, spoil] : cases) {
    SCOPED_TRACE(name);
    // Built anew in each pass so that damage does not add up from case to case. The id "acc-new"
    // is not in the store, so saving the account before the failure would raise the user count.
    Json reply = agencyReply("acc-new");
    spoil(reply);
    EXPECT_THROW(api.login(reply), localdb::JsonTypeError);
    EXPECT_EQ(users().count(), count);
    ASSERT_TRUE(api.getCurrentUser(false));
    // Both reads are checked: the one with false goes to the store, the default one answers from
    // the cached user. A failed login must leave the two in agreement.
    EXPECT_EQ(api.getCurrentUser(false)->id, before.id);
    EXPECT_EQ(api.getCurrentUser()->id, before.id);
  }
}

TEST_F(AccountApiTest, LogoutHandsOverToAnotherSignedInAccount) {
  // The second login makes acc-2 current but leaves acc-1 signed in, which gives the first logout
  // an account to hand over to. After the second logout no signed-in account remains, and both the
  // cached and the stored answer are empty.
  api.login(agencyReply("acc-1"));
  api.login(agencyReply("acc-2"));
  api.logout();
  ASSERT_TRUE(api.getCurrentUser());
  EXPECT_EQ(api.getCurrentUser()->serverId, "acc-1");
  EXPECT_FALSE(stored("acc-2", UserType::user)->loggedIn);
  api.logout();
  EXPECT_FALSE(api.getCurrentUser());
  EXPECT_FALSE(api.getCurrentUser(false));
}

TEST_F(AccountApiTest, GetCurrentUserWithoutCacheReadsTheStore) {
  api.login(agencyReply("acc-1"));
  User other = dbtest::account("acc-2");
  other.current = true;
  // The flag moves from acc-1 to acc-2 by writing edited copies straight to the box. Clearing
  // acc-1 matters as much as setting acc-2, since two current records would leave the uncached
  // read with more than one match.
  User first = *stored("acc-1", UserType::user);
  first.current = false;
  users().put(first);  // behind the database object's back
  users().put(other);
  EXPECT_EQ(api.getCurrentUser()->serverId, "acc-1");
  EXPECT_EQ(api.getCurrentUser(false)->serverId, "acc-2");
  // Called without an argument it takes the current user from the store again, so the default read
  // now follows the change and answers acc-2 instead of acc-1.
  api.setCurrentUser();
  EXPECT_EQ(api.getCurrentUser()->serverId, "acc-2");
}

TEST_F(AccountApiTest, AgentsAreListedSearchedAndReplaced) {
  const User manager = store.signIn("acc-1");
  // Save order, name order and type order all differ here, so the lists expected below can tell
  // which of them was used.
  for (const auto& [id, name, type] : std::vector<std::tuple<std::string, std::string, int>>{
           {"ag-b", "بهرام", 0}, {"ag-a", "آرش", 2}, {"ag-c", "پری", 1}}) {
    api.saveAgentWithData(Json{{"agent_ref", {{"_id", id}, {"mobile", "0912"}, {"name_family", name}}},
                               {"access", 1}, {"type", type}, {"status", {{"type", 1}}}});
  }
  auto names = [](const std::vector<User>& list) {
    std::vector<std::string> out;
    for (const auto& u : list) out.push_back(*u.serverId);
    return out;
  };
  EXPECT_EQ(names(api.getUserAgents(manager)), (std::vector<std::string>{"ag-b", "ag-a", "ag-c"}));
  // Sort 2 is by name, descending: پری, بهرام, آرش gives ag-c, ag-b, ag-a. Sorting by type would
  // have put ag-a, with type 2, at one end and ag-b at the other.
  EXPECT_EQ(names(api.searchUserAgents(manager, std::nullopt, 2)), (std::vector<std::string>{"ag-c", "ag-b", "ag-a"}));
  // A sort code that is not known, such as 7, falls back to the order in which the agents were
  // saved.
  EXPECT_EQ(names(api.searchUserAgents(manager, std::nullopt, 7)), (std::vector<std::string>{"ag-b", "ag-a", "ag-c"}));
  EXPECT_EQ(names(api.searchUserAgents(manager, "پر", 1)), (std::vector<std::string>{"ag-c"}));
  ASSERT_TRUE(api.findUserByServerId("ag-a"));
  EXPECT_EQ(api.findUserByServerId("ag-a")->agentType, localdb::AgentType::viceManager);

  // With a null first argument nothing takes the place of the agent named in the record, so ag-b
  // is simply gone. That is why the removeAgent call for the same id then answers false.
  api.agentReplace(nullptr, Json{{"agent_ref", {{"_id", "ag-b"}}}, {"access", 1}, {"type", 0}, {"status", {{"type", 1}}}});
  EXPECT_FALSE(api.findUserByServerId("ag-b"));
  EXPECT_FALSE(api.removeAgent("ag-b"));
  EXPECT_TRUE(api.removeAgent("ag-c"));
  EXPECT_THROW(api.saveAgentWithData(Json{{"access", 1}}), localdb::JsonTypeError);
}

TEST_F(AccountApiTest, MobileNumbersOfSignedInAccountsAreListedOnce) {
  User one = dbtest::account("acc-1");
  one.mobile = "0912";
  one.loggedIn = true;
  User two = dbtest::account("acc-2");
  two.mobile = "0912";
  two.loggedIn = true;
  User three = dbtest::account("acc-3");
  three.loggedIn = true;
  User out = dbtest::account("acc-4");
  out.mobile = "0935";
  for (User* u : {&one, &two, &three, &out}) users().put(*u);
  // The two accounts with 0912 give one entry, and acc-3, signed in without a number, gives an
  // empty string and is not skipped. 0935 is missing because acc-4 was not marked as signed in.
  EXPECT_EQ(api.getMyMobileNumbers(), (std::vector<std::string>{"0912", ""}));
}

TEST_F(AccountApiTest, UpdateTimeMovesOnlyTheAccountOwnersTime) {
  store.signIn("acc-1");
  api.updateTime(1234);
  const auto owner = api.getCurrentManager();
  EXPECT_EQ(owner->updatedDate, 1234);
  // Moving the time also leaves syncData false on the owner's record.
  EXPECT_FALSE(owner->syncData);
  EXPECT_TRUE(api.setNationalCode());
  EXPECT_EQ(api.getCurrentUser(false)->identityVerified, true);
}

TEST_F(AccountApiTest, SettingsHideFormTogglesAndABrokenFormChangesNothing) {
  store.signIn("acc-1");
  store.db().getDao<localdb::FormDao>().initFormDb(daotest::formFixture("form_structure.json"));
  const auto toggles = store.db().obxStore().box<localdb::FormToggle>().getAll();
  ASSERT_FALSE(toggles.empty());
  // A reference into toggles, so that list must stay alive for as long as t is used.
  const auto& t = toggles.front();
  // The first entry carries the keys of a real toggle and the second matches none, so two entries
  // must yield exactly one hidden toggle.
  const Json form = Json::array({Json{{"key", t.key.value_or(0)}, {"parent_key", t.parentKey.value_or("")}},
                                 Json{{"key", -1}, {"parent_key", "none"}}});
  // The form travels as text inside the setting, a JSON document dumped to a string, and not as a
  // nested array.
  api.applySettings(Json{{"setting", {{"form", form.dump()}}}});
  EXPECT_EQ(api.getCurrentUser(false)->invisibleToggles.size(), 1u);
  EXPECT_ANY_THROW(api.applySettings(Json{{"setting", {{"form", "not json"}}}}));
  // The size is still 1 from the good form, so the text that could not be parsed failed before the
  // earlier toggles were touched.
  EXPECT_EQ(api.getCurrentUser(false)->invisibleToggles.size(), 1u);
}

TEST_F(AccountApiTest, CitiesAreNeededUntilTheFirstImport) {
  EXPECT_TRUE(api.needToGetCities());
  // The reply mixes provinces and cities in one list. Only c1 has a "province_ref", so it is the
  // one entry that getCities returns; p1 is its province.
  EXPECT_TRUE(api.initCities(Json::parse(R"({"data": [{"_id": "p1", "name": "فارس"},
      {"_id": "c1", "name": "شیراز", "province_ref": "p1"}]})")));
  EXPECT_FALSE(api.needToGetCities());
  ASSERT_EQ(api.getCities().size(), 1u);
  EXPECT_EQ(api.getCities()[0].title, "شیراز");
}

TEST_F(AccountApiTest, MediaOfTheSignedInUserIsClearedEverywhere) {
  api.login(agencyReply("acc-1"));
  ASSERT_EQ(api.getCurrentUser()->image, "acc-9.jpg");
  // The name must match the stored image as well as the account: "other.jpg" leaves it alone,
  // "acc-9.jpg" clears it.
  api.removeMedia("acc-1", "other.jpg");
  EXPECT_EQ(api.getCurrentUser()->image, "acc-9.jpg");
  api.removeMedia("acc-1", "acc-9.jpg");
  // The default read answers from the cached user, so the cached copy has to be cleared along with
  // the record. The image becomes an empty string, not an absent value.
  EXPECT_EQ(api.getCurrentUser()->image, "");
}

}  // namespace
