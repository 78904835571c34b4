// The binder selection page over a signed-in world of the server double: the wall's columns
// and its save button, the tiles' tap, long press and deletion, leaving after a save, and its
// pictures day and night in <build>/application/widget-shots/.

#include <QAbstractButton>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include <cmath>

#include "app/navigation/router.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility_lookups.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_search_bar.h"
#include "app/common/widget/f_tab_view.h"
#include "app/folvan/folvan_select.h"
#include "app/folvan/folvan_select_item.h"
#include "app/folvan/folvan_wall.h"
#include "folvan_select_test_bed.h"
#include "local_database/api/folvan_db_api.h"
#include "local_database/api/shelves_db_api.h"
#include "local_database/folvan_database.h"
#include "main_shelves_test_bed.h"
#include "repository/folvan_model.h"
#include "repository/form_repository.h"
#include "testsupport/paths.h"

#include <gtest/gtest.h>
#include "widget_shots.h"

using app::FColors;
using app::FolvanSelect;
using app::FolvanSelectStatus;
using app::folvan_select::FolvanItem;
using repotest::Json;

namespace {

using testshots::shotsDir;

// Drives the binder selection page against a signed-in server double and checks its layout, input,
// deletion and pictures. SetUp fills the form with the shared test cards and swaps global state
// (the assets root and the sheets' animation), which TearDown puts back. A test stores extra
// binders first if it needs them, then opens the page, finds tiles by server id or by a
// trade/property pair, and sends them mouse events. Results come back through the page's bloc,
// mostly after a wait, so a tile pointer taken before a change may be out of date and is looked up
// again.
class FolvanSelectScreen : public mainshelves::SignedInScreen {
 protected:
  // A fatal assertion leaves just the function it stands in, so the base SetUp is wrapped: without
  // the wrapper this one would go on with a world that was not set up. The old assets root is read
  // before it is replaced, since TearDown hands it back.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    ASSERT_TRUE(repository::FormRepository(app->folvanDatabase()).initDb(folvanselect::kForm));
    app::loadFonts();
    assets = app::UtilityLookups::assetsRoot();
    app::UtilityLookups::setAssetsRoot(QDir::cleanPath(QString::fromStdString(testsupport::standInAssetsDir())));
    app::ModalRoute::animate = false;
  }
  // The page goes first, while the application object it was built on still exists; the base
  // TearDown comes last. googletest runs TearDown after a failed SetUp too, when there may be no
  // page yet.
  void TearDown() override {
    closePage();
    app::UtilityLookups::setAssetsRoot(assets);
    app::ModalRoute::animate = true;
    SignedInScreen::TearDown();
  }
  // Deletes the page and waits until its bloc is gone as well, because the bloc may end later than
  // the page's destructor. Objects given to deleteLater are then removed by hand, as no normal
  // event loop runs between tests. A second call does nothing: the QPointer has become null.
  void closePage() {
    if (!page) return;
    QPointer<app::FolvanSelectBloc> bloc = &page->bloc();
    delete page.data();
    repotest::waitFor([&] { return bloc.isNull(); });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Tests know a shelf by its server id while the page wants the local one, so it is looked up in
  // the database. 0 means that no shelf matched.
  std::int64_t shelfId(const std::string& serverId) const {
    for (const auto& shelf : localdb::ShelvesDbApi(app->folvanDatabase()).getShelves())
      if (shelf.serverId == serverId) return shelf.id;
    return 0;
  }
  // The page of the sale shelf on its own, `size` large.
  void open(QSize size) {
    // Lets one test open the page several times, as the width test does with six sizes, without
    // two pages standing on the router.
    closePage();
    window->resize(size);
    router->resize(size);
    page = new FolvanSelect(*app, QString::number(shelfId(repotest::kSaleShelf)), router);
    page->setGeometry(router->rect());
    page->show();
    // Tiles may be read once the first load has ended. The assertion leaves open() alone, which is
    // why callers wrap the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().status == FolvanSelectStatus::normal; }));
    QCoreApplication::processEvents();
  }
  // A binder with a server id is found by that id, one without by its trade and property type: the
  // sale card's villa (trade 1, key 51) is "1/51". Gives null when the tab on show has no such
  // tile.
  FolvanItem* tile(const std::string& serverIdOrPair) const {
    for (FolvanItem* t : page->tiles()) {
      const localdb::Folvan& f = t->model().folvan;
      const std::string name = f.serverId ? *f.serverId : std::to_string(f.tradeType) + "/" + std::to_string(f.propertyType);
      if (name == serverIdOrPair) return t;
    }
    return nullptr;
  }
  static void tap(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
  // The button is held 100 ms longer than the tile's threshold. qWait keeps the event loop running
  // meanwhile, so a timer started by the press can fire before the release.
  static void longPress(QWidget* w) {
    QTest::mousePress(w, Qt::LeftButton, {}, w->rect().center());
    QTest::qWait(FolvanItem::kLongPressMs + 100);
    QTest::mouseRelease(w, Qt::LeftButton, {}, w->rect().center());
  }
  // A closing route may still be a child of the window, so closing and hidden ones are passed
  // over. Null means that no sheet is open.
  app::ModalRoute* sheet() const {
    for (app::ModalRoute* route : window->findChildren<app::ModalRoute*>())
      if (route->isVisible() && !route->isClosing()) return route;
    return nullptr;
  }
  // Binders with filters the shots and the tiles need: one whose district is gone (broken),
  // one of colour 0 and one with a name.
  void storeMoreBinders() const {
    // Has to run before open(), so that the page's first load finds the binders. All three are
    // sale apartments (trade 1, property 50) and differ in colour, name and filter.
    localdb::FolvanDbApi folvans(app->folvanDatabase());
    const auto record = [](const char* id, std::int64_t color, Json name, Json filter) {
      return Json{{"_id", id},         {"name", std::move(name)}, {"trade_ref", 1},
                  {"property_ref", 50}, {"color", color},         {"filter", std::move(filter)},
                  {"access", Json::array()}};
    };
    const Json area = Json::array({{{"key", "meter.area"}, {"value", {{"value_1", "80"}, {"value_2", "120"}}}}});
    // The filter names a district id that the test world does not hold, and that is what makes
    // this binder broken.
    folvans.saveFolvan(record("5e0000000000000000003101", 5,  nullptr,
                              Json::array({{{"key", "district_ref"}, {"value", {{"value_1", "5e00000000000000000dead1"}}}}})));
    folvans.saveFolvan(record("5e0000000000000000003102", 0, nullptr, area));
    folvans.saveFolvan(record("5e0000000000000000003103", 7, "خانه های نزدیک مترو", area));
  }

  QPointer<FolvanSelect> page;
  QString assets;
};

}  // namespace

TEST_F(FolvanSelectScreen, TheWallsColumnsAndTheSaveButtonFollowTheWidth) {
  struct Case {
    int width;
    int columns;
    int margin;
  };
  // The columns follow the width at one per 100 pixels, up to ten: 850 gives 8, and 1150 still
  // gives 10. The button grows to 700 and is then centred, so 850 leaves (850 - 700) / 2 = 75 on
  // both sides, while 700 and 650 leave nothing.
  for (const Case& c : {Case{900, 9, 100}, Case{850, 8, 75}, Case{1150, 10, 225}, Case{1100, 10, 200},
                        Case{700, 7, 0}, Case{650, 6, 0}}) {
    ASSERT_NO_FATAL_FAILURE(open(QSize(c.width, 700)));
    const int w = page->wall()->width();
    ASSERT_EQ(w, c.width) << "the wall fills the page";
    EXPECT_EQ(page->wall()->grid().columns, c.columns) << c.width;
    const QRect button = page->submitButton()->geometry();
    EXPECT_EQ(button.left(), c.margin) << c.width;
    // QRect::right() is left + width - 1, the last pixel inside, so one more is taken off to get
    // the free space beside the button. The bottom margin below is reckoned the same way.
    EXPECT_EQ(w - button.right() - 1, c.margin) << c.width;
    EXPECT_EQ(button.height(), 50);
    EXPECT_EQ(page->submitButton()->parentWidget()->height() - button.bottom() - 1, 15);
    EXPECT_EQ(page->tabs()->width(), c.width);
  }
  // Tiles stand in the grid's cells, 2.2 times as high as wide.
  FolvanItem* first = page->tiles().first();
  // Widgets have whole-pixel sizes while the cells are fractional (650 / 6 = 108.33), hence the
  // tolerance of 1.5.
  EXPECT_NEAR(first->height(), first->width() * 2.2, 1.5);
}

TEST_F(FolvanSelectScreen, ATapTicksAndUnticksAndTheTabsAndSearchReachTheHolder) {
  storeMoreBinders();
  ASSERT_NO_FATAL_FAILURE(open(QSize(1000, 700)));
  FolvanItem* villa = tile("1/51");
  ASSERT_TRUE(villa);
  EXPECT_FALSE(villa->model().folvan.checked);
  tap(villa);
  // The tile is looked up again on every turn of the wait, since the new state may redraw the wall
  // and leave the first pointer behind.
  ASSERT_TRUE(repotest::waitFor([&] { return tile("1/51")->model().folvan.checked; }));
  tap(tile("1/51"));
  ASSERT_TRUE(repotest::waitFor([&] { return !tile("1/51")->model().folvan.checked; }));

  // Clicks the tab itself instead of sending the event, so the tab bar's hit area is tested too.
  // The state is read straight afterwards, without a wait.
  QTest::mouseClick(page->tabs(), Qt::LeftButton, {}, page->tabs()->tabRect(3).center().toPoint());
  ASSERT_EQ(page->bloc().state().selectedTab, 3);
  // Colour 0 shows the broken picture but keeps its texts and can be ticked; a broken binder
  // cannot.
  FolvanItem* colourless = tile("5e0000000000000000003102");
  FolvanItem* broken = tile("5e0000000000000000003101");
  ASSERT_TRUE(colourless && broken);
  EXPECT_FALSE(colourless->isBroken());
  EXPECT_TRUE(broken->isBroken());
  tap(colourless);
  tap(broken);
  ASSERT_TRUE(repotest::waitFor([&] { return tile("5e0000000000000000003102")->model().folvan.checked; }));
  EXPECT_FALSE(tile("5e0000000000000000003101")->model().folvan.checked);

  // Typed whole: the test keyboard knows no Persian keys.
  QLineEdit* field = page->searchBar()->lineEdit();
  field->setText(QStringLiteral("مترو"));
  // QLineEdit::setText does not emit textEdited, which stands for typing by the user, so the
  // signal is sent by hand to start the search.
  emit field->textEdited(field->text());
  ASSERT_TRUE(repotest::waitFor([&] { return page->tiles().size() == 1; }));
  EXPECT_EQ(page->tiles().first()->accessibleName(), QStringLiteral("خانه های نزدیک مترو"));
}

TEST_F(FolvanSelectScreen, ALongPressDeletesOnlyABinderWithFilters) {
  ASSERT_NO_FATAL_FAILURE(open(QSize(1000, 700)));
  longPress(tile(repotest::kApartmentSale));
  EXPECT_FALSE(sheet()) << "a default binder cannot be deleted";

  // The press waits for the tab's tiles: a tile found before they are redrawn may show another
  // binder by the time the press is held long enough.
  page->bloc().add(app::FolvanSelectTabEvent{3});
  // A tile count equal to the state's binder count shows that the wall has caught up with the new
  // tab; the selected tab alone would not show that.
  ASSERT_TRUE(repotest::waitFor([&] {
    return page->bloc().state().selectedTab == 3 &&
           static_cast<std::size_t>(page->tiles().size()) == page->bloc().state().folvans.size() &&
           tile(repotest::kVillaSale) != nullptr;
  }));
  longPress(tile(repotest::kVillaSale));
  ASSERT_TRUE(repotest::waitFor([&] { return sheet() != nullptr; }));
  // The one sheet: the default binder's long press, which came first, opened none.
  int shown = 0;
  for (app::ModalRoute* route : window->findChildren<app::ModalRoute*>()) shown += route->isVisible() ? 1 : 0;
  EXPECT_EQ(shown, 1) << "a default binder cannot be deleted";
  auto* confirm = sheet()->findChild<QAbstractButton*>(QLatin1String(app::ConfirmBottomSheet::confirmName));
  ASSERT_TRUE(confirm);
  tap(confirm);
  // The villa binder is the one binder of this tab in the plain test world, so its deletion leaves
  // the wall empty. The request count then shows that the server was asked exactly once.
  ASSERT_TRUE(repotest::waitFor([&] { return page->tiles().isEmpty(); }));
  EXPECT_EQ(requests(QStringLiteral("/v1/folvan/") + QString::fromStdString(repotest::kVillaSale)).size(), 1u);
}

TEST_F(FolvanSelectScreen, ASaveLeavesForThePageBelow) {
  // Pushed over another page of its router, as the binder list's add tile pushes it.
  std::vector<app::Route> routes = app::routeTable(false);
  // Every route but the one under test builds an empty widget, so the test does not depend on
  // other pages. The selection page takes its shelf id from the route's argument, as text.
  for (app::Route& route : routes) {
    if (route.name == QLatin1String("folvan_select")) {
      route.build = [this](const app::RouteMatch& match) {
        return new FolvanSelect(*app, std::get<QString>(match.argument));
      };
    } else {
      route.build = [](const app::RouteMatch&) { return new QWidget; };
    }
  }
  routes.push_back(app::Route{QStringLiteral("home"), QStringLiteral("/home"), {}, app::RouteArg::none,
                              [](const app::RouteMatch&) { return new QWidget; }});
  auto* stack = new app::Router(std::move(routes), QStringLiteral("/home"), QStringLiteral("select"), window.get());
  stack->resize(window->size());
  stack->show();
  bool popped = false;
  stack->pushNamed(QStringLiteral("folvan_select"),
                   {{QStringLiteral("shelves_id"), QString::number(shelfId(repotest::kSaleShelf))}},
                   [&](const QVariant&) { popped = true; });
  auto* shown = qobject_cast<FolvanSelect*>(stack->currentPage());
  ASSERT_TRUE(shown);
  ASSERT_TRUE(repotest::waitFor([&] { return shown->bloc().state().status == FolvanSelectStatus::normal; }));
  // No tile is tapped first: a save without a change by the user leaves the page as well. Depth 1
  // afterwards means that the home route is still there.
  tap(shown->submitButton());
  ASSERT_TRUE(repotest::waitFor([&] { return popped; }));
  EXPECT_EQ(stack->depth(), 1);
  // This page belongs to the local router and the fixture's own page pointer stays null, so
  // closePage() would not reach it. It is deleted here, before the base TearDown.
  delete stack;
}

class FolvanSelectShots : public FolvanSelectScreen, public ::testing::WithParamInterface<bool> {
 protected:
  // The flag is set first and setColors() then applies it, before the base SetUp runs and the page
  // is built. mkpath also succeeds when the folder is already there.
  void SetUp() override {
    FColors::nightMode = GetParam();
    FColors::setColors();
    ASSERT_NO_FATAL_FAILURE(FolvanSelectScreen::SetUp());
    ASSERT_TRUE(QDir().mkpath(shotsDir()));
  }
  // The colours are static and would carry over into later tests, so day comes back after a night
  // run, once the page is gone.
  void TearDown() override {
    FolvanSelectScreen::TearDown();
    FColors::nightMode = false;
    FColors::setColors();
  }
  // The short wait lets pending repaints and posted events run before the window is grabbed. The
  // parameter goes into the file name, as in folvan_select_tab0_night.png, so the two runs do not
  // overwrite each other.
  void save(const QString& name) {
    QTest::qWait(80);
    const QString path = shotsDir() + QStringLiteral("/folvan_select_%1_%2.png")
                                          .arg(name, GetParam() ? QStringLiteral("night") : QStringLiteral("day"));
    EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
  }
};

TEST_P(FolvanSelectShots, TicksABrokenBinderAndTheDeleteSheet) {
  storeMoreBinders();
  ASSERT_NO_FATAL_FAILURE(open(QSize(1000, 700)));
  tap(tile("1/51"));
  ASSERT_TRUE(repotest::waitFor([&] { return tile("1/51")->model().folvan.checked; }));
  save(QStringLiteral("tab0"));

  page->bloc().add(app::FolvanSelectTabEvent{3});
  tap(tile("5e0000000000000000003102"));
  save(QStringLiteral("tab3"));

  longPress(tile(repotest::kVillaSale));
  ASSERT_TRUE(repotest::waitFor([&] { return sheet() != nullptr; }));
  save(QStringLiteral("delete_sheet"));
  // Closes the sheet while its page still lives; TearDown then finds no open sheet over the page
  // it deletes.
  sheet()->pop();
}

INSTANTIATE_TEST_SUITE_P(DayAndNight, FolvanSelectShots, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "night" : "day"; });

// A binder's name stays on its white label, whatever the binder's size: a word wider than the
// label makes the text smaller, so no letter ("آ" of "آپارتمان") falls on the binder's colour.
TEST_F(FolvanSelectScreen, ABindersNameStaysOnItsLabel) {
  localdb::FolvanDbApi folvans(app->folvanDatabase());
  const localdb::Folvan folvan = folvans.saveFolvan(Json{{"_id", "5e0000000000000000003104"},
                                                         {"name", "آپارتمان اجاره"},
                                                         {"trade_ref", 2},
                                                         {"property_ref", 50},
                                                         {"color", 1},
                                                         {"filter", Json::array()},
                                                         {"access", Json::array()}});
  const repository::FolvanModel model(folvan, app->folvanDatabase());
  // All four sizes have the same 3:4 shape, so what changes from one to the next is the room the
  // long word has on the label.
  for (const QSize size : {QSize(36, 48), QSize(48, 64), QSize(84, 112), QSize(120, 160)}) {
    SCOPED_TRACE(size.width());
    const auto draw = [&](bool withName) {
      QImage image(size, QImage::Format_ARGB32);
      // A new QImage holds undefined pixels. Without the fill the two pictures could differ where
      // nothing was drawn.
      image.fill(Qt::transparent);
      QPainter p(&image);
      repository::FolvanModel shown = model;
      // A blank name draws the binder alone.
      if (!withName) shown.folvan.name = std::string(" ");
      app::paintSelectionFolvan(p, QRectF(QPointF(0, 0), QSizeF(size)), shown, std::nullopt, false);
      return image;
    };
    const QImage named = draw(true);
    const QImage bare = draw(false);
    // Counts pixels that the name changed beside the label, which spans 15% to 85% of the width.
    // At 36 wide that means x below int(5.4) = 5 or above ceil(30.6) = 31; the rounding leaves the
    // label's own edge pixels out.
    int outside = 0;
    for (int y = 0; y < size.height(); ++y)
      for (int x = 0; x < size.width(); ++x)
        if ((x < int(size.width() * 0.15) || x > int(std::ceil(size.width() * 0.85))) && named.pixel(x, y) != bare.pixel(x, y))
          ++outside;
    EXPECT_EQ(outside, 0);
    // Without this check the count above would also be 0 if no name had been drawn at all.
    EXPECT_NE(named, bare) << "the name is drawn";
  }
}
