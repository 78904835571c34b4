// The shelf menu on the demo agency's main screen: the manager right-clicks "اجاره", moves it
// first with "جابجایی" and saves, then picks another wallpaper on the sheet; the old-file tab
// opens the list of old files in a window. Started again, the wall shows "اجاره" first on that
// wallpaper, and the tab is back.

#include <QContextMenuEvent>
#include <QJsonArray>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>

#include "app/app/bootstrap.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/statics.h"
#include "app/main/main_view.h"
#include "app/main/old_file_indicator.h"
#include "app/main/shelf_menu.h"
#include "app/main/shelf_wall.h"
#include "app/main/shelves_order_dialog.h"
#include "app/main/wallpaper_bottom_sheet.h"
#include "e2e_harness.h"
#include "local_database/entities/wallpapers.h"
#include "repository/application_repository.h"
#include "repository/settings_repository.h"

#include <gtest/gtest.h>

namespace {

QStringList shelfTitles(e2e::E2eApp& app) {
  QStringList titles;
  for (QWidget* w : app.window().findChildren<QWidget*>(QLatin1String(app::ShelfWall::shelfName)))
    if (w->isVisible()) titles << w->accessibleName();
  return titles;
}

QWidget* shelf(e2e::E2eApp& app, const QString& title) {
  for (QWidget* w : app.window().findChildren<QWidget*>(QLatin1String(app::ShelfWall::shelfName)))
    if (w->isVisible() && w->accessibleName() == title) return w;
  return nullptr;
}

// A secondary click on the shelf; answers its menu once the card has slid up. A reload of the
// wall (the start's last answers arriving) builds its shelves anew, menu and all: the click is
// then made again on the new shelf.
app::ShelfMenu* openMenu(e2e::E2eApp& app, const QString& title) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    QPointer<QWidget> slot;
    if (!app.waitFor([&] { return (slot = shelf(app, title)) != nullptr; })) return nullptr;
    const QPoint at(slot->width() / 2, slot->height() / 3);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, slot->mapToGlobal(at));
    QApplication::sendEvent(slot, &event);
    if (!slot) continue;
    QPointer<app::ShelfMenu> menu = slot->findChild<app::ShelfMenu*>();
    if (!menu) continue;
    app.waitFor([&] { return !menu || menu->card()->geometry() == menu->cardPlace(true); });
    if (menu && menu->card()->geometry() == menu->cardPlace(true)) return menu;
  }
  return nullptr;
}

void press(QWidget* w, QPoint at = {}) { QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at); }

app::Main* mainPage(e2e::E2eApp& app) {
  app::Main* page = nullptr;
  if (!app.waitFor([&] { return (page = app.find<app::Main>("page_main")) && e2e::E2eApp::inUse(page); }, 30000))
    return nullptr;
  return page;
}

}  // namespace

TEST(ShelfMenuE2e, TheManagerMovesRentFirstAndPicksAWallpaperAndBothOutliveARestart) {
  e2e::E2eApp app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signInThroughPage(app.logins().at(0).toObject()));
  app::Main* page = app.openMainScreen();
  ASSERT_TRUE(page);
  ASSERT_TRUE(app.waitFor([&] { return shelfTitles(app).size() == 4; }, 10000));
  const QStringList before = shelfTitles(app);
  const int rentAt = static_cast<int>(before.indexOf(QStringLiteral("اجاره")));
  ASSERT_GT(rentAt, 0);

  // "جابجایی": "اجاره" dragged to the top and saved.
  app::ShelfMenu* menu = openMenu(app, QStringLiteral("اجاره"));
  ASSERT_TRUE(menu);
  press(menu->findChild<QWidget*>(app::ShelfMenu::rowName(5)));
  ASSERT_TRUE(app.waitFor([&] { return app.find(app::ShelvesOrderDialog::listName) != nullptr; }));
  auto* list = app.find<app::ShelvesOrderList>(app::ShelvesOrderDialog::listName);
  const QPoint from = list->rowRect(rentAt).center();
  QTest::mousePress(list, Qt::LeftButton, {}, from);
  for (int y = from.y(); y >= 10; y -= 20) {
    QMouseEvent move(QEvent::MouseMove, QPointF(from.x(), y), list->mapToGlobal(QPointF(from.x(), y)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list, &move);
  }
  QTest::mouseRelease(list, Qt::LeftButton, {}, QPoint(from.x(), 10));
  app.shot("shelf_menu_e2e_order");
  ASSERT_TRUE(app.click(app::ShelvesOrderDialog::saveName));
  QStringList expected = before;
  expected.move(rentAt, 0);
  ASSERT_TRUE(app.waitFor([&] { return shelfTitles(app) == expected; }, 10000)) << shelfTitles(app).join(',').toStdString();

  // "کاغذ دیواری": another wallpaper (neither the active one nor the first), stored; the sheet
  // stays open until dismissed.
  menu = openMenu(app, QStringLiteral("اجاره"));
  ASSERT_TRUE(menu);
  press(menu->findChild<QWidget*>(app::ShelfMenu::rowName(4)));
  ASSERT_TRUE(app.waitFor([&] { return app.find(app::WallpaperBottomSheet::sheetName) != nullptr; }));
  const std::vector<localdb::Wallpapers> walls = page->bloc().state().wallpapersList;
  ASSERT_GE(walls.size(), 2u);
  const std::int64_t current = page->bloc().state().wallpaper;
  const auto other = std::find_if(walls.begin(), walls.end(),
                                  [&](const auto& w) { return w.id != current && w.id != walls.front().id; });
  ASSERT_NE(other, walls.end());
  auto* item = app.find(app::WallpaperBottomSheet::itemName(other->id));
  ASSERT_TRUE(item);
  const auto reloads = app.world().requests(0, QStringLiteral("announcement/latest")).size();
  press(item, QPoint(100, item->height() - 20));
  ASSERT_TRUE(app.waitFor([&] { return page->bloc().state().wallpaper == other->id; }));
  EXPECT_EQ(app::Statics::currentSettings->wallpaper, other->id);
  // The stored settings reload the main screen; the reload keeps the new wallpaper.
  ASSERT_TRUE(app.waitFor(
      [&] { return app.world().requests(0, QStringLiteral("announcement/latest")).size() > reloads; }));
  QTest::qWait(500);
  EXPECT_EQ(page->bloc().state().wallpaper, other->id);
  QTest::qWait(600);
  app.shot("shelf_menu_e2e_wallpaper");
  ASSERT_TRUE(app.find(app::WallpaperBottomSheet::sheetName));
  app::ModalRoute::top()->pop();
  const std::int64_t chosen = other->id;

  // The old-file tab slides in and opens the old files in a window of their own.
  ASSERT_TRUE(app.waitFor([&] { return page->body()->oldFiles() != nullptr; }, 10000))
      << "old files: " << page->bloc().state().oldFileCount;
  app::OldFileIndicator* tab = page->body()->oldFiles();
  ASSERT_TRUE(app.waitFor([&] { return tab->tabLeft() == -70; }, 10000));
  const auto windowsBefore = app::WindowManagerTaskbar::instance().windows().size();
  press(tab, QPoint(20, 20));
  ASSERT_TRUE(app.waitFor([&] { return app::WindowManagerTaskbar::instance().windows().size() == windowsBefore + 1; }));
  ASSERT_TRUE(app.waitFor([&] { return app.find("page_file_list") != nullptr; }, 10000));
  app.shot("shelf_menu_e2e_old_files");
  app.stop();

  // Started again: the same order, the same wallpaper, the tab.
  ASSERT_TRUE(app.start());
  page = mainPage(app);
  ASSERT_TRUE(page);
  EXPECT_TRUE(app.waitFor([&] { return shelfTitles(app) == expected; }, 10000)) << shelfTitles(app).join(',').toStdString();
  EXPECT_EQ(page->bloc().state().wallpaper, chosen);
  EXPECT_TRUE(app.waitFor([&] { return page->body()->oldFiles() != nullptr; }, 10000));
  app.shot("shelf_menu_e2e_restart");
}
