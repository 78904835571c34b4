// Access changes reach the member they concern: the manager's program grants or withdraws a
// binder or a shelf to an agent, from the record's own menu or from the member's page, while
// the agent's program runs beside it or while it is closed. The agent's wall and the file that
// only the binder opens follow, live and after a restart.

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "api/folvan_apis.h"
#include "local_database/dao/contact_dao.h"
#include "local_database/dao/file_dao.h"
#include "local_database/dao/folvan_dao.h"
#include "local_database/dao/task_dao.h"
#include "local_database/folvan_database.h"
#include "local_database/models/user_model.h"
#include "repository/account_repository.h"
#include "repository/agent_repository.h"
#include "repository/contact_repository.h"
#include "repository/file_repository.h"
#include "repository/folvan_repository.h"
#include "repository/initial_repository.h"
#include "repository/shelves_repository.h"
#include "folvan_test_fixture.h"
#include "repository_test_bed.h"
#include "testsupport/temp_dir.h"

using namespace repotest;

namespace {

enum class Kind { binder, shelf };
enum class Change { grant, withdraw };
enum class Route { ownMenu, memberPage };
// live: the agent's program runs through the change (and is restarted after it);
// closed: the change happens while it is closed.
enum class When { live, closed };

struct Case {
  Kind kind;
  Change change;
  Route route;
  When when;
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
  return out << (c.kind == Kind::binder ? "binder" : "shelf") << '_'
             << (c.change == Change::grant ? "granted" : "withdrawn") << '_'
             << (c.route == Route::ownMenu ? "fromItsMenu" : "fromTheMembersPage") << '_'
             << (c.when == When::live ? "live" : "whileClosed");
}

// The rent file only the rent binder opens (trade 2, apartment).
const std::string kRentFileCode = "1004";

// The manager's program and, in `app`, the program of the agent with all rights, both signed in
// and downloaded; prepare() runs between the two sign-ins.
class TwoPrograms : public RepositoryWorld {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(RepositoryWorld::SetUp());
    manager = makeRoot(managerDir.path());
    Json managerDevice = device;
    managerDevice["deviceId"] = "repository-test-manager";
    ASSERT_TRUE(await(manager->init(managerDevice)).succeeded());
    ASSERT_NO_FATAL_FAILURE(signIn(*manager, QStringLiteral("manager")));
    ASSERT_TRUE(await(manager->initialRepository().runFirstDownload()).succeeded());
    ASSERT_NO_FATAL_FAILURE(prepare());
    ASSERT_NO_FATAL_FAILURE(initApp());
    ASSERT_NO_FATAL_FAILURE(signIn(QStringLiteral("agent-all-rights")));
    ASSERT_TRUE(await(app->initialRepository().runFirstDownload()).succeeded());
  }

  void TearDown() override {
    manager.reset();
    RepositoryWorld::TearDown();
  }

  virtual void prepare() {}

  void restart() {
    makeApp();
    ASSERT_NO_FATAL_FAILURE(initApp());
  }

  testsupport::TempDir managerDir;
  std::unique_ptr<repository::ApplicationRepository> manager;
};

class AccessFollows : public TwoPrograms, public ::testing::WithParamInterface<Case> {
 protected:
  void prepare() override {
    // The binder case: the rent binder stands on the sale shelf too, which the agent sees.
    // The shelf case: the agent holds the rent binder, which stands only on the rent shelf.
    const Case c = GetParam();
    if (c.kind == Kind::binder) {
      ASSERT_TRUE(await(manager->folvanRepository().manageFolvans({api::FolvanOnShelf::stored(kRent)}, {}, kSaleShelf)));
    } else {
      ASSERT_TRUE(await(manager->folvanRepository().changeAccess({kAgentAll}, kRent, {})));
    }
    // What is to be withdrawn is granted first.
    if (c.change == Change::withdraw) ASSERT_TRUE(await(change(true)));
  }

  // The manager's program grants (or withdraws) the record to the agent by the case's route.
  QCoro::Task<bool> change(bool grant) const {
    const Case c = GetParam();
    std::vector<std::string> add;
    std::vector<std::string> remove;
    (grant ? add : remove).push_back(kAgentAll);
    if (c.route == Route::ownMenu) {
      if (c.kind == Kind::binder) return manager->folvanRepository().changeAccess(add, kRent, remove);
      return manager->shelvesRepository().changeAccess(add, kRentShelf, remove);
    }
    std::vector<std::string> records{c.kind == Kind::binder ? kRent : kRentShelf};
    std::vector<std::string> none;
    const repository::AgentRepository agents = manager->agentRepository();
    if (c.kind == Kind::binder)
      return grant ? agents.changeFolvanAccess(records, kAgentAll, none) : agents.changeFolvanAccess(none, kAgentAll, records);
    return grant ? agents.changeShelvesAccess(records, kAgentAll, none) : agents.changeShelvesAccess(none, kAgentAll, records);
  }

  // The rent binder stands on the agent's wall (on the sale shelf, or on the rent shelf for the
  // shelf case).
  bool onTheWall() const {
    const std::string shelfId = GetParam().kind == Kind::binder ? kSaleShelf : kRentShelf;
    for (const repository::ShelvesModel& shelf : app->shelvesRepository().getShelves()) {
      if (shelf.shelf.serverId != shelfId) continue;
      return std::any_of(shelf.folvans.begin(), shelf.folvans.end(),
                         [](const repository::FolvanModel& f) { return f.folvan.serverId == kRent; });
    }
    return false;
  }

  bool fileReachable() const { return app->fileRepository().findByCode(kRentFileCode).has_value(); }

  // Waits until the wall and the file show the record as granted (or not).
  void expectShown(bool granted, const char* moment) const {
    EXPECT_TRUE(waitFor([&] { return onTheWall() == granted && fileReachable() == granted; }))
        << moment << ": on the wall " << onTheWall() << ", file reachable " << fileReachable()
        << ", expected both " << granted;
  }

};

TEST_P(AccessFollows, TheMembersWallAndFilesFollowTheChange) {
  const Case c = GetParam();
  const bool granted = c.change == Change::grant;
  ASSERT_EQ(onTheWall(), !granted) << "before the change";
  ASSERT_EQ(fileReachable(), !granted) << "before the change";

  if (c.when == When::closed) app.reset();
  ASSERT_TRUE(await(change(granted)));
  if (c.when == When::live) {
    expectShown(granted, "live");
    app.reset();
  }
  ASSERT_NO_FATAL_FAILURE(restart());
  expectShown(granted, "after a restart");
}

std::vector<Case> allCases() {
  std::vector<Case> cases;
  for (Kind kind : {Kind::binder, Kind::shelf})
    for (Change change : {Change::grant, Change::withdraw})
      for (Route route : {Route::ownMenu, Route::memberPage})
        for (When when : {When::live, When::closed}) cases.push_back({kind, change, route, when});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(BothRoutes, AccessFollows, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::ostringstream name;
                           name << info.param;
                           return name.str();
                         });

// The agent's own rights changed while it is signed in: what a page holding its user answers,
// and the phone book it holds, follow the change both ways, and stay so after a restart.
using OwnRightsFollow = TwoPrograms;

TEST_F(OwnRightsFollow, RightsTakenAndGivenBackShowOnTheOpenProgram) {
  constexpr std::int64_t kAllRights = 2174;  // add, edit, delete, sensitive info, phone book, desktop, advanced search
  constexpr std::int64_t kAddOnly = 64 | 2;
  // The manager's file, which only the edit and delete rights open to the agent.
  const auto managers = app->fileRepository().findByCode("1001");
  ASSERT_TRUE(managers);
  // What an open page holds: the user as it was when the page opened.
  const localdb::UserModel page = app->accountRepository().getCurrentUserModel();
  const std::size_t phoneBook = app->contactRepository().getMyContacts().size();
  const auto rights = [&] {
    return std::vector<bool>{!page.canEditFile(*managers).has_value(), page.canDeleteFile(*managers), page.canDelete(),
                             page.canUseAdvancedSearch(), page.canSeePhoneBook(),
                             app->contactRepository().getMyContacts().size() == phoneBook};
  };
  // Without the phone book the store keeps only the owners she may still see: of her own file
  // 1003 and of the secretary's file, whose owner every member sees.
  const auto onlyHerOwnersContact = [&] {
    std::set<std::string> held;
    for (const auto& contact : app->contactRepository().getMyContacts()) held.insert(contact.serverId.value_or(""));
    return held == std::set<std::string>{"5e0000000000000000002001", "5e0000000000000000002002"};
  };
  const std::vector<bool> all(6, true);
  const std::vector<bool> none(6, false);
  ASSERT_EQ(rights(), all);

  // Each step as the manager's member page sends it, and what the open program then answers:
  // edit, delete the manager's file, delete at all, advanced search, phone book, the phone book held.
  constexpr std::int64_t kEditDeleteSearch = 4 | 8 | 2048;
  const struct {
    std::int64_t access;
    std::vector<bool> expected;
  } steps[] = {
      {kAllRights & ~kEditDeleteSearch, {false, false, false, false, true, true}},
      {kAddOnly, none},
      {kAllRights, all},
  };
  for (const auto& step : steps) {
    ASSERT_TRUE(await(manager->agentRepository().saveAgent(step.access, kAgentAll, true, std::nullopt, 0, std::nullopt)));
    EXPECT_TRUE(waitFor([&] { return rights() == step.expected; }))
        << "access " << step.access << ": " << ::testing::PrintToString(rights());
    if (step.access == kAddOnly) EXPECT_TRUE(waitFor(onlyHerOwnersContact));
  }

  // Taken away while the program is closed: the restart takes the phone book away too.
  app.reset();
  ASSERT_TRUE(await(manager->agentRepository().saveAgent(kAddOnly, kAgentAll, true, std::nullopt, 0, std::nullopt)));
  ASSERT_NO_FATAL_FAILURE(restart());
  EXPECT_TRUE(waitFor(onlyHerOwnersContact));
  EXPECT_FALSE(app->accountRepository().getCurrentUserModel().canSeePhoneBook());
}

// A right of the agent's taken away and given back, or her type changed and changed back, while
// her program runs or while it is closed: each step her store holds what the rights show, as
// the double sends it to her. The phone book goes and comes back, the files' owners stay with the
// sensitive-information right; the owners go and come back with that right; the others' tasks
// and the binders a vice-manager sees come and go with the type.
enum class Changed { phoneBook, sensitiveInfo, type };

struct RightsCase {
  Changed changed;
  When when;
};

std::ostream& operator<<(std::ostream& out, const RightsCase& c) {
  const char* names[] = {"phoneBook", "sensitiveInformation", "type"};
  return out << names[int(c.changed)] << '_' << (c.when == When::live ? "live" : "whileClosed");
}

// Files of others with an owner: the manager's (owner 2001) and the secretary's (owner 2002).
const std::string kManagersFile = "5e0000000000000000001001";
const std::string kSecretarysFile = "5e0000000000000000001004";
// A contact of the phone book that no file names, a task of the manager's for agent-no-rights
// alone, and a binder granted to nobody.
const std::string kPhoneBookContact = "5e000000000000000000a301";
const std::string kOthersTask = "5e000000000000000000a102";
const std::string kUngrantedBinder = "5e0000000000000000003002";

class RightsFollow : public TwoPrograms, public ::testing::WithParamInterface<RightsCase> {
 protected:
  // The change (`away`) or its undoing, as the manager's member page sends it.
  void change(bool away) const {
    const QByteArray bearer = world.login(QStringLiteral("manager"))[QStringLiteral("access_token")].toString().toUtf8();
    int access = kAllRights;
    int type = 0;
    if (away) {
      if (GetParam().changed == Changed::phoneBook) access &= ~32;
      if (GetParam().changed == Changed::sensitiveInfo) access &= ~16;
      if (GetParam().changed == Changed::type) type = 2;
    }
    const auto reply = world.call("PUT", QStringLiteral("v1/agency/edit/") + QString::fromStdString(kAgentAll),
                                  QByteArray::fromStdString(Json{{"access", access}, {"type", type}}.dump()), bearer);
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
  }

  // The name of the owner the file's stored record links to, empty when none.
  std::string ownerOf(const std::string& serverId) const {
    const auto file = app->folvanDatabase().getDao<localdb::FileDao>().findByServerId(serverId);
    if (!file) return "(no file)";
    const auto owner = file->customer.target();
    return owner ? owner->fullName.value_or("") : std::string();
  }

  // What the store shows: the owners of two others' files, the phone book, the others' task, the
  // ungranted binder.
  struct Shown {
    std::string managersOwner;
    std::string secretarysOwner;
    bool phoneBook = false;
    bool othersTask = false;
    bool binder = false;
    bool operator==(const Shown&) const = default;
  };
  Shown shown() const {
    localdb::FolvanDatabase& db = app->folvanDatabase();
    return Shown{ownerOf(kManagersFile), ownerOf(kSecretarysFile),
                 db.getDao<localdb::ContactDao>().findByServerId(kPhoneBookContact).has_value(),
                 db.getDao<localdb::TaskDao>().findByServerId(kOthersTask).has_value(),
                 db.getDao<localdb::FolvanDao>().findByServerId(kUngrantedBinder).has_value()};
  }

  // Each step to its end, live or across a restart.
  void step(bool away, const Shown& expected, const char* moment) {
    if (GetParam().when == When::closed) app.reset();
    change(away);
    if (GetParam().when == When::live) {
      EXPECT_TRUE(waitFor([&] { return shown() == expected; })) << moment << " live: " << describe(shown());
      app.reset();
    }
    ASSERT_NO_FATAL_FAILURE(restart());
    EXPECT_TRUE(waitFor([&] { return shown() == expected; })) << moment << " after a restart: " << describe(shown());
  }

  static std::string describe(const Shown& s) {
    std::ostringstream out;
    out << "owners '" << s.managersOwner << "' '" << s.secretarysOwner << "', phone book " << s.phoneBook << ", task "
        << s.othersTask << ", binder " << s.binder;
    return out.str();
  }
};

TEST_P(RightsFollow, TheStoreShowsWhatTheRightsShowEachWay) {
  const Shown all = shown();
  ASSERT_EQ(all.managersOwner, "مالک اول");
  ASSERT_EQ(all.secretarysOwner, "مالک دوم");
  ASSERT_TRUE(all.phoneBook);
  ASSERT_FALSE(all.othersTask);
  ASSERT_FALSE(all.binder);

  Shown away = all;
  switch (GetParam().changed) {
    case Changed::phoneBook:
      away.phoneBook = false;
      break;
    case Changed::sensitiveInfo:
      // A secretary's file's owner is every member's to see, with or without the right.
      away.managersOwner = "";
      break;
    case Changed::type:
      away.othersTask = away.binder = true;
      break;
  }
  ASSERT_NO_FATAL_FAILURE(step(true, away, "taken away"));
  ASSERT_NO_FATAL_FAILURE(step(false, all, "given back"));

  // The double still holds the owners as they were.
  const QByteArray bearer = world.login(QStringLiteral("manager"))[QStringLiteral("access_token")].toString().toUtf8();
  const Json files = toJson(world.call("GET", QStringLiteral("v1/initial/property?page=1"), {}, bearer).json());
  std::map<std::string, std::string> owners;
  for (const Json& f : files.at("data")) owners[f.at("_id").get<std::string>()] = f.value("customer_ref", Json()).dump();
  EXPECT_EQ(owners.at(kManagersFile), "\"5e0000000000000000002001\"");
  EXPECT_EQ(owners.at(kSecretarysFile), "\"5e0000000000000000002002\"");
}

std::vector<RightsCase> rightsCases() {
  std::vector<RightsCase> cases;
  for (Changed changed : {Changed::phoneBook, Changed::sensitiveInfo, Changed::type})
    for (When when : {When::live, When::closed}) cases.push_back({changed, when});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(OffAndOn, RightsFollow, ::testing::ValuesIn(rightsCases()),
                         [](const ::testing::TestParamInfo<RightsCase>& info) {
                           std::ostringstream name;
                           name << info.param;
                           return name.str();
                         });

}  // namespace
