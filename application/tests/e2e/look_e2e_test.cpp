// The look of the demo agency's main screen for a newcomer, in pictures to be looked at: the
// manager's and the deputy's main screens, with the drawer open, and the shelf editor's doors,
// in day and night mode (switched on the open screen, as the user does) in windows of 800 by
// 600 and 1600 by 1000: <build>/application/widget-shots/look_<what>_<role>_<size>_<mode>.png.

#include <QCoroTask>
#include <QJsonObject>

#include "app/app/bootstrap.h"
#include "app/navigation/router.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/common/values/f_colors.h"
#include "app/common/widget/f_scaffold.h"
#include "app/initial/initial.h"
#include "app/main/main_view.h"
#include "app/main/shelf_wall.h"
#include "e2e_harness.h"
#include "local_database/dao/user_dao.h"
#include "local_database/folvan_database.h"
#include "repository/application_repository.h"
#include "repository/initial_repository.h"

#include <gtest/gtest.h>

namespace {

app::Router* desktopRouter() { return app::WindowManagerTaskbar::instance().desktop()->router(); }

// Signs `role` in, lets the first full download run and opens the main screen from it.
bool toMainScreen(e2e::E2eApp& app, const QString& role) {
  if (!app.start()) return false;
  if (!app.waitFor([&] { return app.find("page_login") != nullptr; }, 60000)) return false;
  if (!app.signIn(role)) return false;
  QCoro::waitFor(app::rootRepository()->initialRepository().sync());
  app.stop();
  {
    // Not downloaded yet: the next start runs the first download.
    localdb::FolvanDatabase db(app.dataDir());
    db.init();
    db.getDao<localdb::UserDao>().clearSyncData();
  }
  app.world().post(QStringLiteral("faults"), QJsonObject{{QStringLiteral("path"), QStringLiteral("initial/sync")},
                                                         {QStringLiteral("delay"), 8000},
                                                         {QStringLiteral("times"), 1}});
  if (!app.start()) return false;
  app::Main* page = app.openMainScreen();
  if (!page) return false;
  // A manager without a place of business may be sent to his profile first.
  app.waitFor([&] { return desktopRouter()->location().startsWith(QStringLiteral("/profile")); }, 1500);
  while (desktopRouter()->depth() > 1 && !desktopRouter()->location().startsWith(QStringLiteral("/main")))
    desktopRouter()->pop();
  return app.waitFor([&] { return !page->body()->wall()->slotWidgets().isEmpty(); }, 10000);
}

// Day and night, each at both sizes: the main screen, the drawer and the shelf editor.
void shootTheLook(e2e::E2eApp& app, const QString& role, bool withEditor) {
  app::Main* page = app.find<app::Main>("page_main");
  ASSERT_TRUE(page);
  for (const bool night : {false, true}) {
    if (app::FColors::nightMode != night) {
      page->body()->frame()->openDrawer();
      QTest::qWait(200);
      page->body()->changeTheme();
      ASSERT_TRUE(app.waitFor([&] { return app::FColors::nightMode == night && !page->body()->isThemeChanging(); }));
      // The drawer open across the switch, as the user left it.
      app.shot(QStringLiteral("look_drawer_switched_") + role);
      page->body()->frame()->closeDrawer();
    }
    for (const QSize size : {QSize(800, 600), QSize(1600, 1000)}) {
      const QString tail = QStringLiteral("_%1_%2x%3").arg(role).arg(size.width()).arg(size.height());
      app.window().resize(size);
      QTest::qWait(600);
      app.shot(QStringLiteral("look_main") + tail);
      page->body()->frame()->openDrawer();
      QTest::qWait(300);
      app.shot(QStringLiteral("look_drawer") + tail);
      page->body()->frame()->closeDrawer();
      if (!withEditor) continue;
      // The shelf editor for a new shelf, from the taskbar.
      ASSERT_TRUE(app.click("taskbarNewShelf"));
      ASSERT_TRUE(app.waitFor([&] { return app.find("page_shelves") != nullptr; }));
      QTest::qWait(800);
      app.shot(QStringLiteral("look_shelf_editor") + tail);
      const auto& windows = app::WindowManagerTaskbar::instance().windows();
      ASSERT_FALSE(windows.empty());
      app::WindowManagerTaskbar::instance().closeWindow(windows.back()->id);
      ASSERT_TRUE(app.waitFor([&] { return app.find("page_shelves") == nullptr; }));
    }
  }
}

}  // namespace

TEST(LookE2e, TheDemoManagersMainScreenDrawerAndShelfEditor) {
  e2e::E2eApp app;
  ASSERT_TRUE(toMainScreen(app, QStringLiteral("manager")));
  ASSERT_NO_FATAL_FAILURE(shootTheLook(app, QStringLiteral("manager"), true));
  app.stop();
  app::FColors::nightMode = false;
  app::FColors::setColors();
}

TEST(LookE2e, TheDemoDeputysMainScreenAndDrawer) {
  e2e::E2eApp app;
  ASSERT_TRUE(toMainScreen(app, QStringLiteral("vice-manager")));
  ASSERT_NO_FATAL_FAILURE(shootTheLook(app, QStringLiteral("deputy"), false));
  app.stop();
  app::FColors::nightMode = false;
  app::FColors::setColors();
}
