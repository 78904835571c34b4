// The agency's manager deactivates a member, or takes her out of the agency, while the member's
// program runs beside the manager's in one world: the member's program signs her out at the
// notice and says why at once (not the words of an ended session, which would leave her to learn
// it from a refused sign-in, nor covered by the refused renewal of her ended session that may
// follow), and the server takes her session no more. Day and night pictures of
// the notice into widget-shots/.

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <string>

#include "app/app/app.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/statics.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/navigation/router.h"
#include "app/app/routes.h"
#include "app/file/create/file_event.h"
#include "app/file/create/file_open_model.h"
#include "app/file/create/file_page.h"
#include "file_editor_test_bed.h"
#include "local_database/models/filter/filter_model.h"
#include "repository/file_repository.h"
#include "repository/form_repository.h"
#include "contrast_check.h"
#include "api/folvan_api.h"
#include "local_database/folvan_database.h"
#include "repository/account_repository.h"
#include "repository/agent_repository.h"
#include "repository/initial_repository.h"
#include "repository_test_bed.h"

#include <gtest/gtest.h>

namespace {

using broadcast::SignOutReason;

// One change by the manager, seen in one colour mode; name goes into the names of the case and of
// its picture.
struct Case {
  const char* name;
  bool remove;  // else deactivated
  bool night;
  SignOutReason reason;
};

class MemberSignedOut : public repotest::RepositoryWorld, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    // An ASSERT inside a called function leaves only that function. The wrapper ends this SetUp as
    // well, so later steps do not run on a half-built world.
    ASSERT_NO_FATAL_FAILURE(RepositoryWorld::SetUp());
    app::loadFonts();
    app::FColors::nightMode = GetParam().night;
    app::FColors::setColors();
    app::ModalRoute::animate = false;
    // A second program beside the member's, with a data directory of its own, so the two share
    // only the server.
    manager = makeRoot(managerDir.path());
    // Copies the fixture's device and changes only its id, so that the manager's program registers
    // as a different device.
    repotest::Json managerDevice = device;
    managerDevice["deviceId"] = "member-test-manager";
    ASSERT_TRUE(repotest::await(manager->init(managerDevice)).succeeded());
    ASSERT_NO_FATAL_FAILURE(signIn(*manager, QStringLiteral("manager")));
    // The manager's program knows its members as its agency page shows them.
    ASSERT_TRUE(repotest::await(manager->initialRepository().runFirstDownload()).succeeded());
    ASSERT_NO_FATAL_FAILURE(initApp());
    ASSERT_NO_FATAL_FAILURE(signIn(QStringLiteral("agent-all-rights")));
    // As start-up wires it: a sign-out raises the flag the interface turns into its notice. The
    // first one is followed at once by a refused renewal of the ended session (a request that
    // was on its way), before the interface has said anything.
    onCall = [this](const std::string& name) {
      if (name != "needReset") return;
      // Only raises the flag; the interface reacts to it and puts up the notice.
      app::Statics::needReset().setValue(true);
      if (!renewalRefused) {
        // Set before onLogout(), so that a needReset raised by that call finds it true and does
        // not start another refusal.
        renewalRefused = true;
        app->folvanApi().onLogout();
      }
    };
    // Pages without content are enough, since the test looks only at the notice laid over them.
    const auto blank = [](const app::RouteMatch&) -> QWidget* { return new QWidget; };
    router = new app::Router({app::Route{QStringLiteral("first"), QStringLiteral("/"), QString(), app::RouteArg::none, blank},
                              app::Route{QStringLiteral("splash"), QStringLiteral("/splash"), QString(),
                                         app::RouteArg::none, blank}},
                             QStringLiteral("/"), QStringLiteral("single"));
    app::Statics::routerKey = router;
  }
  void TearDown() override {
    // Taken away first, so that nothing during the teardown raises the flag again.
    onCall = nullptr;
    while (app::ModalRoute::top()) app::ModalRoute::top()->pop();
    // The window goes before the router and the statics, while everything it may still use exists.
    shown.reset();
    // If the window owned the router and has already deleted it, the guarded pointer is null and
    // this does nothing.
    delete router.data();
    app::Statics::routerKey = nullptr;
    app::Statics::needReset().setValue(false);
    // Objects left to deleteLater() go only when these events are delivered. Doing it here removes
    // them while the app still exists, not in a later test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app::ModalRoute::animate = true;
    app::FColors::nightMode = false;
    app::FColors::setColors();
    // The manager's program is closed before the base takes down the world it talks to.
    manager.reset();
    RepositoryWorld::TearDown();
  }

  // Searches the whole window and compares the full text. isVisible() also leaves out a label
  // whose parent is hidden, so a notice that was built but not shown does not count.
  bool shows(const QString& text) const {
    for (QLabel* label : shown->window()->findChildren<QLabel*>())
      if (label->isVisible() && label->text() == text) return true;
    return false;
  }

  QTemporaryDir managerDir;
  std::unique_ptr<repository::ApplicationRepository> manager;
  QPointer<app::Router> router;
  std::unique_ptr<app::App> shown;
  bool renewalRefused = false;
};

TEST_P(MemberSignedOut, HerProgramSaysWhyAtOnce) {
  const Case& c = GetParam();
  shown = std::make_unique<app::App>(*app, nullptr);
  shown->resize(1000, 760);
  shown->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.get()));
  // Read before the manager acts: the sign-out removes the current user, and the token is needed
  // afterwards to ask the server about the old session.
  const std::string token = app->folvanDatabase().currentUser()->accessToken.value_or(std::string());
  ASSERT_FALSE(token.empty());

  const repository::AgentRepository agents = manager->agentRepository();
  // Status 2 is the deactivation here; the test of the half-typed file uses 1 to undo it.
  const bool done = c.remove ? repotest::await(agents.removeAgent(repotest::kAgentAll))
                             : repotest::await(agents.changeAgentStatus(repotest::kAgentAll, 2));
  ASSERT_TRUE(done) << "the manager's change was refused";

  const QString why = app::App::signedOutMessage(c.reason);
  // If the reason had the general words, the two checks after this one would contradict each
  // other, so the test stops here.
  ASSERT_NE(why, app::App::signedOutMessage()) << "the reason has words of its own";
  EXPECT_TRUE(repotest::waitFor([&] { return shows(why); })) << "the notice does not say why";
  // The refused renewal raised in SetUp ends a session too, and its general message must not take
  // the place of the reason.
  EXPECT_FALSE(shows(app::App::signedOutMessage())) << "an ended session was said instead";
  EXPECT_FALSE(app->accountRepository().getCurrentUser().has_value());
  // Asks the server directly with the old token, past the member's program, to show that the
  // session has ended there and not just on her side.
  EXPECT_EQ(world.call("GET", QStringLiteral("v1/account/device"), {}, QByteArray::fromStdString(token)).status, 401)
      << "the server still takes her session";
  // Said once: the next sign-out (of whatever cause) is not said with this reason again.
  EXPECT_EQ(app->takeSignOutReason(), SignOutReason::sessionEnded);

  const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/widget-shots");
  ASSERT_TRUE(QDir().mkpath(dir));
  // Lets pending layout and paint events run before the window is grabbed.
  QCoreApplication::processEvents();
  const QString mode = c.night ? QStringLiteral("night") : QStringLiteral("day");
  EXPECT_TRUE(shown->window()->grab().save(dir + QStringLiteral("/signed_out_%1_%2.png").arg(QLatin1String(c.name), mode)));
  // Looks at what lies on top of the window, so the notice is judged in the colours of this mode.
  const auto illegible = contrastcheck::illegibleTexts(contrastcheck::shownOnTop(shown->window()));
  EXPECT_TRUE(illegible.empty()) << c.name << contrastcheck::describe(illegible);
}

// A member signed out by the manager while she types a new file: the file is kept as her draft
// before her pages go, and it is there when she signs in again.
class HalfTypedOnSignOut : public repotest::RepositoryWorld {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(RepositoryWorld::SetUp());
    app::loadFonts();
    app::FColors::setColors();
    app::ModalRoute::animate = false;
    manager = makeRoot(managerDir.path());
    repotest::Json managerDevice = device;
    // Again an id of its own, apart from the member's device.
    managerDevice["deviceId"] = "half-typed-manager";
    ASSERT_TRUE(repotest::await(manager->init(managerDevice)).succeeded());
    ASSERT_NO_FATAL_FAILURE(signIn(*manager, QStringLiteral("manager")));
    ASSERT_TRUE(repotest::await(manager->initialRepository().runFirstDownload()).succeeded());
    ASSERT_NO_FATAL_FAILURE(initApp());
    ASSERT_NO_FATAL_FAILURE(signIn(QStringLiteral("agent-all-rights")));
    // Here the member's program needs its data as well, because she works in the file editor.
    ASSERT_TRUE(repotest::await(app->initialRepository().runFirstDownload()).succeeded());
    // Stores the form from which the editor builds its cards; the test later looks for one of its
    // inputs.
    ASSERT_TRUE(repository::FormRepository(app->folvanDatabase()).initDb(fileeditor::kForm));
    // As start-up wires them.
    onCall = [](const std::string& name) {
      // Comes while she is still signed in and her pages still stand, so the typed file can be
      // stored as hers.
      if (name == "signingOut") app::App::keepWorkOnSignOut();
      if (name == "needReset") app::Statics::needReset().setValue(true);
    };
    // Starts from the program's own route table, so names and arguments are the real ones, and
    // replaces just the page builders.
    std::vector<app::Route> routes = app::routeTable(false);
    for (app::Route& route : routes) {
      // Only the file route gets its real page; the rest are blank, so no other page loads data or
      // adds to the result.
      if (route.name == QLatin1String("file"))
        route.build = [this](const app::RouteMatch& m) { return new app::FilePage(*app, std::get<QString>(m.argument)); };
      else
        route.build = [](const app::RouteMatch&) { return new QWidget; };
    }
    router = new app::Router(std::move(routes), QStringLiteral("/"), QStringLiteral("single"));
    app::Statics::routerKey = router;
  }
  void TearDown() override {
    // The same order as in the fixture above: callback, notices, window, router, statics, then the
    // manager and the world.
    onCall = nullptr;
    while (app::ModalRoute::top()) app::ModalRoute::top()->pop();
    shown.reset();
    delete router.data();
    app::Statics::routerKey = nullptr;
    app::Statics::needReset().setValue(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app::ModalRoute::animate = true;
    manager.reset();
    RepositoryWorld::TearDown();
  }
  // Names the owner of each draft the signed-in user can see on the first page of results. A draft
  // without an owner's name gives an empty string, so it is still counted and would show up in a
  // comparison.
  std::vector<std::string> draftOwners() const {
    std::vector<std::string> names;
    for (const auto& model :
         app->fileRepository().getFiles({localdb::FilterModel("draft", localdb::FilterValueModel("true"))}, 1)) {
      const auto customer = model.file()->customer.target();
      names.push_back(customer && customer->fullName ? *customer->fullName : std::string());
    }
    return names;
  }

  QTemporaryDir managerDir;
  std::unique_ptr<repository::ApplicationRepository> manager;
  QPointer<app::Router> router;
  std::unique_ptr<app::App> shown;
};

TEST_F(HalfTypedOnSignOut, HerHalfTypedFileIsHerDraftWhenSheSignsInAgain) {
  shown = std::make_unique<app::App>(*app, nullptr);
  shown->resize(1000, 760);
  shown->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.get()));
  ASSERT_TRUE(router->pushNamed(QStringLiteral("file"), {{QStringLiteral("query"), app::FileOpenModel::newFile(false).toJson()}}));
  // The page is deleted when she is signed out, so only a guarded pointer may be kept to it.
  QPointer<app::FilePage> page = qobject_cast<app::FilePage*>(router->currentPage());
  ASSERT_TRUE(page);
  // The form loads after the page is shown; until the status leaves open, there are no cards to
  // fill in.
  ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().status != app::FileStatus::open; }));
  // The kind of trade and of property are chosen before the inputs are looked up, as the cards are
  // read from the state these choices lead to.
  page->bloc().add(app::FileTradeSelectedEvent{1});
  page->bloc().add(app::FilePropertySelectedEvent{50});
  const auto& inputs = page->bloc().state().cards.front().inputs;
  const auto owner = std::find_if(inputs.begin(), inputs.end(), [](const auto& i) { return i.key == "name_family"; });
  ASSERT_NE(owner, inputs.end());
  page->bloc().add(app::FileInputChangedEvent{"مالک نیمه کاره", *owner});
  // Nothing is stored while she types, so a draft found later can come only from the sign-out.
  ASSERT_TRUE(draftOwners().empty());

  ASSERT_TRUE(repotest::await(manager->agentRepository().changeAgentStatus(repotest::kAgentAll, 2)));
  // Her program learns of the change by a notice from the server, so the sign-out has to be waited
  // for.
  ASSERT_TRUE(repotest::waitFor([&] { return !app->accountRepository().getCurrentUser().has_value(); }));

  // Makes her active again, since a deactivated member could not sign in to look for her draft.
  ASSERT_TRUE(repotest::await(manager->agentRepository().changeAgentStatus(repotest::kAgentAll, 1)));
  ASSERT_NO_FATAL_FAILURE(signIn(QStringLiteral("agent-all-rights")));
  const std::vector<std::string> drafts = draftOwners();
  // Exactly one draft with the typed name: neither lost nor stored twice.
  EXPECT_EQ(drafts, std::vector<std::string>{"مالک نیمه کاره"});
}

// Both reasons in both modes; a case is called, for example, removed_night.
INSTANTIATE_TEST_SUITE_P(
    ByTheManager, MemberSignedOut,
    ::testing::Values(Case{"deactivated", false, false, SignOutReason::deactivated},
                      Case{"deactivated", false, true, SignOutReason::deactivated},
                      Case{"removed", true, false, SignOutReason::removed},
                      Case{"removed", true, true, SignOutReason::removed}),
    [](const auto& info) { return std::string(info.param.name) + (info.param.night ? "_night" : "_day"); });

}  // namespace
