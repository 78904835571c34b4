#include <QFileInfo>

#include "app/app/window_manager_taskbar.h"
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
