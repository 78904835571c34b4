/*
 * Feeds server JSON to UserDao and checks the records it leaves behind: sign-in answers, account
 * settings, and notices about agents and persons. Most tests load a fixture, change or erase a few
 * keys, pass it on, and read the result back from a temporary store. What a key does often depends
 * on whether it is absent, null or blank, so the tests set these cases up separately. The agent
 * tests sign an account in first, because agents are stored under it.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "dao_test_support.h"
#include "dao_users_json_support.h"
#include "local_database/dao/user_dao.h"
#include "local_database/entities/entities.h"
#include "local_database/model/query_handles.h"
#include "local_database/util/get_members.h"

namespace {

using localdb::User;
using localdb::UserType;
using Json = nlohmann::ordered_json;

// Starts with nobody signed in. A test signs in through saveUser with JSON, or through the store
// when the JSON path is not what it checks.
class UsersJson : public ::testing::Test {
 protected:
  daotest::Store store;
  localdb::UserDao& users() { return store.users(); }
  template <class T>
  size_t count() {
    // Counts the box itself, so a companion record that no user links to any more is still
    // counted.
    return store.db().obxStore().box<T>().count();
  }
  // The record must exist: the result is dereferenced unchecked.
  User stored(int64_t id) { return *users().findById<User>(id); }
  // Signs in with fixed tokens, for tests in which the tokens play no part.
  User saveAccount(const Json& json, bool current = true) {
    return users().saveUser(json, "refresh-1", "access-1", current);
  }
};

// The answer describes the agent and carries its account under "user_ref". The account is needed
// as the agent's parent, but the login is the agent's, so just the agent gets the current and
// signed-in flags and the tokens.
TEST_F(UsersJson, SignInAnswerOfAnAgentStoresAccountThenAgentSignedIn) {
  const User agent = users().saveUser(userjson::fixture("signin_agent.json"), "r-7", "a-7", true);

  const auto account = users().findByServerId("acc-9", UserType::user);
  ASSERT_TRUE(account);
  EXPECT_FALSE(account->current);
  EXPECT_FALSE(account->loggedIn);
  // The fallback of true makes an unset field fail too: a blank code has to be stored as an
  // explicit false.
  EXPECT_FALSE(account->identityVerified.value_or(true));  // blank national code
  EXPECT_FALSE(account->sms_active);                        // "true" as text is not the JSON true

  const User a = stored(agent.id);
  EXPECT_EQ(a.userType, UserType::agent);
  EXPECT_EQ(a.parent.targetId(), account->id);
  EXPECT_TRUE(a.current);
  EXPECT_TRUE(a.loggedIn);
  EXPECT_EQ(a.agentType, localdb::AgentType::viceManager);
  EXPECT_EQ(a.access, 12);
  EXPECT_TRUE(a.identityVerified.value_or(false));
  EXPECT_TRUE(a.sms_active);
  EXPECT_EQ(a.email_verified, 1);
  EXPECT_EQ(a.info.target()->email, "sara@example.com");
  EXPECT_DOUBLE_EQ(*a.location.target()->lat, 35.7);
  EXPECT_EQ(store.db().currentUser()->id, a.id);
  EXPECT_EQ(users().findAccessToken("agent-7", UserType::agent, "acc-9"), "a-7");
  EXPECT_EQ(users().findRefreshToken("agent-7", UserType::agent, "acc-9"), "r-7");
  EXPECT_EQ(count<User>(), 2u);
}

// Records are matched by "_id", so three sign-ins with two different ids leave two users. The
// third updates the first record in place and takes the current flag back.
TEST_F(UsersJson, SigningInAgainUpdatesTheSameRecordAndMovesCurrent) {
  const User first = saveAccount(userjson::fixture("account.json"));
  Json other = userjson::fixture("account.json");
  other["_id"] = "acc-2";
  const User second = saveAccount(other);
  Json again = userjson::fixture("account.json");
  again["name_family"] = "نام تازه";
  const User third = saveAccount(again);

  EXPECT_EQ(third.id, first.id);
  EXPECT_EQ(count<User>(), 2u);
  EXPECT_EQ(stored(first.id).fullName, "نام تازه");
  EXPECT_TRUE(stored(first.id).current);
  EXPECT_FALSE(stored(second.id).current);
  // Losing the current flag does not sign an account out.
  EXPECT_TRUE(stored(second.id).loggedIn);
}

// The cases share one store and one account, so the mark is set anew in each round before the
// sign-in that is checked.
TEST_F(UsersJson, ResetCodeSixtyFourClearsSyncData) {
  struct Case {
    const char* name;
    Json reset;
    bool syncAfter;
  };
  const Case cases[] = {
      {"64 among others", Json::array({1, 64, 128}), false},
      {"without 64", Json::array({1, 128}), true},
      {"absent", Json(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json json = userjson::fixture("account.json");
    // Erased rather than set to null, so that this case really tests an absent key.
    if (c.reset.is_null()) json.erase("reset"); else json["reset"] = c.reset;
    User u = saveAccount(json);
    // Set after the first sign-in. The second sign-in, with the same JSON, is the one that either
    // clears the mark or keeps it.
    u.syncData = true;
    users().save(u);
    const User again = saveAccount(json);
    EXPECT_EQ(stored(again.id).syncData, c.syncAfter);
  }
}

TEST_F(UsersJson, AnAccountResetAlsoUnmarksTheAgentSigningIn) {
  for (const bool accountReset : {true, false}) {
    SCOPED_TRACE(accountReset);
    Json json = userjson::fixture("signin_agent.json");
    json["user_ref"]["reset"] = accountReset ? Json::array({64}) : Json::array();
    // With the agent's own list gone, a cleared mark can come just from the list of the account in
    // "user_ref".
    json.erase("reset");
    User agent = users().saveUser(json, "r-7", "a-7", true);
    agent.syncData = true;
    users().save(agent);
    const User again = users().saveUser(json, "r-7", "a-7", true);
    EXPECT_EQ(stored(again.id).syncData, !accountReset);
  }
}

TEST_F(UsersJson, ReplacedCompanionsAreRemovedAndAbsentInfoIsKept) {
  const User first = saveAccount(userjson::fixture("account.json"));
  // The old ids are kept from the first sign-in to check below that the record itself is gone, not
  // merely unlinked.
  const int64_t oldInfo = first.info.targetId();
  const int64_t oldLocation = first.location.targetId();
  ASSERT_NE(oldInfo, 0);
  ASSERT_NE(oldLocation, 0);

  // A new info and map replace the old records.
  saveAccount(userjson::fixture("account.json"));
  // Two sign-ins each brought an info and a location. One of each remains, so the replaced ones
  // were deleted.
  EXPECT_EQ(count<localdb::PersonalInfo>(), 1u);
  EXPECT_EQ(count<localdb::Location>(), 1u);
  EXPECT_FALSE(users().findById<localdb::PersonalInfo>(oldInfo));

  // Without "map" the location is cleared; without "info" the earlier info stays.
  Json bare = userjson::fixture("account.json");
  // The two absent keys act differently: a missing "map" deletes the location, while a missing
  // "info" changes nothing.
  bare.erase("map");
  bare.erase("info");
  const User after = saveAccount(bare);
  const User u = stored(after.id);
  EXPECT_EQ(u.location.targetId(), 0);
  EXPECT_EQ(count<localdb::Location>(), 0u);
  ASSERT_NE(u.info.targetId(), 0);
  // This value came with the earlier sign-in, so the info has kept its content as well as its
  // link.
  EXPECT_EQ(u.info.target()->telegram, "t");
  EXPECT_EQ(count<localdb::PersonalInfo>(), 1u);
}

TEST_F(UsersJson, ProfileImagePassesToTheSamePersonElsewhere) {
  // The same person is an agent of another agency.
  const User other = store.signIn("other-acc");
  // Has the same server id as the account in the fixture but sits under another account, so it is
  // a separate record of the same person.
  User asAgent = dbtest::agent("acc-9", other);
  asAgent.image = "old.jpg";
  users().save(asAgent);

  saveAccount(userjson::fixture("account.json"));
  // The sign-in is for the account record, yet the agent record takes over its image as well.
  EXPECT_EQ(stored(asAgent.id).image, "acc-9.jpg");
}

TEST_F(UsersJson, HiddenTogglesFollowTheSettingForm) {
  // A toggle must be stored before the setting can hide it, because the user links to the toggle
  // record.
  localdb::FormToggle shown;
  shown.key = 701;
  shown.parentKey = "condition";
  users().save(shown);

  Json json = userjson::fixture("account.json");
  // "form" is JSON text inside a string and lists the toggles to hide. The entry 701 matches the
  // stored toggle by key and parent key. The entry 9 has no stored toggle and is passed over, so
  // one hidden toggle results.
  json["setting"] = {{"form", R"([{"key": 701, "parent_key": "condition"}, {"key": 9, "parent_key": "none"}])"}};
  const User u = saveAccount(json);
  ASSERT_EQ(stored(u.id).invisibleToggles.size(), 1u);
  EXPECT_EQ(stored(u.id).invisibleToggles[0].id, shown.id);

  // An empty list is a statement of its own: nothing is hidden any longer.
  users().applySettings(Json{{"form", "[]"}}, stored(u.id));
  EXPECT_EQ(stored(u.id).invisibleToggles.size(), 0u);
  users().applySettings(json["setting"], stored(u.id));
  EXPECT_EQ(stored(u.id).invisibleToggles.size(), 1u);

  // A colleague's account as others hear it leaves the setting out: what is stored stays.
  json.erase("setting");
  saveAccount(json);
  EXPECT_EQ(stored(u.id).invisibleToggles.size(), 1u);
  // Null differs from a missing key: it clears the hidden toggles.
  json["setting"] = nullptr;
  saveAccount(json);
  EXPECT_EQ(stored(u.id).invisibleToggles.size(), 0u);
}

// The saved match conditions come with the account's setting, with or without a form, from a
// sign-in answer and from a live "setting"; a setting that does not hold them forgets them.
TEST_F(UsersJson, SavedMatchConditionsFollowTheSetting) {
  // Kept as the text that came in, so the checks below compare it character by character.
  const std::string saved = R"({"5e0000000000000000001005":[{"key":"price.price_2","value":{"value_1":"9"}}]})";
  Json json = userjson::fixture("account.json");
  json["setting"] = {{"match_filter", saved}};
  const User u = saveAccount(json);
  EXPECT_EQ(stored(u.id).matchFilters, saved);
  EXPECT_TRUE(stored(u.id).invisibleToggles.empty()) << "no form: nothing hidden";

  // This setting is present but has no "match_filter", which removes the saved conditions. A
  // sign-in without any "setting" keeps them.
  users().applySettings(Json{{"form", "[]"}}, stored(u.id));
  EXPECT_FALSE(stored(u.id).matchFilters);
  users().applySettings(Json{{"form", "[]"}, {"match_filter", saved}}, stored(u.id));
  EXPECT_EQ(stored(u.id).matchFilters, saved);

  // Three ways to be wrong: a list instead of an object, an object whose value is not a list, and
  // text that does not parse. All three surface as JsonTypeError.
  for (const char* bad : {"[]", R"({"a":1})", "{"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(users().applySettings(Json{{"match_filter", bad}}, stored(u.id)), localdb::JsonTypeError);
    EXPECT_EQ(stored(u.id).matchFilters, saved) << "a broken setting changes nothing";
  }
  json.erase("setting");
  saveAccount(json);
  EXPECT_EQ(stored(u.id).matchFilters, saved) << "left out: kept";
  json["setting"] = nullptr;
  saveAccount(json);
  EXPECT_FALSE(stored(u.id).matchFilters);
}

// The agent answer also holds a complete account under "user_ref". A count of zero therefore shows
// that the account is not left behind when the agent's part fails.
TEST_F(UsersJson, MissingRequiredKeysFailAndStoreNothing) {
  const char* required[] = {"_id", "mobile"};
  for (const char* key : required) {
    SCOPED_TRACE(key);
    Json json = userjson::fixture("signin_agent.json");
    json.erase(key);
    EXPECT_THROW(users().saveUser(json, std::nullopt, std::nullopt, true), localdb::JsonTypeError);
    EXPECT_EQ(count<User>(), 0u);
    EXPECT_FALSE(store.db().currentUser());
  }
  Json badForm = userjson::fixture("account.json");
  // The key is the text "701" where a number is needed. A fault this deep in the setting still
  // stops the whole sign-in.
  badForm["setting"] = {{"form", R"([{"key": "701", "parent_key": "condition"}])"}};
  EXPECT_THROW(saveAccount(badForm), localdb::JsonTypeError);
  EXPECT_EQ(count<User>(), 0u);
}

// Adds a signed-in account to the base fixture. Agents saved from JSON become children of that
// account, although their JSON does not name it.
class Agents : public UsersJson {
 protected:
  void SetUp() override { account = store.signIn("acc-1"); }
  // Sends the type as its numeric code and always includes an access value, so a test can see when
  // a later notice clears it.
  User addAgent(const std::string& id, const std::string& name, localdb::AgentType type) {
    return users().saveAgent(Json{{"_id", id}, {"mobile", "0912"}, {"name_family", name},
                                  {"type", localdb::code(type)}, {"access", 1}});
  }
  User account;
};

TEST_F(Agents, SaveAgentSimpleStatusAndRemoval) {
  const User a = addAgent("ag-1", "علی", localdb::AgentType::agent);
  EXPECT_EQ(stored(a.id).parent.targetId(), account.id);
  EXPECT_FALSE(stored(a.id).current);

  // This notice names the agent under "agent_ref" and carries membership data alone. Here type 2
  // is read as viceManager.
  auto updated = users().saveAgentSimple(Json{{"agent_ref", {{"_id", "ag-1"}}}, {"type", 2}});
  ASSERT_TRUE(updated);
  EXPECT_EQ(stored(a.id).agentType, localdb::AgentType::viceManager);
  EXPECT_FALSE(stored(a.id).access);  // absent clears it
  EXPECT_EQ(stored(a.id).status, 0);
  // An unknown agent gives an empty result, whereas a missing "type" for a known one throws.
  EXPECT_FALSE(users().saveAgentSimple(Json{{"agent_ref", {{"_id", "nobody"}}}, {"type", 0}}));
  EXPECT_THROW(users().saveAgentSimple(Json{{"agent_ref", {{"_id", "ag-1"}}}}), localdb::JsonTypeError);

  EXPECT_TRUE(users().changeAgentStatus("ag-1", 3));
  EXPECT_EQ(stored(a.id).status, 3);
  EXPECT_FALSE(users().changeAgentStatus("nobody", 3));

  // The removed agent's files are left unassigned, not pointing at a missing user.
  localdb::File file;
  // The file is linked to both the account and the agent, and the removal has to reset the agent
  // link.
  file.user.setTargetId(account.id);
  file.agent.setTargetId(a.id);
  users().BaseDao::save(file);
  EXPECT_TRUE(users().removeAgent("ag-1"));
  EXPECT_FALSE(users().findById<User>(a.id));
  EXPECT_EQ(users().findById<localdb::File>(file.id)->agent.targetId(), 0);
  // The second removal finds no such agent and says so with false.
  EXPECT_FALSE(users().removeAgent("ag-1"));
}

// Two kinds of reference have to move to the new agent: the file holds the local record id, while
// the binder's access list holds server ids as text.
TEST_F(Agents, ReplacementTakesFilesAndBinderAccess) {
  const Json records = userjson::fixture("agent_records.json");
  const User leaving = addAgent("ag-old", "قدیم", localdb::AgentType::agent);
  localdb::File file;
  file.user.setTargetId(account.id);
  file.agent.setTargetId(leaving.id);
  users().BaseDao::save(file);
  localdb::Folvan binder;
  binder.serverId = "f-1";
  binder.user.setTargetId(account.id);
  binder.access = std::vector<std::string>{"ag-old", "ag-x"};
  users().BaseDao::save(binder);

  // The first argument is a pointer because a replacement may come without a new agent; the next
  // test passes null.
  users().agentReplace(&records["appended"], records["leaving"]);

  EXPECT_FALSE(users().findById<User>(leaving.id));
  // No parent is given, so this also shows that the new agent was stored under the signed-in
  // account.
  const auto taking = users().findByServerId("ag-new", UserType::agent);
  ASSERT_TRUE(taking);
  EXPECT_EQ(taking->agentType, localdb::AgentType::secretary);
  EXPECT_EQ(taking->access, 7);
  EXPECT_EQ(users().findById<localdb::File>(file.id)->agent.targetId(), taking->id);
  const auto access = users().findById<localdb::Folvan>(binder.id)->access.value();
  // The list is searched rather than compared as a whole, so the position of the new id does not
  // matter here.
  EXPECT_NE(std::find(access.begin(), access.end(), "ag-new"), access.end());
  EXPECT_EQ(std::find(access.begin(), access.end(), "ag-old"), access.end());
}

TEST_F(Agents, ReplacementWithoutAppendedOnlyRemoves) {
  const Json records = userjson::fixture("agent_records.json");
  const User leaving = addAgent("ag-old", "قدیم", localdb::AgentType::agent);
  // With nobody to take over, the leaving agent is still deleted.
  users().agentReplace(nullptr, records["leaving"]);
  EXPECT_FALSE(users().findById<User>(leaving.id));
  EXPECT_EQ(users().getAgents(account).size(), 0u);
}

// The text may match anywhere in a name: "12" finds both "رضا 12" and "امید 123". Persian digits
// in the search are treated as the Latin ones, so both spellings give the same list.
TEST_F(Agents, SearchFiltersByNameInAnyDigitsAndSorts) {
  addAgent("a1", "رضا 12", localdb::AgentType::viceManager);
  addAgent("a2", "امید 123", localdb::AgentType::agent);
  addAgent("a3", "بهرام", localdb::AgentType::secretary);

  auto names = [](const std::vector<User>& list) {
    std::vector<std::string> out;
    for (const auto& u : list) out.push_back(u.serverId.value_or(""));
    return out;
  };
  EXPECT_EQ(names(users().searchAgents(account, "۱۲", 0)), names(users().searchAgents(account, "12", 0)));
  EXPECT_EQ(users().searchAgents(account, "۱۲", 0).size(), 2u);
  // An empty text does not filter, and neither does a missing one below.
  EXPECT_EQ(users().searchAgents(account, "", 0).size(), 3u);
  // Sort 4 is the exact reverse of sort 3.
  EXPECT_EQ(names(users().searchAgents(account, std::nullopt, 3)), (std::vector<std::string>{"a2", "a3", "a1"}));
  EXPECT_EQ(names(users().searchAgents(account, std::nullopt, 4)), (std::vector<std::string>{"a1", "a3", "a2"}));
  EXPECT_EQ(names(users().getAgents(account)), (std::vector<std::string>{"a1", "a2", "a3"}));
}

// An edit is about the person, not about the place in an agency. The notice carries type 2, but
// the agent remains a secretary, while name and mobile change.
TEST_F(Agents, EditUserChangesEveryRecordOfThePersonButNotMembership) {
  const User a = addAgent("ag-1", "علی", localdb::AgentType::secretary);
  users().editUser(Json{{"_id", "ag-1"}, {"mobile", "0935"}, {"name_family", "علی تازه"}, {"type", 2}});
  EXPECT_EQ(stored(a.id).fullName, "علی تازه");
  EXPECT_EQ(stored(a.id).mobile, "0935");
  EXPECT_EQ(stored(a.id).agentType, localdb::AgentType::secretary);
}

// Others hear a person's account without its national code, e-mail and settings; another login
// of this device may be that person, so what the notice leaves out stays as stored.
TEST_F(Agents, EditUserKeepsWhatTheNoticeLeavesOut) {
  const User a = addAgent("ag-1", "علی", localdb::AgentType::agent);
  // The first notice is the full one and fills the fields that the second leaves out. A national
  // code that is not blank turns identityVerified on.
  users().editUser(Json{{"_id", "ag-1"}, {"mobile", "0935"}, {"national_code", "0012345678"}, {"email_verified", 2},
                        {"info", {{"email", "a@b.ir"}, {"site", "a.ir"}}}});
  users().editUser(Json{{"_id", "ag-1"}, {"mobile", "0935"}, {"name_family", "علی تازه"}, {"info", {{"site", "b.ir"}}}});
  const User after = stored(a.id);
  EXPECT_EQ(after.fullName, "علی تازه");
  EXPECT_TRUE(after.identityVerified.value_or(false));
  EXPECT_EQ(after.email_verified, 2);
  // The info is merged key by key: the second notice has an "info" with a site alone, so the site
  // changes and the e-mail stays.
  EXPECT_EQ(after.info.target()->email, "a@b.ir");
  EXPECT_EQ(after.info.target()->site, "b.ir");
  // Said by the person's own notice, a blank code and a null e-mail clear them.
  users().editUser(Json{{"_id", "ag-1"}, {"mobile", "0935"}, {"national_code", ""}, {"email_verified", nullptr},
                        {"info", {{"email", nullptr}}}});
  // Present but blank or null means cleared, in contrast to the absent keys above.
  EXPECT_FALSE(stored(a.id).identityVerified.value_or(false));
  EXPECT_FALSE(stored(a.id).email_verified);
  EXPECT_FALSE(stored(a.id).info.target()->email);
}

}  // namespace
