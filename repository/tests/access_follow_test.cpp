// Access changes reach the member they concern: the manager's program grants or withdraws a
// binder or a shelf to an agent, from the record's own menu or from the member's page, while
// the agent's program runs beside it or while it is closed. The agent's wall and the file that
// only the binder opens follow, live and after a restart.

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "api/folvan_apis.h"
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
  const auto rights = [&] {
    return std::vector<bool>{!page.canEditFile(*managers).has_value(), page.canDeleteFile(*managers), page.canDelete(),
                             page.canUseAdvancedSearch(), page.canSeePhoneBook(),
                             !app->contactRepository().getMyContacts().empty()};
  };
  const std::vector<bool> all(6, true);
  const std::vector<bool> none(6, false);
  ASSERT_EQ(rights(), all);
  const std::size_t phoneBook = app->contactRepository().getMyContacts().size();

  // Each step as the manager's member page sends it, and what the open program then answers:
  // edit, delete the manager's file, delete at all, advanced search, phone book, contacts held.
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
  }
  EXPECT_EQ(app->contactRepository().getMyContacts().size(), phoneBook);

  // Taken away while the program is closed: the restart takes the phone book away too.
  app.reset();
  ASSERT_TRUE(await(manager->agentRepository().saveAgent(kAddOnly, kAgentAll, true, std::nullopt, 0, std::nullopt)));
  ASSERT_NO_FATAL_FAILURE(restart());
  EXPECT_TRUE(waitFor([&] { return app->contactRepository().getMyContacts().empty(); }));
  EXPECT_FALSE(app->accountRepository().getCurrentUserModel().canSeePhoneBook());
}

}  // namespace
