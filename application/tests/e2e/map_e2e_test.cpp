// The map on the demo agency in one-window mode: the main screen's quick menu "نقشه" opens the
// map; a tap among the demo files pins them, and a pin's card opens that file's details.

#include <QAbstractButton>
#include <QTest>

#include "app/app/bootstrap.h"
#include "app/common/util/statics.h"
#include "app/common/widget/fab_menu.h"
#include "app/file/details/file_details_page.h"
#include "app/map/map_view.h"
#include "app/map/tile_map.h"
#include "e2e_harness.h"
#include "local_database/config.h"
#include "repository/application_repository.h"
#include "repository/file_repository.h"

#include <gtest/gtest.h>

// The test acts through mouse clicks and judges by what the page's bloc and view hold afterwards,
// with a waitFor between each action and the state it should lead to. One demo file supplies the
// position used throughout: the map is moved to it, a tap near it brings the markers, and a tap on
// it opens a card. From there the id on the card, not that of the queried file, is what the
// details page has to show.
TEST(MapE2e, TheQuickMenuOpensTheMapWhereATapPinsDemoFilesAndAPinOpensItsFile) {
  e2e::E2eApp app;
  // Set before start(), so that the launch already runs with it; the assertion on Statics below
  // confirms that the setting arrived.
  app.preferences([](localdb::Config& c) { c.setMultiWindowMode(false); });
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signInThroughPage(app.logins().at(0).toObject()));
  ASSERT_TRUE(app.openMainScreen());
  ASSERT_FALSE(app::Statics::multiWindowsMode);

  auto* menu = app.find<app::FabMenu>(QStringLiteral("mainQuickMenu"));
  ASSERT_TRUE(menu);
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->collapsedRect().center());
  // Waits until the box has reached its expanded rectangle, not merely until the panel exists, so
  // that the item is not clicked while the menu is still growing.
  ASSERT_TRUE(app.waitFor([&] { return menu->panel() && menu->boxRect() == menu->expandedRect(); }));
  QAbstractButton* mapItem = nullptr;
  for (auto* item : menu->findChildren<QAbstractButton*>(QStringLiteral("fabMenuItem")))
    if (item->text() == QStringLiteral("نقشه")) mapItem = item;
  ASSERT_TRUE(mapItem);
  QTest::mouseClick(mapItem, Qt::LeftButton);

  app::MapPage* page = nullptr;
  ASSERT_TRUE(app.waitFor([&] {
    page = app.find<app::MapPage>(QStringLiteral("page_map"));
    return page && page->bloc().state().resetController && page->view()->map()->isVisible();
  }, 15000));
  app::MapController* controller = page->bloc().state().mapController.get();
  // The opening zoom of 13 has to be in place first; an opening move that came later could undo
  // the move to zoom 15 below.
  ASSERT_TRUE(app.waitFor([&] { return controller->zoom() == 13; }));

  // A demo file's place: the map goes there and the user taps it.
  const auto files = app::rootRepository()->fileRepository().getFilesByCoordinate({}, std::nullopt, std::nullopt, 36.5,
                                                                                  52.5, 35.0, 50.5);
  ASSERT_FALSE(files.empty());
  const auto location = files.front().location.target();
  ASSERT_TRUE(location && location->lat && location->lng);
  const app::LatLng place{*location->lat, *location->lng};
  controller->move(place, 15);
  app::TileMap* map = page->view()->map();
  // The tap lands 60 pixels below the file's place: a place drawn at (400, 300) is tapped at (400,
  // 360). The tap that opens the card later goes to the place itself.
  QTest::mouseClick(map, Qt::LeftButton, {}, map->screenPoint(place).toPoint() + QPoint(0, 60));
  ASSERT_TRUE(app.waitFor([&] { return !page->bloc().state().markers.empty(); }));
  const std::int64_t id = files.front().id;
  const auto& markers = page->bloc().state().markers;
  ASSERT_TRUE(std::any_of(markers.begin(), markers.end(), [&](const app::MapMarkerModel& m) { return m.id == id; }));
  // The result is ignored on purpose of the check: unsettled tiles after 10 seconds change only
  // the picture, not the outcome.
  app.waitFor([&] { return map->tilesSettled(); }, 10000);
  app.shot(QStringLiteral("map_demo_pins"));

  // The pin's card, then its file.
  QTest::mouseClick(map, Qt::LeftButton, {}, map->screenPoint(place).toPoint());
  ASSERT_TRUE(app.waitFor([&] { return page->view()->card() != nullptr; }));
  // The pin tapped is that file's, unless another stands over it.
  const std::int64_t shown = page->view()->card()->model().id;
  ASSERT_TRUE(app.click(QStringLiteral("mapCardButton")));
  app::FileDetailsPage* details = nullptr;
  // The page can be there before its files are, so a missing page and an empty list both mean "not
  // yet", and front() is read only after both checks.
  ASSERT_TRUE(app.waitFor([&] {
    details = app.find<app::FileDetailsPage>(QStringLiteral("page_file_details"));
    if (!details) return false;
    const auto& files = details->bloc().state().files;
    return !files.empty() && files.front().file()->id == shown;
  }, 15000));
}
