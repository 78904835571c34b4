/*
 * Exercises UserDao on a fresh temporary database for each test. One person may be stored several
 * times under the same server id, once as an account and once as an agent under each account, and
 * many cases check which of these records a call picks. The tests change objects in memory, save
 * them, and read the records back to see what was stored. They also compare the current user that
 * the database object holds, which has to follow sign-in, logout and saves without an explicit
 * refresh.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database_test_support.h"
#include "local_database/dao/user_dao.h"
#include "local_database/entities/city.h"
#include "local_database/entities/location.h"
#include "local_database/entities/personal_info.h"
#include "local_database/folvan_database.h"
#include "testsupport/temp_dir.h"

namespace {

using dbtest::account;
using dbtest::agent;
using localdb::AgentType;
using localdb::FolvanDatabase;
using localdb::User;
using localdb::UserDao;
using localdb::UserType;

// The directory is declared before the database, so it is destroyed after it. The DAO pointer is
// borrowed from the database and must not outlive it.
class UserDaoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db = std::make_unique<FolvanDatabase>(dir.path());
    db->init();
    dao = &db->getDao<UserDao>();
  }
  // Works on its own copy: save writes the new id into its argument, and the copy goes back to the
  // test with that id set.
  User stored(User u) {
    dao->save(u);
    return u;
  }
  // Objects held by a test do not follow later changes in the store, so expectations read the
  // record again. The record must exist, as the result is dereferenced unchecked.
  User reload(const User& u) { return *dao->findById<User>(u.id); }

  testsupport::TempDir dir;
  std::unique_ptr<FolvanDatabase> db;
  UserDao* dao = nullptr;
};

TEST_F(UserDaoTest, AnEmptyStoreHasNoCurrentUserAndNoAccount) {
  EXPECT_FALSE(dao->findCurrentUser().has_value());
  // With nobody signed in this gives a blank user with id 0 rather than nothing, whereas user()
  // reports the absence itself.
  const User fallback = dao->_getUser();
  EXPECT_EQ(fallback.id, 0);
  EXPECT_FALSE(fallback.userType.has_value());
  EXPECT_FALSE(dao->user().has_value());
  // Without an account an agent is looked for under parent 0.
  User orphan = agent("o1", User{});
  dao->save(orphan);
  auto found = dao->findByServerId("o1", UserType::agent);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->id, orphan.id);
}

TEST_F(UserDaoTest, LogoutMovesTheCurrentFlagToTheNextSignedInAccount) {
  User first = account("acc-1");
  first.accessToken = "a-1";
  first.refreshToken = "r-1";
  User second = account("acc-2");
  second.accessToken = "a-2";
  second.refreshToken = "r-2";
  dbtest::signIn(*dao, second);
  dbtest::signIn(*dao, first);  // signed in last, so current; the second stays signed in
  ASSERT_EQ(db->currentUser()->id, first.id);
  EXPECT_FALSE(reload(second).current);
  EXPECT_TRUE(reload(second).loggedIn);

  // One other record is still signed in, so it takes over the current flag. The record signed out
  // loses both flags.
  dao->logout();
  ASSERT_TRUE(db->currentUser().has_value());
  EXPECT_EQ(db->currentUser()->id, second.id);
  EXPECT_FALSE(reload(first).current);
  EXPECT_FALSE(reload(first).loggedIn);
  // The signed-out account's tokens are gone; the other account keeps its own.
  EXPECT_EQ(dao->findAccessToken("acc-1", UserType::user, ""), std::nullopt);
  EXPECT_EQ(dao->findRefreshToken("acc-1", UserType::user, ""), std::nullopt);
  EXPECT_EQ(dao->findAccessToken("acc-2", UserType::user, ""), "a-2");
  EXPECT_EQ(dao->findRefreshToken("acc-2", UserType::user, ""), "r-2");

  // Nobody signed in is left to take over, so there is no current user at all.
  dao->logout();
  EXPECT_FALSE(db->currentUser().has_value());
  EXPECT_FALSE(dao->getCurrentUser().has_value());
  EXPECT_FALSE(reload(second).loggedIn);

  dao->logout();  // nobody left: nothing happens
  EXPECT_FALSE(db->currentUser().has_value());
}

// The server id "p" is stored three times: as an account, as an agent of m1 and as an agent of m2.
// A lookup needs the type, and for agents the parent, to tell them apart.
TEST_F(UserDaoTest, OnePersonIsFoundByTypeAndAccount) {
  User m1 = stored(account("m1"));
  User m2 = stored(account("m2"));
  User asAccount = stored(account("p"));
  User underM1 = stored(agent("p", m1));
  User underM2 = stored(agent("p", m2));
  // Stored on purpose with an empty server id: without such a record, a search for "" would find
  // nothing even if empty ids were allowed to match.
  User blank = stored(account(std::string()));
  // Makes m1 the parent that is assumed when an agent is looked up without one.
  dbtest::signIn(*dao, m1);

  struct Case {
    const char* name;
    std::string serverId;
    UserType type;
    std::optional<int64_t> parent;
    std::optional<int64_t> expected;
  };
  // The parent is a local record id, not a server id. Without one, the agent "p" resolves to the
  // record under m1; with m2.id it resolves to the other. A given parent that has no such agent
  // yields nothing, with no fall back to the current account.
  const Case cases[] = {
      {"account record", "p", UserType::user, std::nullopt, asAccount.id},
      {"agent under the current account", "p", UserType::agent, std::nullopt, underM1.id},
      {"agent under a given account", "p", UserType::agent, m2.id, underM2.id},
      {"agent under an account without it", "p", UserType::agent, asAccount.id, std::nullopt},
      {"unknown type", "p", UserType::unknown, std::nullopt, std::nullopt},
      {"unknown server id", "q", UserType::user, std::nullopt, std::nullopt},
      {"empty server id never matches", "", UserType::user, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto found = dao->findByServerId(c.serverId, c.type, c.parent);
    EXPECT_EQ(found ? std::optional<int64_t>(found->id) : std::nullopt, c.expected);
  }
  EXPECT_EQ(dao->findUsersByServerId("p").size(), 3u);
  EXPECT_TRUE(dao->findUsersByServerId("").empty());
  // Shows that the blank record really is in the store, so the empty results above come from the
  // search and not from a failed save.
  EXPECT_NE(blank.id, 0);
}

// The user record refers to its info and location by id, so these must have ids before the user is
// written. After the save the caller's object holds the new target ids as well.
TEST_F(UserDaoTest, SavingAUserStoresItsCompanionsFirstAndRefreshesTheCache) {
  User u = account("s1");
  auto info = std::make_shared<localdb::PersonalInfo>();
  info->email = "a@b.c";
  u.info.setTarget(info);
  auto location = std::make_shared<localdb::Location>();
  location->lat = 35.7;
  u.location.setTarget(location);
  // Set by hand, without signing in, so that the save alone has to bring the new current user to
  // the database object.
  u.current = true;
  dao->save(u);

  EXPECT_NE(u.info.targetId(), 0);
  EXPECT_NE(u.location.targetId(), 0);
  auto again = reload(u);
  ASSERT_NE(again.info.target(), nullptr);
  EXPECT_EQ(again.info.target()->email, "a@b.c");
  ASSERT_NE(again.location.target(), nullptr);
  EXPECT_EQ(again.location.target()->lat, 35.7);
  // No explicit refresh: saving a user re-reads the current one.
  ASSERT_TRUE(db->currentUser().has_value());
  EXPECT_EQ(db->currentUser()->id, u.id);
}

// The user and its companions are saved as one unit. The info is valid by itself, so the empty
// list of infos afterwards shows that a failure at the city leaves nothing behind.
TEST_F(UserDaoTest, AFailedUserSaveStoresNothingOfIt) {
  localdb::City tehran;
  tehran.serverId = "city-1";
  dao->save(tehran);

  User u = account("s1");
  auto info = std::make_shared<localdb::PersonalInfo>();
  info->email = "lost@example.com";
  u.info.setTarget(info);
  auto duplicate = std::make_shared<localdb::City>();
  duplicate->serverId = "city-1";  // the city's server id is unique: the put fails
  u.city.setTarget(duplicate);
  EXPECT_ANY_THROW(dao->save(u));

  EXPECT_TRUE(dao->findAll<localdb::PersonalInfo>().empty());
  EXPECT_TRUE(dao->findAll<User>().empty());
  // The city saved before the failing call is still there, and the duplicate has not been added.
  EXPECT_EQ(dao->findAll<localdb::City>().size(), 1u);
}

TEST_F(UserDaoTest, SetCurrentClearsTheStoredCurrentRecord) {
  User a = account("a");
  dbtest::signIn(*dao, a);
  User b = account("b");
  // The flag is set on the object passed in and cleared on the stored record of the earlier
  // current user. That user stays signed in. The test then saves b itself before it expects b as
  // the current user.
  dao->setCurrent(b);
  EXPECT_TRUE(b.current);
  EXPECT_FALSE(reload(a).current);
  EXPECT_TRUE(reload(a).loggedIn);
  dao->save(b);
  EXPECT_EQ(db->currentUser()->id, b.id);
}

TEST_F(UserDaoTest, MobileNumbersOfSignedInRecordsComeOnce) {
  User a = account("a");
  a.mobile = "09120000000";
  a.loggedIn = true;
  User b = account("b");
  b.mobile = "09120000000";
  b.loggedIn = true;
  User c = account("c");
  c.loggedIn = true;  // no number
  User d = account("d");
  d.mobile = "09350000000";  // signed out
  for (User* u : {&a, &b, &c, &d}) dao->save(*u);
  // a and b share a number, which is listed once. c is signed in without a number and contributes
  // an empty string, so callers have to expect one in the list. The number of d is left out.
  EXPECT_EQ(dao->getMyMobileNumbers(), (std::vector<std::string>{"09120000000", ""}));
}

// An image is cleared when both the server id and the address match. The call reaches the account
// record and the agent record of the same person, and leaves another person with the same image
// alone.
TEST_F(UserDaoTest, RemoveMediaClearsOnlyTheMatchingImages) {
  User m = stored(account("m"));
  User asAccount = account("p");
  asAccount.image = "https://img/old.jpg";
  dbtest::signIn(*dao, asAccount);
  User asAgent = agent("p", m);
  asAgent.image = "https://img/old.jpg";
  dao->save(asAgent);
  User other = account("q");
  other.image = "https://img/old.jpg";
  dao->save(other);

  // Right person, wrong address: nothing is cleared.
  dao->removeMedia("p", "https://img/other.jpg");
  EXPECT_EQ(reload(asAccount).image, "https://img/old.jpg");

  dao->removeMedia("p", "https://img/old.jpg");
  EXPECT_EQ(reload(asAccount).image, "");
  EXPECT_EQ(reload(asAgent).image, "");
  EXPECT_EQ(reload(other).image, "https://img/old.jpg");
  // The account is the signed-in one, so the copy held by the database object has to lose the
  // image too.
  EXPECT_EQ(db->currentUser()->image, "");
}

// Access and refresh tokens are searched separately. The agent record under m1 has an access token
// but no refresh token, so one lookup can end at the agent and the other at the account.
TEST_F(UserDaoTest, TokensAreLookedUpInTheRecordOrder) {
  User m1 = stored(account("m1"));
  User m2 = stored(account("m2"));
  User personal = account("p");
  personal.accessToken = "access-account";
  personal.refreshToken = "refresh-account";
  dao->save(personal);
  User underM1 = agent("p", m1);
  underM1.accessToken = "access-m1";
  dao->save(underM1);
  User underM2 = stored(agent("p", m2));  // holds no tokens
  // This person has no account record, so a search for the account type has to end at the agent
  // record.
  User agentOnly = agent("x", m1);
  agentOnly.accessToken = "access-x";
  agentOnly.refreshToken = "refresh-x";
  dao->save(agentOnly);
  (void)underM2;

  struct Case {
    const char* name;
    std::string serverId;
    UserType type;
    std::string parentServerId;
    std::optional<std::string> access;
    std::optional<std::string> refresh;
  };
  // For "p" under m1 the access token is the agent's own, "access-m1", and the refresh token comes
  // from the account. Under m2 the agent holds neither, so both come from the account. An unknown
  // type finds nothing, although records with that id hold tokens.
  const Case cases[] = {
      {"agent record under its account", "p", UserType::agent, "m1", "access-m1", "refresh-account"},
      {"agent without tokens falls back to the account", "p", UserType::agent, "m2", "access-account",
       "refresh-account"},
      {"account record", "p", UserType::user, "", "access-account", "refresh-account"},
      {"only agent records", "x", UserType::user, "", "access-x", "refresh-x"},
      {"unknown type", "p", UserType::unknown, "", std::nullopt, std::nullopt},
      {"nobody with that id", "z", UserType::user, "", std::nullopt, std::nullopt},
      {"empty id", "", UserType::user, "", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dao->findAccessToken(c.serverId, c.type, c.parentServerId), c.access);
    EXPECT_EQ(dao->findRefreshToken(c.serverId, c.type, c.parentServerId), c.refresh);
  }
}

TEST_F(UserDaoTest, AccountMarksGoToTheAccountOfTheCurrentUser) {
  // With nobody signed in these calls report false instead of throwing.
  EXPECT_FALSE(dao->clearSyncData());
  EXPECT_FALSE(dao->setNationalCode());
  dao->update(123);  // no account: nothing stored
  EXPECT_TRUE(dao->findAll<User>().empty());

  User m = stored(account("m"));
  User a = agent("a", m);
  User b = stored(agent("b", m));
  // The current user is now an agent, so the login and its account m are two different records.
  // The checks below tell which of them each mark lands on.
  dbtest::signIn(*dao, a);
  EXPECT_FALSE(dao->isDownloaded());

  // The time is the account's; the download mark is the signed-in login's own.
  dao->update(1000, true);
  EXPECT_EQ(reload(m).updatedDate, 1000);
  EXPECT_EQ(reload(a).updatedDate, 0);
  EXPECT_TRUE(reload(a).syncData);
  EXPECT_FALSE(reload(m).syncData);
  EXPECT_TRUE(dao->isDownloaded());
  EXPECT_FALSE(dao->isDownloaded(reload(m))) << "the agent's part is not the manager's data";

  // Without the second argument just the time moves on; the download mark stays as it was.
  dao->update(2000);
  EXPECT_EQ(reload(m).updatedDate, 2000);
  EXPECT_TRUE(reload(a).syncData);

  // Another login's download takes the mark: one login's data per account at a time.
  dbtest::signIn(*dao, b);
  EXPECT_FALSE(dao->isDownloaded());
  // Marks b and unmarks a in the same call, though both are agents of m.
  dao->update(3000, true);
  EXPECT_TRUE(reload(b).syncData);
  EXPECT_FALSE(reload(a).syncData);
  dbtest::signIn(*dao, m);
  // m is signed in, but the mark is still on its agent b, and a mark on an agent does not count
  // for the account.
  EXPECT_FALSE(dao->isDownloaded());
  dao->update(4000, true);
  EXPECT_TRUE(reload(m).syncData);
  EXPECT_FALSE(reload(b).syncData);
  EXPECT_TRUE(dao->isDownloaded());

  // A download that begins unmarks every login of the account.
  User marked = reload(b);
  // Set by hand, since update would take the mark from m. Now two logins are marked, and
  // clearSyncData has to reach both.
  marked.syncData = true;
  dao->save(marked);
  EXPECT_TRUE(dao->clearSyncData());
  EXPECT_FALSE(reload(m).syncData);
  EXPECT_FALSE(reload(b).syncData);
  dbtest::signIn(*dao, a);

  EXPECT_TRUE(dao->setNationalCode());
  EXPECT_EQ(reload(a).identityVerified, true);
  // The mark goes to the signed-in agent's own record, and the current user held by the database
  // object shows it at once.
  EXPECT_EQ(db->currentUser()->identityVerified, true);
}

// Four records probe the rule: a signed-out agent of m is deleted, while a signed-in agent of m,
// an agent of another account and m itself stay.
TEST_F(UserDaoTest, RemoveByParentKeepsSignedInRecords) {
  User m = stored(account("m"));
  User n = stored(account("n"));
  User out = stored(agent("out", m));
  User in = agent("in", m);
  in.loggedIn = true;
  dao->save(in);
  User elsewhere = stored(agent("else", n));

  dao->removeByParent(m.id);
  EXPECT_FALSE(dao->findById<User>(out.id).has_value());
  EXPECT_TRUE(dao->findById<User>(in.id).has_value());
  EXPECT_TRUE(dao->findById<User>(elsewhere.id).has_value());
  EXPECT_TRUE(dao->findById<User>(m.id).has_value());
}

}  // namespace
