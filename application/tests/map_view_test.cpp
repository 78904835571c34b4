// The map screen: its measures, the pins and the card over the window with the details page it
// opens, the map type, the filter page's round trip through the slot, selection mode with the
// close step and the selection dialog; and its day and night shots.

#include <QUrlQuery>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

#include "app/common/dialog/common_dialogs.h"
#include "app/common/overlay/modal_route.h"
#include "app/map/map_open_model.h"
#include "app/common/widget/simple_menu_widget.h"
#include "app/map/tile_map.h"
#include "map_test_bed.h"
#include "widget_shots.h"

#include "repository/form_repository.h"

#include <gtest/gtest.h>

namespace {

using app::LatLng;
using app::MapMarkerCard;
using app::MapStatus;
using app::MapView;
using mapbed::kOffice;

// Pure arithmetic, so no map world is opened. The flag of sideMargin matters only at the narrow
// width here: 600 gives 0 or 8, while 1000 gives 150 either way. Five results take 375, which is
// 75 each, but a sixth stops at 380 instead of 450. The gaps fit height minus panel minus 85: 800
// gives 340 and 460 gives 0, while 470 would leave 10 and is expected as 20. The dialog's map is
// 120 lower than its window, yet 400 at a height of 450.
TEST(MapViewMeasures, MarginsPanelHeightsCardPlacesAndTheDialogsMap) {
  EXPECT_EQ(MapView::sideMargin(1000, true), 150);
  EXPECT_EQ(MapView::sideMargin(600, true), 0);
  EXPECT_EQ(MapView::sideMargin(600, false), 8);
  EXPECT_EQ(MapView::sideMargin(1000, false), 150);
  EXPECT_EQ(MapView::resultPanelHeight(0), 100);
  EXPECT_EQ(MapView::resultPanelHeight(5), 375);
  EXPECT_EQ(MapView::resultPanelHeight(6), 380);
  EXPECT_EQ(MapView::resultPanelGap(800, 375), 340);
  EXPECT_EQ(MapView::resultPanelGap(470, 375), 20);
  EXPECT_EQ(MapView::resultPanelGap(460, 375), 0);
  EXPECT_EQ(app::MapSelectDialog::mapHeight(700), 580);
  EXPECT_EQ(app::MapSelectDialog::mapHeight(450), 400);

  // One placement: the pin's rectangle, whether the card is a rent card, and the expected top left
  // corner of the card.
  struct Case {
    QRectF pin;
    bool rent;
    QPointF card;
  };
  // A card normally starts 170 above the pin's top, or 200 for rent: 300 gives 130 or 100. With
  // the pin at 175 only 5 would be left above, so the card goes 5 below the pin's bottom: 175 + 50
  // + 5 = 230. The rent card turns over in the same way at 205, giving 260. Sideways the card
  // starts 202.5 left of the pin; for a pin at 100 that would be -102.5, and it is held at 5.
  const Case cases[] = {
      {QRectF(400, 300, 50, 50), false, QPointF(400 - (250 - 47.5), 130)},
      {QRectF(400, 300, 50, 50), true, QPointF(197.5, 100)},
      {QRectF(400, 175, 50, 50), false, QPointF(197.5, 230)},  // too near the top: below the pin
      {QRectF(400, 205, 50, 50), true, QPointF(197.5, 260)},
      {QRectF(100, 300, 50, 50), false, QPointF(5, 130)},  // near the left edge
  };
  for (const Case& c : cases) EXPECT_EQ(MapMarkerCard::cardPosition(c.pin, c.rent), c.card) << c.pin.y();
  // Compared as text, not as parsed JSON, so the order of the keys and the absence of spaces are
  // part of what is checked.
  EXPECT_EQ(MapMarkerCard::detailsParams(42),
            R"({"channel_page":false,"current_id":-1,"filters":[],"page":1,"requires_access_check":true,"file_id":42})");
}

class MapViewTest : public mapbed::MapWorld {
 protected:
  // Reads the label's "plain" property instead of its text(). A missing label gives an empty
  // string, so a caller that expects words fails in that case too.
  QString labelText(QWidget* root, const QString& name) const {
    auto* label = root->findChild<QLabel*>(name);
    return label ? label->property("plain").toString() : QString();
  }
  // Clicks where the marker's coordinates fall on the map at the current camera. Callers therefore
  // move the camera first, so that the pin lies inside the widget.
  void tapPin(MapView* view, std::int64_t id) {
    app::TileMap* map = view->map();
    for (const app::MapMarker& m : map->markers()) {
      if (m.id != id) continue;
      QTest::mouseClick(map, Qt::LeftButton, {}, map->screenPoint(m.position).toPoint());
      return;
    }
    // This failure does not end the calling test, which runs on after the return; that is why
    // callers assert the card straight after the tap.
    ADD_FAILURE() << "no pin " << id;
  }
};

// Three files of different trades are stored around the office, and each pin is tapped in turn.
// The trade decides which labels the card has: rent shows two amounts, partnership its one amount
// under its own title, and the archived file a total.
TEST_F(MapViewTest, APinsCardShowsItsPricesAndOpensTheFileDetails) {
  const std::int64_t rent = store({.id = "v-rent", .trade = 2, .lat = 35.7225, .lng = 51.3355, .price1 = 500000000,
                                   .price2 = 20000000, .customer = "مالک"});
  // No real amount is given: price2 is -1, and the card must leave the place of the number empty
  // instead of printing -1.
  const std::int64_t archived = store({.id = "v-arch", .trade = 10, .lat = 35.7205, .lng = 51.3330, .price2 = -1});
  const std::int64_t partnership =
      store({.id = "v-share", .trade = 3, .lat = 35.7235, .lng = 51.3340, .interest = 900000000});
  // The partnership's form as the server's structure gives it.
  ASSERT_TRUE(repository::FormRepository(db()).initDb(R"([
    {"trade_type": 3, "property_type": 50, "title": "", "single_select": 0, "toggles": [],
     "inputs": [{"id": 14, "key": "amount_of_interest", "parent_key": "info", "title": "مبلغ مشارکت",
                 "request_title": "سقف مبلغ مشارکت", "input_type": 2, "max_length": 15, "currency": 1, "filter": 1}]}
  ])"));
  app::MapPage* page = openPage();
  ASSERT_TRUE(page);
  MapView* view = page->view();
  ASSERT_TRUE(view->map()->isVisible());
  // An empty value means that no trade or property is chosen, so files of trades 2, 3 and 10 can
  // appear together.
  page->bloc().add(app::MapFiltersChangedEvent{{localdb::FilterModel("trade", localdb::FilterValueModel("")),
                                                localdb::FilterModel("property", localdb::FilterValueModel(""))}});
  page->bloc().add(app::MapSelectEvent{kOffice});
  QCoreApplication::processEvents();
  ASSERT_EQ(view->map()->markers().size(), 4u) << "the red pin and three files";
  // Centres the map on the office before tapPin turns coordinates into screen points; the files
  // lie only a few thousandths of a degree away.
  view->map()->setCamera(kOffice, 16);

  tapPin(view, rent);
  ASSERT_TRUE(view->card());
  EXPECT_EQ(labelText(view->card(), "mapCardMortgageText"), "مبلغ رهن : 500,000,000 تومان");
  EXPECT_EQ(labelText(view->card(), "mapCardRentText"), "مبلغ اجاره : 20,000,000 تومان");
  EXPECT_EQ(labelText(view->card(), "mapCardOwnerText"), "مالک : مالک");
  // A tap beside the card fades it away.
  QTest::mouseClick(view->card(), Qt::LeftButton, {}, QPoint(3, 3));
  // The card is still there while it fades, so it can be taken after the click. The pointer turns
  // null only when the widget is destroyed, and waiting for that keeps the next view->card() from
  // being this old one.
  QPointer<MapMarkerCard> fading = view->card();
  EXPECT_TRUE(repotest::waitFor([&] { return fading.isNull(); }));

  // A partnership's one amount is its partnership amount, under the title its form and the
  // details give it, not a total price it has none of.
  tapPin(view, partnership);
  ASSERT_TRUE(view->card());
  EXPECT_EQ(labelText(view->card(), "mapCardTotalText"), "مبلغ مشارکت : 900,000,000 تومان");
  QTest::mouseClick(view->card(), Qt::LeftButton, {}, QPoint(3, 3));
  fading = view->card();
  EXPECT_TRUE(repotest::waitFor([&] { return fading.isNull(); }));

  tapPin(view, archived);
  ASSERT_TRUE(view->card());
  // The two spaces are meant: the empty amount stands between them.
  EXPECT_EQ(labelText(view->card(), "mapCardTotalText"), "مبلغ کل :  تومان");
  EXPECT_TRUE(view->card()->findChild<QLabel*>("mapCardTitle")->text().startsWith("بایگانی اجاره"));
  auto* button = view->card()->findChild<QWidget*>("mapCardButton");
  ASSERT_TRUE(button);
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_TRUE(repotest::waitFor([&] { return router->path().endsWith("file_details"); }));
  // The parameters are JSON inside a URL query, so they are fully decoded before being compared
  // with the text that detailsParams builds for this file.
  const QUrl url(router->location());
  EXPECT_EQ(QUrlQuery(url).queryItemValue("params", QUrl::FullyDecoded),
            app::MapMarkerCard::detailsParams(archived));
}

// The pin's card stands over the window, not in the map: the back key takes it away first, and
// once the map is covered or closed its card and darkening go with it, never left over the page
// beneath with a button that opens nothing.
TEST_F(MapViewTest, APinsCardGoesWithItsMapAndBeforeIt) {
  const std::int64_t rent = store({.id = "v-rent", .trade = 2, .lat = 35.7225, .lng = 51.3355, .price1 = 500000000,
                                   .price2 = 20000000, .customer = "مالک"});
  app::MapPage* page = openPage();
  ASSERT_TRUE(page);
  MapView* view = page->view();
  page->bloc().add(app::MapFiltersChangedEvent{{localdb::FilterModel("trade", localdb::FilterValueModel("")),
                                                localdb::FilterModel("property", localdb::FilterValueModel(""))}});
  page->bloc().add(app::MapSelectEvent{kOffice});
  QCoreApplication::processEvents();
  view->map()->setCamera(kOffice, 16);

  // The back key on the card: the card fades away, the map stays.
  tapPin(view, rent);
  // Taken before the key press, so that the destruction of this very card can be watched
  // afterwards.
  QPointer<MapMarkerCard> card = view->card();
  ASSERT_TRUE(card);
  QTest::keyClick(card, Qt::Key_Escape);
  EXPECT_TRUE(repotest::waitFor([&] { return card.isNull(); })) << "the back key left the card";
  // The key must be used up by the card; had it reached the router as well, the map page would no
  // longer be current.
  EXPECT_EQ(router->currentPage(), page);

  // A page opened over the map: the card goes at once, before that page shows.
  tapPin(view, rent);
  card = view->card();
  ASSERT_TRUE(card);
  ASSERT_TRUE(router->pushNamed(QStringLiteral("home")));
  // There is no wait between the push and this check, so the card must be hidden or gone by the
  // time pushNamed returns. Its destruction may come later, and the next line waits for that.
  EXPECT_FALSE(card && card->isVisible()) << "the card stays over the page opened above the map";
  EXPECT_TRUE(repotest::waitFor([&] { return card.isNull(); }));
  // Brings the map back on top for the third tap.
  router->pop();

  // The map closed by the back action: its card does not stay over the page beneath.
  tapPin(view, rent);
  card = view->card();
  ASSERT_TRUE(card);
  // This closes the map page itself, so view is not used from here on.
  router->pop();
  EXPECT_FALSE(card && card->isVisible()) << "the card stays over the page beneath the map";
  EXPECT_TRUE(repotest::waitFor([&] { return card.isNull(); }));
  // Searched from the window and not from the view, because the card is placed over the window and
  // could outlive the map.
  EXPECT_TRUE(window->findChildren<MapMarkerCard*>().isEmpty());
}

// The answers of a place search read from the right, as the rest of the program: every row's
// drawing (icon and name) keeps to the right half of the row, and the rows fill the panel's width.
// Every row is named, a suburb's answer (no road, neighbourhood or district) too.
TEST_F(MapViewTest, SearchResultsAreAlignedRightAndNamed) {
  app::MapPage* page = openPage();
  ASSERT_TRUE(page);
  // The text is put straight into the controller, in place of typing, and the event then starts
  // the search.
  page->bloc().state().searchController->text = QStringLiteral("تهران");
  page->bloc().add(app::MapSearchEvent{});
  ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().status == MapStatus::searchResult; }));
  // The state changes before the widgets are brought up to date; the pending events must run
  // before the panel's visibility and row widths are read.
  QCoreApplication::processEvents();
  auto* panel = page->view()->findChild<QWidget*>(QStringLiteral("mapResultPanel"));
  ASSERT_TRUE(panel && panel->isVisible());
  const QList<app::SimpleMenuWidget*> rows = panel->findChildren<app::SimpleMenuWidget*>();
  ASSERT_GE(rows.size(), 2);
  QStringList names;
  for (int i = 0; i < rows.size(); ++i) {
    // Rows are fetched by their numbered names, so the list below also checks their order and that
    // no number is skipped.
    auto* row = panel->findChild<app::SimpleMenuWidget*>(QStringLiteral("mapResult_%1").arg(i));
    ASSERT_TRUE(row);
    names << row->model().title;
  }
  EXPECT_EQ(names, QStringList({"ونک - میدان ونک", "ونک - خیابان ملاصدرا", "تجریش", "سعادت آباد", "لواسانات - لواسان"}));
  for (app::SimpleMenuWidget* row : rows) {
    EXPECT_EQ(row->layoutDirection(), Qt::RightToLeft);
    EXPECT_GE(row->width(), panel->contentsRect().width() - 16) << row->objectName().toStdString();
    // The row is checked by its picture, since a right-to-left layout alone does not prove that
    // the icon and name are painted on the right. One fixed pixel format makes the colours
    // comparable.
    const QImage picture = row->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The background colour is sampled at the left edge, halfway down, where a row read from the
    // right has nothing drawn.
    const QRgb ground = picture.pixel(1, picture.height() / 2);
    // Starts at the full width and drops to the smallest x whose colour differs from the
    // background. In a row 400 wide, ink starting at 260 passes because it is beyond 200, while
    // ink at 120 fails. A border or line in the left half would count as ink too.
    int leftmostInk = picture.width();
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x)
        if (picture.pixel(x, y) != ground) leftmostInk = std::min(leftmostInk, x);
    EXPECT_GT(leftmostInk, picture.width() / 2) << row->objectName().toStdString() << " drawn from x " << leftmostInk
                                                << " of " << picture.width();
  }
}

// The first half follows the map type from the click to the tile addresses, with lyrs=m for the
// plain map and lyrs=s for satellite. The second half stands in for the filter page: it reads what
// the map sent, answers through the slot and checks the chips.
TEST_F(MapViewTest, TheMapTypeButtonSwitchesTheTilesAndTheFilterPageAnswersThroughTheSlot) {
  app::MapPage* page = openPage();
  ASSERT_TRUE(page);
  MapView* view = page->view();
  auto* type = view->findChild<QWidget*>("mapTypeButton");
  ASSERT_TRUE(type);
  EXPECT_TRUE(view->map()->visibleTileUrls().first().contains("lyrs=m"));
  QTest::mouseClick(type, Qt::LeftButton);
  EXPECT_EQ(page->bloc().state().mapType, app::MapType::satellite);
  EXPECT_TRUE(view->map()->visibleTileUrls().first().contains("lyrs=s"));
  QTest::mouseClick(type, Qt::LeftButton);
  EXPECT_TRUE(view->map()->visibleTileUrls().first().contains("lyrs=m"));

  auto* filter = view->findChild<QWidget*>("mapFilterButton");
  ASSERT_TRUE(filter && filter->isVisible());
  QTest::mouseClick(filter, Qt::LeftButton);
  ASSERT_TRUE(router->path().endsWith("filter"));
  // Both sides are parsed, so spacing in the sent query does not matter.
  const auto sent = nlohmann::ordered_json::parse(
      QUrlQuery(QUrl(router->location())).queryItemValue("query", QUrl::FullyDecoded).toStdString());
  EXPECT_EQ(sent, nlohmann::ordered_json::parse(R"({"filters":[],"can_change_trade":true,"return_results":true})"));
  ASSERT_TRUE(app::pageResultCallback());
  // Plays the part of the filter page, which hands back its filters before it is closed.
  app::pageResultCallback()(QVariant::fromValue(std::vector<localdb::FilterModel>{
      localdb::FilterModel("trade", localdb::FilterValueModel("")),
      localdb::FilterModel("property", localdb::FilterValueModel("50")),
      localdb::FilterModel("info.room", localdb::FilterValueModel("2"), std::string("اتاق"))}));
  EXPECT_FALSE(app::pageResultCallback()) << "the routine empties the slot";
  router->pop();
  // The three filters arrive as one entry of the state, although they are shown as three chips.
  ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().filters.size() == 1; }));
  QCoreApplication::processEvents();
  auto* chips = view->findChild<QScrollArea*>("mapChips");
  ASSERT_TRUE(chips && chips->isVisible());
  ASSERT_TRUE(view->findChild<QWidget*>("mapChip_2"));
  auto labels = view->findChild<QWidget*>("mapChip_0")->findChildren<QLabel*>();
  ASSERT_EQ(labels.size(), 1);
  EXPECT_EQ(labels.first()->text(), "") << "no trade chosen: an empty label";
  // Closing the property chip must empty the whole list, not leave the trade and room chips
  // behind.
  QTest::mouseClick(view->findChild<QWidget*>("mapChip_1")->findChild<QWidget*>("mapChipClose"), Qt::LeftButton);
  EXPECT_TRUE(repotest::waitFor([&] { return page->bloc().state().filters.empty(); }));
}

TEST_F(MapViewTest, SelectionModeHidesTheFiltersAndATapClosesTheMapBackToTheOpener) {
  std::optional<LatLng> chosen;
  // Stores the point first and clears the slot last: the assignment can destroy this very lambda,
  // so nothing captured may be used after it.
  app::pageResultCallback() = [&](const QVariant& v) {
    chosen = v.value<LatLng>();
    app::pageResultCallback() = nullptr;
  };
  // The coordinates are given longitude first, then latitude, the reverse of LatLng's use in the
  // stored files.
  app::MapPage* page = openPage(QStringLiteral(R"({"selectable":true,"place":{"coordinates":[51.3347,35.7219]}})"));
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->view()->findChild<QWidget*>("mapFilterButton")->isVisible());
  EXPECT_FALSE(page->view()->findChild<QScrollArea*>("mapChips")->isVisible());
  EXPECT_TRUE(page->view()->findChild<QWidget*>("mapSearchBar")->isVisible());
  EXPECT_TRUE(page->view()->findChild<QWidget*>("mapTypeButton")->isVisible());
  app::TileMap* map = page->view()->map();
  // The tap is 100 pixels below the centre, which is further south, so the chosen latitude must be
  // smaller than the office's.
  QTest::mouseClick(map, Qt::LeftButton, {}, QPoint(map->width() / 2, map->height() / 2 + 100));
  ASSERT_TRUE(chosen);
  EXPECT_LT(chosen->latitude, kOffice.latitude);
  EXPECT_TRUE(repotest::waitFor([&] { return router->path() == "/home"; })) << "back to the opener";

  // With the slot empty the map still closes.
  page = openPage(QStringLiteral(R"({"selectable":true})"));
  ASSERT_TRUE(page);
  QTest::mouseClick(page->view()->map(), Qt::LeftButton, {}, QPoint(50, 300));
  EXPECT_TRUE(repotest::waitFor([&] { return router->path() == "/home"; }));
}

TEST_F(MapViewTest, TheSelectionDialogHandsThePointBackAndATapOutsideClosesItEmpty) {
  std::optional<LatLng> chosen;
  app::pageResultCallback() = [&](const QVariant& v) {
    chosen = v.value<LatLng>();
    app::pageResultCallback() = nullptr;
  };
  // The height of 700 is what makes the dialog's map 580 high, as in the measures test.
  window->resize(1200, 700);
  QCoreApplication::processEvents();
  app::MapSelectDialog dialog{app::MapOpenModel{true, kOffice}, app.get()};
  // Held by a guarded pointer because the route may be destroyed on closing; the waits below
  // accept either a destroyed or a hidden route.
  QPointer<app::ModalRoute> route = dialog.show(router);
  ASSERT_TRUE(route);
  auto* content = route->findChild<QWidget*>("mapSelectDialog");
  ASSERT_TRUE(content);
  EXPECT_EQ(content->height(), 580);
  auto* view = content->findChild<MapView*>();
  ASSERT_TRUE(repotest::waitFor([&] { return view->map()->isVisible(); }));
  QCoreApplication::processEvents();
  EXPECT_FALSE(view->findChild<QWidget*>("mapFilterButton")->isVisible());
  QTest::mouseClick(view->map(), Qt::LeftButton, {}, QPoint(view->map()->width() / 2, view->map()->height() / 2));
  ASSERT_TRUE(chosen);
  // A tap in the exact centre must give back the place the dialog was opened at; whole pixels and
  // the projection leave a small difference.
  EXPECT_NEAR(chosen->latitude, kOffice.latitude, 1e-3);
  EXPECT_TRUE(repotest::waitFor([&] { return route.isNull() || !route->isVisible(); })) << "the dialog closes";
  // The dialog must close only its own route. Closing a page as well, as the full map page does
  // after a tap, would take the opener away.
  EXPECT_EQ(router->path(), "/home") << "nothing else closes";

  // A tap outside: closed without a point; the opener's routine stays in the slot.
  bool called = false;
  // Unlike the first routine this one does not clear the slot, so the last check can tell that the
  // dialog left it alone.
  app::pageResultCallback() = [&](const QVariant&) { called = true; };
  route = dialog.show(router);
  ASSERT_TRUE(route);
  // The click goes to the route itself, near its corner, and so lands outside the dialog's
  // content.
  QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(4, 4));
  EXPECT_TRUE(repotest::waitFor([&] { return route.isNull() || !route->isVisible(); }));
  EXPECT_FALSE(called);
  EXPECT_TRUE(app::pageResultCallback());
}

// --- shots ---

class MapScreenShots : public mapbed::MapWorld, public ::testing::WithParamInterface<bool> {
 protected:
  // A fatal failure in the base set-up only returns from that function, so it is checked here
  // before going on. The mode is set before the colours are computed, and both before the test
  // opens a page.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MapWorld::SetUp());
    app::FColors::nightMode = GetParam();
    app::FColors::setColors();
    QDir().mkpath(testshots::shotsDir());
  }
  // Lets pending layout and painting finish, then saves the whole window, so cards, menus and
  // dialogs above the page are in the picture. The suffix keeps the day and night runs from
  // overwriting each other.
  void shoot(const QString& name) {
    QCoreApplication::processEvents();
    const QString file = testshots::shotsDir() + QLatin1Char('/') + name +
                         (GetParam() ? QStringLiteral("_night.png") : QStringLiteral("_day.png"));
    ASSERT_TRUE(window->grab().toImage().save(file)) << file.toStdString();
  }
};

TEST_P(MapScreenShots, BrowsingResultsCityMenuCardAndSelection) {
  // Spreads 24 files around the office the same way on each run. For i = 1 the latitude step is 37
  // % 29 - 14 = -6, or -0.0054 degrees, and the longitude step is 53 % 31 - 15 = 7, or 0.0077. No
  // two files share a latitude, because the steps repeat only after 29. The trades cycle through 1
  // to 4.
  for (int i = 0; i < 24; ++i) {
    store({.id = "s-" + std::to_string(i), .trade = 1 + i % 4, .lat = kOffice.latitude + ((i * 37) % 29 - 14) * 0.0009,
           .lng = kOffice.longitude + ((i * 53) % 31 - 15) * 0.0011, .price1 = 400000000 + i * 1000000,
           .price2 = 1500000000 + i * 10000000, .customer = "مالک " + std::to_string(i)});
  }
  app::MapPage* page = openPage();
  ASSERT_TRUE(page);
  page->bloc().add(app::MapFiltersChangedEvent{{localdb::FilterModel("trade", localdb::FilterValueModel("1")),
                                                localdb::FilterModel("property", localdb::FilterValueModel("50")),
                                                localdb::FilterModel("info.room", localdb::FilterValueModel("2"),
                                                                     std::string("تعداد اتاق: 2"))}});
  page->bloc().add(app::MapFilterRemoveEvent{0});
  page->bloc().add(app::MapSelectEvent{kOffice});
  // The handlers of the earlier events must have ended before the next filters are set, or a late
  // one could still change the pins.
  ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().runningHandlers() == 0; }));
  // The trade is left empty this time, so the pins are not narrowed to one trade while the
  // property and room chips remain in the picture.
  page->bloc().add(app::MapFiltersChangedEvent{{localdb::FilterModel("trade", localdb::FilterValueModel("")),
                                                localdb::FilterModel("property", localdb::FilterValueModel("50")),
                                                localdb::FilterModel("info.room", localdb::FilterValueModel("2"),
                                                                     std::string("تعداد اتاق: 2"))}});
  page->view()->map()->setCamera(kOffice, 15);
  ASSERT_TRUE(maptest::waitSettled(*page->view()->map()));
  shoot(QStringLiteral("map_page_pins"));

  page->bloc().state().searchController->text = QStringLiteral("تهران");
  page->bloc().add(app::MapSearchEvent{});
  ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().status == MapStatus::searchResult; }));
  shoot(QStringLiteral("map_page_results"));
  page->bloc().add(app::MapPlaceSelectedEvent{});

  page->bloc().add(app::MapSelectCityEvent{});
  // The menu opens as a modal route some time after the event, so the picture has to wait for it.
  ASSERT_TRUE(repotest::waitFor([] { return app::ModalRoute::top() != nullptr; }));
  shoot(QStringLiteral("map_page_city_menu"));
  app::ModalRoute::top()->pop();

  // The search and the city menu may have moved the camera, and the choice of a pin below depends
  // on screen positions.
  page->view()->map()->setCamera(kOffice, 15);
  // The file pin nearest the middle of the view.
  app::TileMap* tiles = page->view()->map();
  // The target lies 80 pixels below the centre; a card stands above its pin where there is room,
  // so a lower pin leaves more space for it.
  const QPointF middle(tiles->width() / 2.0, tiles->height() / 2.0 + 80);
  app::MapMarker pin = tiles->markers().back();
  for (const app::MapMarker& m : tiles->markers()) {
    // Negative ids are not stored files; tapping such a marker would not give a file's card.
    if (m.id < 0) continue;
    if (QLineF(tiles->screenPoint(m.position), middle).length() < QLineF(tiles->screenPoint(pin.position), middle).length())
      pin = m;
  }
  QTest::mouseClick(page->view()->map(), Qt::LeftButton, {},
                    page->view()->map()->screenPoint(pin.position).toPoint());
  ASSERT_TRUE(page->view()->card());
  // The card fades in, so an earlier picture would show it half transparent.
  ASSERT_TRUE(repotest::waitFor([&] { return page->view()->card()->opacity() >= 1.0; }));
  shoot(QStringLiteral("map_page_card"));
  // Removes the card without a fade; the deletion itself happens once events are processed.
  page->view()->card()->deleteLater();

  app::MapPage* select = openPage(QStringLiteral(R"({"selectable":true,"place":{"coordinates":[51.3347,35.7219]}})"));
  ASSERT_TRUE(select);
  ASSERT_TRUE(maptest::waitSettled(*select->view()->map()));
  shoot(QStringLiteral("map_page_select"));

  app::MapSelectDialog dialog{app::MapOpenModel{true, kOffice}, app.get()};
  QPointer<app::ModalRoute> route = dialog.show(router);
  ASSERT_TRUE(route);
  auto* view = route->findChild<MapView*>();
  // The map must be visible before waiting for it to settle, since it appears only after the
  // dialog does.
  ASSERT_TRUE(view && repotest::waitFor([&] { return view->map()->isVisible(); }));
  ASSERT_TRUE(maptest::waitSettled(*view->map()));
  shoot(QStringLiteral("map_select_dialog"));
}

// Runs the whole series twice, false for day and true for night, and names the runs accordingly.
INSTANTIATE_TEST_SUITE_P(DayNight, MapScreenShots, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "night" : "day"; });

}  // namespace
