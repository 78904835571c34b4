// The friend and agent repositories against the server double and a real store: accounts found
// by typed numbers as unsaved users, friends kept on the server only, and agents changed on the
// server first and stored once it accepted.

#include <algorithm>

#include "folvan_test_fixture.h"
#include "local_database/api/account_db_api.h"
#include "local_database/api/agent_db_api.h"
#include "local_database/api/shelves_db_api.h"
#include "repository/agent_repository.h"
#include "repository/friend_repository.h"
#include "repository/initial_repository.h"
#include "server_repository_fixture.h"

using namespace repotest;

namespace {

using Ids = std::vector<std::string>;

// Typed numbers that are not all digits once normalised: nothing is sent for them.
const char* const kNotMobiles[] = {"", "0912 000 0008", "+989120000008", "09120000008/x", "۰۹۱۲abc"};

// Needs no preparation of its own: friends are not stored, so the tests start from the list the
// server double holds.
class FriendRepositoryTest : public ServerRepositoryTest {};

TEST_F(FriendRepositoryTest, FriendsAreUnsavedUsersWithOnlyTheirNameMobilePictureAndId) {
  const auto friends = app->friendRepository();
  const auto list = await(friends.getFriends());
  // The double starts with one friend; the counts in the next test build on the same start.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].serverId, kOtherManager);
  EXPECT_EQ(list[0].fullName, "مدیر دیگر");
  EXPECT_EQ(list[0].mobile, "09120000008");
  EXPECT_EQ(list[0].id, 0) << "not stored";

  // Entries that are no objects are skipped; keys beyond the four are not read.
  answerOnce("GET", "friend",
             Json::array({Json{{"_id", kAgentAll},
                               {"name_family", "الف"},
                               {"mobile", "09120000004"},
                               {"profile_image", "https://example.org/a.png"},
                               {"access", 64},
                               {"status", 2}},
                          5, "text", nullptr, Json::array(), Json{{"_id", kAgentNone}, {"mobile", 9120000005}}}));
  // Of the six entries two are objects, and only those become users, in their original order.
  const auto mixed = await(friends.getFriends());
  ASSERT_EQ(mixed.size(), 2u);
  EXPECT_EQ(mixed[0].image, "https://example.org/a.png");
  // The entry carried access 64 and status 2. Neither is taken over: access stays unset and the
  // status keeps the value 1.
  EXPECT_FALSE(mixed[0].access);
  EXPECT_EQ(mixed[0].status, 1);
  EXPECT_EQ(mixed[1].serverId, kAgentNone);
  // Only the field is dropped; the entry itself still counts as a friend.
  EXPECT_FALSE(mixed[1].mobile) << "a number that is no text is left out";

  answerOnce("GET", "friend", {{"_id", kAgentAll}});
  EXPECT_TRUE(await(friends.getFriends()).empty()) << "data that is no list";
  // A failed request gives the same empty list as having no friends, so a caller cannot tell the
  // two apart by the result.
  fault({{"path", "friend"}, {"method", "GET"}, {"status", 500}, {"times", 1}});
  EXPECT_TRUE(await(friends.getFriends()).empty());
}

TEST_F(FriendRepositoryTest, SearchAddAndRemove) {
  const auto friends = app->friendRepository();
  clearRequests();
  // The number is typed in Persian digits and must reach the server in ASCII ones, as the query
  // checked below shows.
  const auto found = await(friends.searchFriend("۰۹۱۲۰۰۰۰۰۰۴"));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->serverId, kAgentAll);
  EXPECT_EQ(only("GET", QStringLiteral("friend/search")).at("query").at("mobile"), "09120000004");
  EXPECT_FALSE(await(friends.searchFriend("09129999999"))) << "nobody holds it";

  // Cleared so that the empty log after the loop speaks for these five inputs alone.
  clearRequests();
  for (const char* typed : kNotMobiles) EXPECT_FALSE(await(friends.searchFriend(typed))) << typed;
  EXPECT_TRUE(requests().empty());

  EXPECT_TRUE(await(friends.addFriend(kAgentAll)));
  EXPECT_EQ(only("POST", QStringLiteral("friend")).at("body"), (Json{{"friend_id", kAgentAll}}));
  // The server refuses the second request and the call passes that on. The list then holds two
  // friends, the original one and this one, with no duplicate.
  EXPECT_FALSE(await(friends.addFriend(kAgentAll))) << "already a friend";
  EXPECT_EQ(await(friends.getFriends()).size(), 2u);

  EXPECT_TRUE(await(friends.removeFriend(kAgentAll)));
  // Checked before the second removal, which puts another DELETE for the same path into the log.
  EXPECT_EQ(only("DELETE", QString::fromStdString("friend/" + kAgentAll)).at("method"), "DELETE");
  EXPECT_FALSE(await(friends.removeFriend(kAgentAll))) << "no longer a friend";
  EXPECT_EQ(await(friends.getFriends()).size(), 1u);
}

// Starts from a store that already holds the binders, the shelves and the agency's agents, so that
// a test can follow a change from the request down to the stored access lists.
class AgentRepositoryTest : public ServerRepositoryTest {
 protected:
  void SetUp() override {
    // Without the wrapper a fatal failure in the base set-up would only end that function, and the
    // lines below would run on an unfinished fixture.
    ASSERT_NO_FATAL_FAILURE(ServerRepositoryTest::SetUp());
    // With live notices silenced, a change seen in the store comes from the repository's handling
    // of the answer.
    world.post(QStringLiteral("sockets/*/mute"));
    storeSmallWorldFolvans(db());
    // Agents are downloaded into the store here; the tests edit and remove them as existing rows.
    ASSERT_TRUE(await(repository::InitialRepository(app->folvanApi(), db()).getAgent(1)).succeeded());
    // Comes last so that the set-up's own requests are not counted by the tests.
    clearRequests();
  }

  std::optional<localdb::User> agent(const std::string& serverId) const {
    return localdb::AccountDbApi(db()).findUserByServerId(serverId);
  }
  // An unknown binder and a binder without an access list both give false. Tests therefore assert
  // a true state first where a later false is meant to show a withdrawal.
  bool opensBinder(const std::string& binder, const std::string& agentId) const {
    const auto folvan = localdb::FolvanDbApi(db()).findByServerId(binder);
    const auto access = folvan ? folvan->access.value_or(Ids()) : Ids();
    return std::find(access.begin(), access.end(), agentId) != access.end();
  }
  // Searches the stored shelves by server id; as with binders, a shelf that is not stored counts
  // as not opened.
  bool opensShelf(const std::string& shelf, const std::string& agentId) const {
    for (const auto& shelves : localdb::ShelvesDbApi(db()).getShelves()) {
      if (shelves.serverId != shelf) continue;
      const auto access = shelves.access.value_or(Ids());
      return std::find(access.begin(), access.end(), agentId) != access.end();
    }
    return false;
  }
};

TEST_F(AgentRepositoryTest, AnAccountIsFoundByItsTypedNumber) {
  const auto agents = app->agentRepository();
  const auto found = await(agents.findAccount("۰۹۱۲۰۰۰۰۰۰۸"));
  ASSERT_TRUE(found);
  EXPECT_EQ(only("GET", QStringLiteral("agency/find/09120000008")).at("method"), "GET");
  EXPECT_EQ(found->serverId, kOtherManager);
  EXPECT_EQ(found->fullName, "مدیر دیگر");
  EXPECT_EQ(found->id, 0);
  // Finding an account must not turn it into an agent, so the lookup returns a user with id 0 and
  // leaves the store alone.
  EXPECT_FALSE(agent(kOtherManager)) << "nothing is stored";
  EXPECT_FALSE(await(agents.findAccount("09129999999")));

  clearRequests();
  // Here the number becomes part of the request path, so an input like "09120000008/x" would
  // change which address is asked.
  for (const char* typed : kNotMobiles) EXPECT_FALSE(await(agents.findAccount(typed))) << typed;
  EXPECT_TRUE(requests().empty());
}

TEST_F(AgentRepositoryTest, ANewAgentIsStoredWithTheBindersAndShelvesOpenedToIt) {
  const auto agents = app->agentRepository();
  // The shelf list is missing while the binder list is given; for a new agent that is refused
  // before anything is sent.
  EXPECT_FALSE(await(agents.saveAgent(64, kOtherManager, false, std::nullopt, 0, Ids{kRent})));
  EXPECT_TRUE(requests().empty()) << "a new agent needs both lists";

  // A grant left here from an earlier membership does not outlive the lists of the new one.
  localdb::AgentDbApi(db()).changeFolvanAccess({kApartmentSale}, kOtherManager, {});
  localdb::AgentDbApi(db()).changeShelvesAccess({kSaleShelf}, kOtherManager, {});
  // Makes sure the old grant really is there; otherwise its absence after the call would prove
  // nothing.
  ASSERT_TRUE(opensBinder(kApartmentSale, kOtherManager));

  // The lists given here replace what was open before: afterwards only the rent binder and the
  // rent shelf are open, and the two older sale grants are gone.
  const auto added = await(agents.saveAgent(64, kOtherManager, false, Ids{kRentShelf}, 0, Ids{kRent}));
  ASSERT_TRUE(added);
  EXPECT_EQ(
      only("POST", QStringLiteral("agency")).at("body"),
      (Json{{"access", 64}, {"type", 0}, {"agent_id", kOtherManager}, {"folvan", {kRent}}, {"shelf", {kRentShelf}}}));
  EXPECT_NE(added->id, 0);
  EXPECT_EQ(added->serverId, kOtherManager);
  EXPECT_EQ(added->access, 64);
  // The returned user is the stored row, with the same local id.
  EXPECT_EQ(agent(kOtherManager)->id, added->id);
  EXPECT_TRUE(opensBinder(kRent, kOtherManager));
  EXPECT_TRUE(opensShelf(kRentShelf, kOtherManager));
  EXPECT_FALSE(opensBinder(kApartmentSale, kOtherManager));
  EXPECT_FALSE(opensShelf(kSaleShelf, kOtherManager));

  // Refused (an agent already): the stored agent stays as it was.
  EXPECT_FALSE(await(agents.saveAgent(2, kOtherManager, false, Ids{}, 1, Ids{})));
  // The refused call asked for access 2, so the 64 from the first call shows that nothing was
  // overwritten.
  EXPECT_EQ(agent(kOtherManager)->access, 64);
}

TEST_F(AgentRepositoryTest, AnEditSendsOnlyAccessAndTypeButAppliesTheGivenListsHere) {
  const auto agents = app->agentRepository();
  ASSERT_FALSE(opensBinder(kVillaSale, kAgentAll));
  // Unlike a new agent, an edit may leave a list out. The binder list is given and takes effect in
  // the store, although the request body below carries only access and type.
  const auto edited = await(agents.saveAgent(2, kAgentAll, true, std::nullopt, 1, Ids{kVillaSale}));
  ASSERT_TRUE(edited);
  EXPECT_EQ(only("PUT", QString::fromStdString("agency/edit/" + kAgentAll)).at("body"),
            (Json{{"access", 2}, {"type", 1}}));
  EXPECT_EQ(agent(kAgentAll)->access, 2);
  EXPECT_EQ(agent(kAgentAll)->agentType, localdb::AgentType::secretary);
  EXPECT_TRUE(opensBinder(kVillaSale, kAgentAll));

  // After a refusal neither the access number nor either list may change. The values asked for
  // differ from the stored ones, so a partial write would show.
  fault({{"path", "agency/edit/" + kAgentAll}, {"status", 500}, {"times", 1}});
  EXPECT_FALSE(await(agents.saveAgent(64, kAgentAll, true, Ids{kRentShelf}, 0, Ids{kRent})));
  EXPECT_EQ(agent(kAgentAll)->access, 2);
  EXPECT_FALSE(opensBinder(kRent, kAgentAll));
  EXPECT_FALSE(opensShelf(kRentShelf, kAgentAll));
}

TEST_F(AgentRepositoryTest, AccessChangesFollowTheServer) {
  const auto agents = app->agentRepository();
  ASSERT_TRUE(opensShelf(kSaleShelf, kAgentAll));
  // The first list is opened and the last one closed, which the body names add and remove. Both
  // halves have to reach the store from one call.
  EXPECT_TRUE(await(agents.changeShelvesAccess({kRentShelf}, kAgentAll, {kSaleShelf})));
  EXPECT_EQ(only("PUT", QStringLiteral("agency/shelf_access")).at("body"),
            (Json{{"agent_id", kAgentAll}, {"add", {kRentShelf}}, {"remove", {kSaleShelf}}}));
  EXPECT_TRUE(opensShelf(kRentShelf, kAgentAll));
  EXPECT_FALSE(opensShelf(kSaleShelf, kAgentAll));

  ASSERT_TRUE(opensBinder(kApartmentSale, kAgentAll));
  EXPECT_TRUE(await(agents.changeFolvanAccess({kRent}, kAgentAll, {kApartmentSale})));
  EXPECT_EQ(only("PUT", QStringLiteral("agency/folvan_access")).at("body"),
            (Json{{"agent_id", kAgentAll}, {"add", {kRent}}, {"remove", {kApartmentSale}}}));
  EXPECT_TRUE(opensBinder(kRent, kAgentAll));
  EXPECT_FALSE(opensBinder(kApartmentSale, kAgentAll));

  // Both faults are set up front; each waits for its own path and is used up by one call.
  fault({{"path", "agency/folvan_access"}, {"status", 500}, {"times", 1}});
  fault({{"path", "agency/shelf_access"}, {"status", 500}, {"times", 1}});
  EXPECT_FALSE(await(agents.changeFolvanAccess({kVillaSale}, kAgentAll, {kRent})));
  EXPECT_FALSE(await(agents.changeShelvesAccess({kSaleShelf}, kAgentAll, {})));
  EXPECT_TRUE(opensBinder(kRent, kAgentAll));
  EXPECT_FALSE(opensBinder(kVillaSale, kAgentAll));
  EXPECT_FALSE(opensShelf(kSaleShelf, kAgentAll));
}

TEST_F(AgentRepositoryTest, StatusAndRemovalReachTheStoreOnceAccepted) {
  const auto agents = app->agentRepository();
  EXPECT_TRUE(await(agents.changeAgentStatus(kAgentAll, 2)));
  // The new status travels under the key "type", together with an empty text.
  EXPECT_EQ(only("PUT", QString::fromStdString("agency/change_status/" + kAgentAll)).at("body"),
            (Json{{"type", 2}, {"text", ""}}));
  EXPECT_EQ(agent(kAgentAll)->status, 2);
  fault({{"path", "agency/change_status/" + kAgentAll}, {"status", 500}, {"times", 1}});
  EXPECT_FALSE(await(agents.changeAgentStatus(kAgentAll, 1)));
  EXPECT_EQ(agent(kAgentAll)->status, 2);

  clearRequests();
  // Only the first deletion fails, so the agent must still be stored after it, and the repeated
  // call goes through.
  fault({{"path", "agency"}, {"method", "DELETE"}, {"status", 500}, {"times", 1}});
  EXPECT_FALSE(await(agents.removeAgent(kAgentNone)));
  EXPECT_TRUE(agent(kAgentNone));
  EXPECT_TRUE(await(agents.removeAgent(kAgentNone)));
  // Two deletions are in the log by now, the refused one first, so the last entry is the one to
  // check.
  EXPECT_EQ(sent("DELETE", QStringLiteral("agency")).back().at("body"), (Json{{"agent_id", kAgentNone}}));
  EXPECT_FALSE(agent(kAgentNone));

  // Already gone here (a live notice came first): the server is asked all the same, and once it
  // accepted the agent is gone as asked.
  ASSERT_TRUE(localdb::AccountDbApi(db()).removeAgent(kViceManager));
  // Clears the earlier deletions, so the single DELETE expected below belongs to this agent.
  clearRequests();
  EXPECT_TRUE(await(agents.removeAgent(kViceManager)));
  EXPECT_EQ(only("DELETE", QStringLiteral("agency")).at("body"), (Json{{"agent_id", kViceManager}}));
}

}  // namespace
