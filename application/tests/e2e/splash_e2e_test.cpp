#include <QFileInfo>
#include <QJsonObject>
#include <QWidget>

#include "app/navigation/window_manager_taskbar.h"
#include "app/main/main_view.h"
#include "app/splash/splash_bloc.h"
#include "app/splash/splash_view.h"
#include "e2e_harness.h"
#include "local_database/config.h"

#include <gtest/gtest.h>

// A first start on an empty data directory: the version check, both archives, the wallpapers,
// the form and the cities, the roll on the splash screen, then the sign-in page in its place.
TEST(SplashE2e, AFreshDataDirectoryReachesSignIn) {
  e2e::E2eApp app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.waitFor([&] { return app.find("splashRoll") != nullptr; }, 30000)) << "no first-run roll";
  app.shot("splash_first_run");
  ASSERT_TRUE(app.waitFor([&] { return app.find("page_login") != nullptr; }, 30000));
  EXPECT_NE(app.find("page_splash"), nullptr) << "sign-in is shown in the splash page's place";
  EXPECT_EQ(app::WindowManagerTaskbar::instance().desktop()->router()->path(), "/");
  EXPECT_TRUE(QFileInfo::exists(app.dataDir() + "/cache/assets/lottie/anim_logo_roll.json"));
  EXPECT_TRUE(QFileInfo::exists(app.dataDir() + "/cache/assets/db_structure/database.json"));
  app.shot("splash_to_login");
}

// After a sign-out the splash screen checks the versions again. The server now offers a form
// structure whose archive this program cannot open (its world started again with another
// password): the program goes on with the structure it has, says so, and reaches sign-in
// instead of stopping on an error that every retry meets again.
TEST(SplashE2e, AfterSignOutANewerArchiveThatDoesNotOpenStillLeadsToSignIn) {
  e2e::E2eApp app;
  app.world().post(QStringLiteral("versions"), QJsonObject{{QStringLiteral("structure"), 1}});
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signInThroughPage(app.logins().at(0).toObject()));
  app::Main* page = app.openMainScreen();
  ASSERT_NE(page, nullptr);

  // The built archive of another world, whose password this program does not hold.
  testsupport::DevServerWorld other(QStringLiteral("demo"),
                                   QJsonObject{{QStringLiteral("archivePassword"), QStringLiteral("another-password")}});
  const auto locked = other.call("GET", QStringLiteral("files/archives/structure.zip"));
  ASSERT_EQ(locked.status, 200);
  app.world().post(QStringLiteral("archives/structure"),
                   QJsonObject{{QStringLiteral("base64"), QString::fromLatin1(locked.body.toBase64())}});
  app.world().post(QStringLiteral("versions"), QJsonObject{{QStringLiteral("structure"), 3}});

  ASSERT_TRUE(app.signOutFromTheDrawer(page));
  bool stopped = false;
  bool told = false;
  EXPECT_TRUE(app.waitFor(
      [&] {
        stopped = stopped || app.find(QStringLiteral("splashRetry")) != nullptr;
        for (QWidget* toast : app.window().findChildren<QWidget*>(QStringLiteral("toast")))
          told = told || toast->accessibleName() == app::SplashBloc::keptInstalledMessage();
        return app.find(QStringLiteral("loginMobilePanel")) != nullptr;
      },
      60000));
  EXPECT_FALSE(stopped);
  EXPECT_TRUE(told);
  EXPECT_FALSE(app.world().requests(0, QStringLiteral("/files/archives/structure.zip")).isEmpty());
}
