// The end of a newcomer's road: the demo agency's manager has signed in, the first full
// download has run, and "شروع" opens the main screen with the demo's shelves on the wall. The
// program started again on the same data directory goes straight to the main screen.

#include <QApplication>
#include <QTest>
#include <QWindow>

#include <functional>
#include <utility>
#include <vector>

#include <QCoroTask>
#include <QFileInfo>
#include <QImage>
#include <QJsonObject>
#include <QLabel>

#include "app/app/bootstrap.h"
#include "app/navigation/router.h"
#include "app/app/routes.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/initial/initial.h"
#include "app/main/main_view.h"
#include "app/main/shelf_wall.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/widget/simple_menu_widget.h"
#include "app/profile/profile_page.h"
#include "e2e_harness.h"
#include "local_database/dao/user_dao.h"
#include "local_database/folvan_database.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"
#include "repository/initial_repository.h"
#include "testsupport/time_scale.h"

#include <gtest/gtest.h>

namespace {

// The demo agency's shelves, one per trade, in the order the double serves them.
const QStringList kDemoShelves{QStringLiteral("فروش"), QStringLiteral("اجاره"), QStringLiteral("خریدار"),
                               QStringLiteral("مستاجر")};

QStringList shelfTitles(e2e::E2eApp& app) {
  QStringList titles;
  for (QWidget* w : app.window().findChildren<QWidget*>(QLatin1String(app::ShelfWall::shelfName)))
    if (w->isVisible()) titles << w->accessibleName();
  return titles;
}

}  // namespace

TEST(MainScreenE2e, AfterTheFirstDownloadTheMainScreenShowsTheDemoShelves) {
  e2e::E2eApp app;
  // Signed in on a first start; closed before the account was downloaded.
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.waitFor([&] { return app.find("page_login") != nullptr; }, 60000));
  ASSERT_TRUE(app.signIn());
  QCoro::waitFor(app::rootRepository()->initialRepository().sync());
  app.stop();
  {
    localdb::FolvanDatabase db(app.dataDir());
    db.init();
    db.getDao<localdb::UserDao>().clearSyncData();
  }
  // The next start's own synchronisation is held back, so the splash screen decides on the
  // account as not downloaded.
  app.world().post(QStringLiteral("faults"), QJsonObject{{QStringLiteral("path"), QStringLiteral("initial/sync")},
                                                         {QStringLiteral("delay"), 8000},
                                                         {QStringLiteral("times"), 1}});
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.waitFor([&] { return app.find("page_initial") != nullptr; }, 60000));
  ASSERT_TRUE(app.waitFor([&] { return app.find("initialStart") != nullptr; }, 120000));
  ASSERT_TRUE(app.waitForStartButton());
  ASSERT_TRUE(app.click("initialStart"));

  ASSERT_TRUE(app.waitFor([&] { return app.find("page_main") != nullptr; }, 15000));
  auto* page = app.find<app::Main>("page_main");
  ASSERT_TRUE(page);
  ASSERT_TRUE(app.waitFor([&] { return e2e::E2eApp::inUse(page); }, 15000));
  EXPECT_TRUE(app.waitFor([&] { return shelfTitles(app) == kDemoShelves; }, 10000)) << shelfTitles(app).join(',').toStdString();
  // The demo's announcements for this platform stand before the shelves.
  EXPECT_GE(app.countShown(QLatin1String(app::ShelfWall::announcementName)), 1);
  EXPECT_TRUE(app.find("mainActionBar"));
  app.shot("main_screen");
  app.stop();

  // Started again, the program opens the main screen at once: it asks for the announcements,
  // which only the main screen does.
  app.world().del(QStringLiteral("requests"));
  const QString png = app.dataDir() + QStringLiteral("/main.png");
  // Its time to run grows with the tests' time scale (instrumented builds start slowly).
  const QString runFor = QString::number(9000 * testsupport::timeScale());
  auto program = app.runProgram({QStringLiteral("--exit-after"), runFor, QStringLiteral("--grab"), png});
  ASSERT_TRUE(program->waitForFinished(60000 * testsupport::timeScale()));
  ASSERT_TRUE(QFileInfo::exists(png));
  EXPECT_FALSE(QImage(png).isNull());
  EXPECT_FALSE(app.world().requests(0, QStringLiteral("announcement/latest")).isEmpty());

  // Signing out from the drawer, confirmed, ends at the splash screen with the taskbar hidden.
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.waitFor([&] { return app.find("page_main") != nullptr; }, 30000));
  page = app.find<app::Main>("page_main");
  ASSERT_TRUE(app.waitFor([&] { return e2e::E2eApp::inUse(page); }, 15000));
  page->body()->onDrawerClicked(9);
  ASSERT_TRUE(app.waitFor([&] { return app.find("confirmSheetConfirm") != nullptr; }));
  QTest::qWait(400);
  ASSERT_TRUE(app.click("confirmSheetConfirm"));
  // The main screen goes; the splash screen starts again in its place.
  const QPointer<app::Main> closing = page;
  EXPECT_TRUE(app.waitFor([&] { return closing.isNull() && (app.find("page_splash") || app.find("page_login")); }, 15000));
  EXPECT_FALSE(app::WindowManagerTaskbar::instance().isTaskbarVisible());
  EXPECT_EQ(app::WindowManagerTaskbar::instance().windows().size(), 1u);
  EXPECT_FALSE(app::rootRepository()->accountRepository().getCurrentUser().has_value());
  // The closed main screen's last reload still waits on the server: let it end before the
  // program goes down.
  QTest::qWait(3000);
  app.stop();
}

// The demo's manager has a name and a city: after the first download his stored record links his
// city, and neither that start nor the next sends him to his profile.
TEST(MainScreenE2e, AManagerWithANameAndACityIsNeverSentToHisProfile) {
  e2e::E2eApp app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signInThroughPage(app.logins().at(0).toObject()));
  app::Main* main = app.openMainScreen();
  ASSERT_NE(main, nullptr);
  const auto user = app::rootRepository()->accountRepository().getCurrentUser();
  ASSERT_TRUE(user && user->fullName);
  const auto city = user->city.target();
  ASSERT_TRUE(city) << "the stored account links no city";
  EXPECT_EQ(city->title, "تهران");
  for (int start = 0; start < 2; ++start) {
    app::Router* desktop = app::WindowManagerTaskbar::instance().desktop()->router();
    EXPECT_TRUE(app.waitFor([&] { return !shelfTitles(app).isEmpty(); }, 15000));
    // The check runs once the shelves are read; it has nothing to open.
    EXPECT_FALSE(app.waitFor([&] { return desktop->path() == QStringLiteral("/profile"); }, 4000));
    EXPECT_EQ(app.find("page_profile"), nullptr);
    if (start == 0) {
      app.stop();
      ASSERT_TRUE(app.start());
      ASSERT_TRUE(app.waitFor([&] { return app.find("page_main") != nullptr; }, 30000));
    }
  }
}

// A manager without a city (the small world's) is sent to his profile after the first download;
// he picks his city there and saves, the main screen shows his shelves, and the next start goes
// straight to them.
TEST(MainScreenE2e, AManagerWithoutACityPicksItOnHisProfileOnce) {
  e2e::E2eApp app(QStringLiteral("small"));
  QJsonObject manager;
  for (const QJsonValue& entry : app.logins())
    if (entry[QStringLiteral("role")].toString() == QLatin1String("manager")) manager = entry.toObject();
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signInThroughPage(manager));
  ASSERT_NE(app.openMainScreen(), nullptr);
  app::Router* desktop = app::WindowManagerTaskbar::instance().desktop()->router();
  app::Profile* profile = nullptr;
  ASSERT_TRUE(app.waitFor([&] { return (profile = qobject_cast<app::Profile*>(desktop->currentPage())) != nullptr; }));
  EXPECT_EQ(desktop->path(), QStringLiteral("/profile"));
  ASSERT_TRUE(app.waitFor([&] { return !app::rootRepository()->accountRepository().getCities().empty(); }, 15000));

  // The page says why it stands there; its back and its close say what is still missing and keep
  // it, and it offers no minimise (it is no window of its own).
  auto* reason = profile->findChild<QLabel*>(QLatin1String(app::ProfileView::reasonName));
  ASSERT_TRUE(app.waitFor([&] { return reason && reason->isVisible(); }));
  EXPECT_EQ(reason->text(), app::ProfileView::completeFirstText());
  app.shot(QStringLiteral("profile_forced"));
  // How many notices have said that the city is missing.
  const auto told = [&] {
    int n = 0;
    for (QWidget* toast : app.window().findChildren<QWidget*>(QStringLiteral("toast")))
      n += toast->accessibleName() == app::ProfileBloc::cityMissingMessage() ? 1 : 0;
    return n;
  };
  for (const char* button : {"actionBarBack", "actionBarClose"}) {
    SCOPED_TRACE(button);
    QWidget* shown = nullptr;
    for (QWidget* w : profile->findChildren<QWidget*>(QLatin1String(button)))
      if (w->isVisible()) shown = w;
    ASSERT_TRUE(shown);
    const int before = told();
    QTest::mouseClick(shown, Qt::LeftButton, {}, shown->rect().center());
    EXPECT_TRUE(app.waitFor([&] { return told() > before; }, 5000));
    EXPECT_EQ(desktop->currentPage(), profile);
  }
  // Nor do the back gestures, which come past the page's own back button.
  app.window().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&app.window()));
  QWindow* handle = app.window().windowHandle();
  const std::vector<std::pair<const char*, std::function<void()>>> gestures = {
      {"Escape", [&] { QTest::keyClick(handle, Qt::Key_Escape); }},
      {"Alt+Left", [&] { QTest::keyClick(handle, Qt::Key_Left, Qt::AltModifier); }},
      {"the mouse's back button", [&] { QTest::mouseClick(handle, Qt::BackButton, {}, QPoint(50, 50)); }},
  };
  for (const auto& [name, gesture] : gestures) {
    SCOPED_TRACE(name);
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    const int before = told();
    gesture();
    EXPECT_TRUE(app.waitFor([&] { return told() > before; }, 5000));
    EXPECT_EQ(desktop->currentPage(), profile);
    EXPECT_EQ(desktop->path(), QStringLiteral("/profile"));
  }
  for (QWidget* w : profile->findChildren<QWidget*>(QStringLiteral("actionBarMinimise"))) EXPECT_FALSE(w->isVisible());
  // Nor does the taskbar lead away: its new file opens no editor over the page, and says why.
  {
    const int before = told();
    const std::size_t windows = app::WindowManagerTaskbar::instance().windows().size();
    ASSERT_TRUE(app.click(QStringLiteral("taskbarNewFile")));
    EXPECT_TRUE(app.waitFor([&] { return told() > before; }, 5000));
    EXPECT_EQ(app::WindowManagerTaskbar::instance().windows().size(), windows);
    EXPECT_EQ(app::WindowManagerTaskbar::instance().activeWindowId(), QStringLiteral("desktop"));
    EXPECT_EQ(desktop->currentPage(), profile);
  }

  ASSERT_TRUE(app.click(QLatin1String(app::ProfileView::cityName)));
  app::SimpleMenuWidget* tehran = nullptr;
  ASSERT_TRUE(app.waitFor([&] {
    app::ModalRoute* top = app::ModalRoute::top();
    if (!top) return false;
    for (auto* row : top->content()->findChildren<app::SimpleMenuWidget*>())
      if (row->model().title == QStringLiteral("تهران") && row->isVisible()) tehran = row;
    return tehran != nullptr;
  }));
  QTest::mouseClick(tehran, Qt::LeftButton, {}, tehran->rect().center());
  ASSERT_TRUE(app.waitFor([&] { return app::ModalRoute::top() == nullptr; }));
  ASSERT_TRUE(app.waitFor([&] { return profile->bloc().state().userModel->user.city.hasTarget(); }));
  ASSERT_TRUE(app.click(QLatin1String(app::ProfileView::submitName)));
  ASSERT_TRUE(app.waitFor([&] { return desktop->path() == QStringLiteral("/main"); }, 10000));
  EXPECT_TRUE(app.waitFor([&] { return !shelfTitles(app).isEmpty(); }, 10000));
  const auto city = app::rootRepository()->accountRepository().getCurrentUser()->city.target();
  ASSERT_TRUE(city);
  EXPECT_EQ(city->title, "تهران");

  app.stop();
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.waitFor([&] { return app.find("page_main") != nullptr; }, 15000));
  app::Router* again = app::WindowManagerTaskbar::instance().desktop()->router();
  EXPECT_TRUE(app.waitFor([&] { return !shelfTitles(app).isEmpty(); }, 10000));
  EXPECT_FALSE(app.waitFor([&] { return again->path() == QStringLiteral("/profile"); }, 1500));
  EXPECT_EQ(app.find("page_profile"), nullptr);
}
