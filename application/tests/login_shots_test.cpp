// Renders the sign-in screen in day and night mode into
// <build>/application/widget-shots/login_<panel>_<mode>.png: the mobile panel, the code panel,
// and the account list with one and with three agency memberships, and with one, two and three
// accounts at 800 by 600 and 1600 by 1000.

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "app/navigation/router.h"
#include "app/app/routes.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility_lookups.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/widget/number_input_row.h"
#include "app/login/login.h"
#include "common_typing.h"
#include "platform/deployment.h"
#include "repository_test_bed.h"
#include "testsupport/paths.h"
#include "contrast_check.h"
#include "widget_shots.h"

using app::FColors;
using app::Login;
using app::LoginState;
using app::LoginView;
using namespace repotest;

namespace {

using testshots::shotsDir;

// The stand-in pictures the server double packs into its assets archive.
QString standInAssets() {
  return QString::fromStdString(testsupport::standInAssetsDir());
}

// Shows the sign-in page in a window of its own and saves a picture of each panel, once per value
// of the parameter: false for day, true for night. Colours, animation, deployment and assets
// folder are process-wide settings, so SetUp changes them and TearDown puts them back for the
// tests that follow.
class LoginShots : public RepositoryWorld, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(RepositoryWorld::SetUp());
    ASSERT_NO_FATAL_FAILURE(initApp());
    app::loadFonts();
    FColors::nightMode = GetParam();
    // Follows each change of the flag, here and in TearDown, so that the colours match the mode
    // before a widget is built.
    FColors::setColors();
    // The original is kept for TearDown. The copy differs from it just in the data folder and the
    // file host, which point to this test's own world.
    deployment_ = platform::Deployment::current();
    platform::Deployment d = deployment_;
    d.dataDir = dir.path();
    d.fileHost = world.files();
    platform::Deployment::setCurrent(d);
    assets_ = app::UtilityLookups::assetsRoot();
    app::UtilityLookups::setAssetsRoot(QDir::cleanPath(standInAssets()));
    app::Statics::multiWindowsMode = false;
    // Without animation a picture cannot catch a panel halfway through its slide.
    app::Router::animate = false;
    LoginView::animate = false;
    ASSERT_TRUE(QDir().mkpath(shotsDir()));
  }
  void TearDown() override {
    // There is no router when SetUp failed before open(), and no sign-in page when another one is
    // current. Otherwise the handlers have to end before the page goes.
    if (router)
      if (auto* page = qobject_cast<Login*>(router->currentPage())) {
        app::LoginBloc* bloc = &page->bloc();
        waitFor([bloc] { return bloc->runningHandlers() == 0; });
      }
    delete window_;
    // Deleting the window may leave objects marked with deleteLater(). This destroys them now,
    // while the app they may refer to still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    FColors::nightMode = false;
    FColors::setColors();
    app::Statics::multiWindowsMode = true;
    app::Router::animate = true;
    LoginView::animate = true;
    app::UtilityLookups::setAssetsRoot(assets_);
    platform::Deployment::setCurrent(deployment_);
    RepositoryWorld::TearDown();
  }

  void open(QSize size = QSize(1000, 760)) {
    window_ = new QWidget;
    auto* layout = new QVBoxLayout(window_);
    layout->setContentsMargins(0, 0, 0, 0);
    std::vector<app::Route> routes;
    // Each route is copied, so that the one for sign-in can be given a builder that uses this
    // fixture's app. The other routes stay as the table has them.
    for (app::Route route : app::routeTable(false)) {
      if (route.name == "login")
        route.build = [this](const app::RouteMatch& m) { return new Login(*app, std::get<bool>(m.argument)); };
      routes.push_back(route);
    }
    router = new app::Router(routes, "/login", "single");
    app::Statics::routerKey = router;
    layout->addWidget(router);
    window_->resize(size);
    window_->show();
    window_->activateWindow();
    // Typing sets the keyboard focus, which Qt grants only in an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
  }
  Login* login() const { return qobject_cast<Login*>(router->currentPage()); }
  bool until(const std::function<bool(const LoginState&)>& condition) {
    // The current page can be something other than the sign-in page, and login() is null then, so
    // it is tested before the state is read.
    return waitFor([&] { return login() && condition(login()->bloc().state()); });
  }
  // Puts one digit into each box, beginning with box `from`: "1200" from box 2 fills boxes 2 to 5.
  void type(app::NumberInputState* input, int from, const QString& digits) {
    input->getFocus(from)->setFocus();
    for (int i = 0; i < digits.size(); ++i) app::testing::typeText(input->getController(from + i), digits.mid(i, 1));
  }
  void toList(const QString& mobile, const QString& code) {
    ASSERT_TRUE(until([](const LoginState& s) { return s.mobilePart; }));
    // Boxes 0 and 1 already hold "09", so the first two digits are skipped: of 09120000004,
    // "120000004" goes into boxes 2 to 10. Return in box 10 then submits it.
    type(login()->view()->mobileInput(), 2, mobile.mid(2));
    QTest::keyClick(login()->view()->mobileInput()->getController(10), Qt::Key_Return);
    ASSERT_TRUE(until([](const LoginState& s) { return s.codePart && !s.loading; }));
    // No Return here: filling the last of the six boxes submits the code by itself.
    type(login()->view()->codeInput(), 0, code);
    ASSERT_TRUE(until([](const LoginState& s) { return s.userPart && !s.loading; }));
  }
  void shot(const QString& name) {
    QTest::qWait(600);  // the pictures of the rows come over the network
    const QImage image = window_->grab().toImage();
    // For example login_mobile_night.png for "login_mobile" in night mode.
    const QString file = QStringLiteral("%1/%2_%3.png").arg(shotsDir(), name, GetParam() ? "night" : "day");
    ASSERT_TRUE(image.save(file)) << file.toStdString();
    // Runs after the picture is saved, so a failing contrast check leaves the image to look at.
    const auto illegible = contrastcheck::illegibleTexts(contrastcheck::shownOnTop(window_));
    EXPECT_TRUE(illegible.empty()) << file.toStdString() << contrastcheck::describe(illegible);
  }

  // Owns the router, which becomes its child through the layout. Deleting the window therefore
  // leaves `router` dangling, and a test that opens another window has to clear both.
  QWidget* window_ = nullptr;
  app::Router* router = nullptr;
  platform::Deployment deployment_;
  QString assets_;
};

TEST_P(LoginShots, MobileAndCodePanels) {
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_TRUE(until([](const LoginState& s) { return s.mobilePart; }));
  // Four of the nine open boxes, so the picture shows filled and empty boxes side by side. The
  // other five digits complete 09120000004 afterwards.
  type(login()->view()->mobileInput(), 2, QStringLiteral("1200"));
  shot(QStringLiteral("login_mobile"));
  type(login()->view()->mobileInput(), 6, QStringLiteral("00004"));
  QTest::keyClick(login()->view()->mobileInput()->getController(10), Qt::Key_Return);
  ASSERT_TRUE(until([](const LoginState& s) { return s.codePart && !s.loading; }));
  // Two of six digits: the code is incomplete, so nothing is submitted while the picture is taken.
  type(login()->view()->codeInput(), 0, QStringLiteral("12"));
  shot(QStringLiteral("login_code"));
}

TEST_P(LoginShots, AccountListWithOneMembership) {
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_NO_FATAL_FAILURE(toList(QStringLiteral("09120000004"), world.smsCode()));
  shot(QStringLiteral("login_list_one"));
}

TEST_P(LoginShots, AccountListWithThreeMemberships) {
  const Json person{{"_id", "5e0000000000000000000099"}, {"mobile", "09351234567"}, {"name_family", "سارا محمدی"}};
  Json agents = Json::array();
  const char* agencies[][2] = {{"املاک کیانی", "بهرام کیانی"}, {"مشاور املاک آفتاب", "نرگس حسینی"},
                               {"املاک پارسیان", "مهدی موسوی"}};
  for (int i = 0; i < 3; ++i) {
    const Json owner{{"_id", "5e00000000000000000000a" + std::to_string(i)},
                     {"mobile", "0912100000" + std::to_string(i)},
                     {"name_family", agencies[i][1]},
                     {"business_name", agencies[i][0]}};
    // The index serves as the type, so the three rows cover the membership types 0, 1 and 2.
    agents.push_back({{"type", i}, {"agent_ref", person}, {"user_ref", owner}});
  }
  // Has to be in place before toList() types the code, because completing the code sends the
  // request it answers.
  answerOnce("POST", "auth/verify-code", {{"account", person}, {"agent", agents}});
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_NO_FATAL_FAILURE(toList(QStringLiteral("09351234567"), QStringLiteral("123456")));
  shot(QStringLiteral("login_list_three"));
}

// One, two and three accounts to choose from, in windows of 800 by 600 and 1600 by 1000.
TEST_P(LoginShots, AccountListsAtBothSizes) {
  const Json person{{"_id", "5e0000000000000000000099"}, {"mobile", "09351234567"}, {"name_family", "سارا محمدی"}};
  const char* agencies[][2] = {{"املاک کیانی", "بهرام کیانی"}, {"مشاور املاک آفتاب", "نرگس حسینی"}};
  for (const QSize size : {QSize(800, 600), QSize(1600, 1000)})
    for (int memberships = 0; memberships <= 2; ++memberships) {
      Json agents = Json::array();
      for (int i = 0; i < memberships; ++i) {
        const Json owner{{"_id", "5e00000000000000000000a" + std::to_string(i)},
                         {"mobile", "0912100000" + std::to_string(i)},
                         {"name_family", agencies[i][1]},
                         {"business_name", agencies[i][0]}};
        // Counts down from 2: a single membership has type 2, and two have types 2 and 1.
        agents.push_back({{"type", 2 - i}, {"agent_ref", person}, {"user_ref", owner}});
      }
      // Serves one request only, so each round prepares its own.
      answerOnce("POST", "auth/verify-code", {{"account", person}, {"agent", agents}});
      ASSERT_NO_FATAL_FAILURE(open(size));
      ASSERT_NO_FATAL_FAILURE(toList(QStringLiteral("09351234567"), QStringLiteral("123456")));
      // The personal account counts as a row too: two memberships in the large window give
      // login_list_3_1600x1000, followed by the mode.
      shot(QStringLiteral("login_list_%1_%2x%3").arg(memberships + 1).arg(size.width()).arg(size.height()));
      app::LoginBloc* bloc = &login()->bloc();
      // The page is about to be deleted, so the handlers of its holder must have ended, as in
      // TearDown.
      waitFor([bloc] { return bloc->runningHandlers() == 0; });
      delete window_;
      // Cleared because TearDown deletes window_ and asks the router for its page; after the last
      // round both would otherwise point to deleted objects.
      window_ = nullptr;
      router = nullptr;
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Makes the mode part of the test's name, so a failure tells which of the two palettes it
// concerns.
INSTANTIATE_TEST_SUITE_P(DayAndNight, LoginShots, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "night" : "day"; });

}  // namespace
