// Every sign-in scripts/run prints for the demo world, tried as a newcomer does on a fresh data
// directory: the number and the code on the sign-in page, the first download, the main screen
// with the shelves the account may see (nothing pushed over it), and sign-out from the drawer,
// back through the splash screen (which must not stop with an error) to the sign-in page.

#include <QJsonArray>
#include <QJsonObject>

#include "app/app/bootstrap.h"
#include "app/navigation/router.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/main/main_view.h"
#include "app/main/shelf_wall.h"
#include "e2e_harness.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"
#include "repository/shelves_repository.h"

#include <gtest/gtest.h>

namespace {

// The demo agency's members as the double lists them: the manager, the vice-manager, the
// secretary and five agents.
constexpr int kDemoSignIns = 8;

QStringList shownShelves(e2e::E2eApp& app) {
  QStringList titles;
  for (QWidget* w : app.window().findChildren<QWidget*>(QLatin1String(app::ShelfWall::shelfName)))
    if (w->isVisible()) titles << w->accessibleName();
  return titles;
}

QStringList storedShelves() {
  QStringList titles;
  for (const auto& entry : app::rootRepository()->shelvesRepository().getShelves())
    titles << QString::fromStdString(entry.shelf.title.value_or(std::string()));
  return titles;
}

class DemoSignIn : public ::testing::TestWithParam<int> {};

}  // namespace

TEST_P(DemoSignIn, ReachesTheShelvesAndSignsOutFromTheDrawer) {
  e2e::E2eApp app;
  const QJsonArray logins = app.logins();
  if (GetParam() == 0) EXPECT_EQ(logins.size(), kDemoSignIns) << "each printed sign-in has its case here";
  ASSERT_LT(GetParam(), logins.size());
  const QJsonObject login = logins[GetParam()].toObject();
  const std::string who = (login[QStringLiteral("role")].toString() + QLatin1Char(' ') +
                           login[QStringLiteral("mobile")].toString()).toStdString();

  // The form structure version scripts/run announces for the demo world.
  app.world().post(QStringLiteral("versions"), QJsonObject{{QStringLiteral("structure"), 1}});
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signInThroughPage(login)) << who;
  app::Main* page = app.openMainScreen();
  ASSERT_NE(page, nullptr) << who;

  // The wall shows what the account may see, and nothing stands over the main screen.
  const QStringList stored = storedShelves();
  EXPECT_TRUE(app.waitFor([&] { return shownShelves(app) == stored; }, 15000))
      << who << ": " << shownShelves(app).join(',').toStdString() << " of " << stored.join(',').toStdString();
  if (GetParam() == 0) EXPECT_EQ(stored.size(), 4) << "the manager sees every demo shelf";
  app::Router* desktop = app::WindowManagerTaskbar::instance().desktop()->router();
  EXPECT_EQ(desktop->path(), QStringLiteral("/main")) << who;
  EXPECT_EQ(desktop->depth(), 1) << who;
  EXPECT_TRUE(app::WindowManagerTaskbar::instance().isTaskbarVisible()) << who;
  if (GetParam() == 0) app.shot(QStringLiteral("demo_manager_main"));

  ASSERT_TRUE(app.signOutFromTheDrawer(page)) << who;
  // Through the splash screen to the sign-in page; the splash never stops with an error.
  bool stopped = false;
  EXPECT_TRUE(app.waitFor(
      [&] {
        stopped = stopped || app.find(QStringLiteral("splashRetry")) != nullptr;
        return app.find(QStringLiteral("loginMobilePanel")) != nullptr;
      },
      30000))
      << who;
  EXPECT_FALSE(stopped) << who;
  EXPECT_FALSE(app::rootRepository()->accountRepository().getCurrentUser().has_value()) << who;
  EXPECT_FALSE(app::WindowManagerTaskbar::instance().isTaskbarVisible()) << who;
}

INSTANTIATE_TEST_SUITE_P(Demo, DemoSignIn, ::testing::Range(0, kDemoSignIns));
