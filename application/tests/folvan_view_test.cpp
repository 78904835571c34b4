// The binder wall's pieces: the grid geometry of the list and the colour list, where the menu
// card of a lifted tile goes, the filter dialog's ranges and columns, the tile's menu, and the
// list page over a signed-in world (modes, back, the size icon, where the tiles lead).

#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include "app/common/dialog/base_dialog.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/dialog/common_dialogs.h"
#include "app/common/dialog/f_date_picker.h"
#include "app/common/widget/f_input_view.h"
#include "app/common/widget/fab_menu.h"
#include "app/file/create/file_open_model.h"
#include "app/common/widget/form_toggle_view.h"
#include "common_typing.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/statics.h"
#include "app/common/widget/f_action_bar.h"
#include "app/common/widget/f_button.h"
#include "app/file/list/model/file_list_open_model.h"
#include "app/folvan/folvan_color_list.h"
#include "app/folvan/folvan_filter_dialog.h"
#include "app/folvan/folvan_item.h"
#include "app/folvan/folvan_overlay.h"
#include "app/folvan/folvan_page.h"
#include "app/folvan/folvan_wall.h"
#include "app/navigation/router.h"
#include "app/navigation/window_manager_taskbar.h"
#include "local_database/api/shelves_db_api.h"
#include "local_database/folvan_database.h"
#include "main_shelves_test_bed.h"
#include "repository/settings_repository.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QDateTime>
#include <gtest/gtest.h>

using app::FolvanFilterDialog;
using app::FolvanGrid;
using app::FolvanOverlay;
using app::FolvanStatus;

namespace {

// Checks the binder wall from its plain arithmetic up to the whole list page. The first tests call
// static functions (grid, menu card, range check, option columns) with tables of numbers and need
// no window. The page tests use a signed-in world: they open the sale shelf, pick tiles by colour,
// send clicks or bloc events, and read the outcome from the state, the router's locations, the
// toasts or an event log. The filter dialogs are shown on the router and hand their answer to a
// callback, which the tests collect in a list.
struct ColumnCase {
  int itemSize;
  double width;
  int columns;
};

TEST(FolvanGridTest, ColumnsFollowTheTileSizeAndTheWidth) {
  const std::vector<ColumnCase> cases = {
      {0, 650, 6}, {0, 1200, 10}, {0, 950, 9}, {1, 900, 7}, {1, 1000, 8},
      {2, 900, 6}, {2, 800, 5},   {3, 950, 9}, {-1, 1200, 10},
  };
  // Size 0 stops at ten columns: 650 gives 6 and 1200 gives 10, not 12. Sizes outside 0 to 2 fall
  // back to size 0, so size 3 at 950 gives 9 and size -1 at 1200 gives 10.
  for (const ColumnCase& c : cases) {
    const FolvanGrid grid = FolvanGrid::forList(c.width, 600, c.itemSize, 0);
    EXPECT_EQ(grid.columns, c.columns) << "size " << c.itemSize << " at " << c.width;
    EXPECT_DOUBLE_EQ(grid.cellHeight, grid.cellWidth * 2.2);
  }
}

TEST(FolvanGridTest, BoardsCoverTheWindowAndOneRowMoreOrAllEntriesInWholeRows) {
  // 1000 wide at size 0: cells 100 x 220; 800 high gives 3 whole rows, plus one.
  EXPECT_EQ(FolvanGrid::forList(1000, 800, 0, 3).cells, 40);
  // Forty entries fill the four rows of ten exactly and add nothing; the 41st needs a fifth row,
  // which is filled up to 50 cells.
  EXPECT_EQ(FolvanGrid::forList(1000, 800, 0, 40).cells, 40);
  EXPECT_EQ(FolvanGrid::forList(1000, 800, 0, 41).cells, 50);
  // Right to left: the first entry at the right edge, the eleventh starting the second row.
  const FolvanGrid grid = FolvanGrid::forList(1000, 800, 0, 3);
  // Entry 0 starts at 1000 - 100 = 900. Entry 10 is again first in its row, so it keeps that x and
  // moves down by one cell height.
  EXPECT_EQ(grid.cellRect(0, 1000), QRectF(900, 0, 100, 220));
  EXPECT_EQ(grid.cellRect(10, 1000), QRectF(900, 220, 100, 220));
  // The way back from a point to an entry counts columns from the right as well: (50, 230) lies in
  // row 1 and in the tenth column from the right, so it is 10 + 9 = 19.
  EXPECT_EQ(grid.indexAt(QPointF(950, 10), 1000), 0);
  EXPECT_EQ(grid.indexAt(QPointF(50, 230), 1000), 19);
}

TEST(FolvanGridTest, TheColourListStandsFortyEightBindersInWholeRows) {
  struct Case {
    double width;
    int columns;
    int rows;
  };
  // Rows are rounded up so that all 48 fit: ten columns need 5 rows (50 cells), nine need 6 (54),
  // and eight fill 6 rows exactly.
  for (const Case& c : std::vector<Case>{{1000, 10, 5}, {900, 9, 6}, {850, 8, 6}}) {
    const FolvanGrid grid = FolvanGrid::forColours(c.width);
    EXPECT_EQ(grid.columns, c.columns) << c.width;
    EXPECT_EQ(grid.rows(), c.rows) << c.width;
  }
}

TEST(FolvanOverlayTest, TheCardGoesBesideBelowOrAboveTheTile) {
  struct Case {
    const char* what;
    QPointF offset;
    QSizeF size;
    double menu;
    QPointF card;
  };
  // The expected places come from a card 200 wide with a gap of 5. Beside the tile it is centred
  // on the tile's height: for the first case x = 300 + 100 + 5 = 405 and y = 200 + 110 - 72 = 238.
  const QSizeF screen(800, 600);
  // The third tile leaves no room at either side: 605 + 200 passes 800, and 200 - 205 is below 0.
  // It goes below at 100 + 200 + 5 = 305. In the fourth, 555 + 144 passes 600, so it goes above at
  // 350 - 144 - 5 = 201. The sixth would be centred at 436 and is pulled up to 600 - 288 - 5 =
  // 307.
  const std::vector<Case> cases = {
      {"right wins when both sides have room", {300, 200}, {100, 220}, 144, {405, 238}},
      {"left when the right edge is near", {650, 200}, {100, 220}, 144, {445, 238}},
      {"below when neither side has room", {200, 100}, {400, 200}, 144, {200, 305}},
      {"above when below is too low", {200, 350}, {400, 200}, 144, {200, 201}},
      {"centred card kept 5 from the top", {300, 0}, {100, 40}, 288, {405, 5}},
      {"centred card kept 5 from the bottom", {300, 560}, {100, 40}, 288, {405, 307}},
      {"kept 5 from the left edge", {2, 100}, {790, 200}, 48, {5, 305}},
  };
  for (const Case& c : cases) EXPECT_EQ(FolvanOverlay::placeCard(screen, c.offset, c.size, c.menu), c.card) << c.what;
}

TEST(FolvanFilterDialogTest, RangesAreCheckedAndWrittenByKind) {
  using Mode = FolvanFilterDialog::Mode;
  // An empty result stands for a refused range; otherwise the pair holds the two bounds as they
  // are handed on, in plain digits.
  struct Case {
    QString lower;
    QString upper;
    Mode mode;
    std::optional<std::pair<QString, QString>> result;
  };
  // Equal bounds are accepted and reversed ones refused. Two empty number fields give 0 and 0, but
  // 5 with an empty upper bound is refused. Build years and dates need both ends. Thousands
  // separators are dropped and Persian digits become ASCII ones, so the caller gets text it can
  // convert directly.
  const std::vector<Case> cases = {
      {"100", "100", Mode::number, std::pair{QStringLiteral("100"), QStringLiteral("100")}},
      {"200", "100", Mode::number, std::nullopt},
      {"", "", Mode::number, std::pair{QStringLiteral("0"), QStringLiteral("0")}},
      {"5", "", Mode::number, std::nullopt},
      {"3,000,000", "2,500,000", Mode::number, std::nullopt},
      {"1,500", "2,500", Mode::number, std::pair{QStringLiteral("1500"), QStringLiteral("2500")}},
      {"۱۲۰", "۲۴۰", Mode::number, std::pair{QStringLiteral("120"), QStringLiteral("240")}},
      {"1390", "1400", Mode::buildYear, std::pair{QStringLiteral("1390"), QStringLiteral("1400")}},
      {"1395", "1390", Mode::buildYear, std::nullopt},
      {"", "1400", Mode::buildYear, std::nullopt},
      {"1390", "", Mode::buildYear, std::nullopt},
      {"", "1402/01/12", Mode::date, std::nullopt},
      {"1402/01/12", "1402/01/10", Mode::date, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FolvanFilterDialog::checkRange(c.lower, c.upper, c.mode), c.result)
        << c.lower.toStdString() << " .. " << c.upper.toStdString();
  }
  // Dates: the first day from its start, the last to its last second, local time.
  const auto days = FolvanFilterDialog::checkRange(QStringLiteral("1402/01/10"), QStringLiteral("1402/01/12"), Mode::date);
  // A date range comes back as two texts of milliseconds since the epoch, which is why they are
  // converted to numbers before the dates are compared.
  ASSERT_TRUE(days);
  const QDateTime from = QDateTime::fromMSecsSinceEpoch(days->first.toLongLong());
  const QDateTime to = QDateTime::fromMSecsSinceEpoch(days->second.toLongLong());
  // The fields hold dates of the Persian calendar: 1402/01/10 is 30 March 2023, and two days later
  // is 1 April.
  EXPECT_EQ(from.date(), QDate(2023, 3, 30));
  EXPECT_EQ(from.time(), QTime(0, 0, 0));
  EXPECT_EQ(to.date(), QDate(2023, 4, 1));
  EXPECT_EQ(to.time(), QTime(23, 59, 59));
  const auto oneDay = FolvanFilterDialog::checkRange(QStringLiteral("1402/01/10"), QStringLiteral("1402/01/10"), Mode::date);
  ASSERT_TRUE(oneDay);
  // A single day is a valid range and covers nearly all of it: 24 x 3600 - 1 = 86399 seconds, in
  // milliseconds.
  EXPECT_EQ(oneDay->second.toLongLong() - oneDay->first.toLongLong(), 86399000);
}

// Keys count up from 1 in the order of the titles. The card filter test relies on that: its second
// title has to come back with key 2.
localdb::FormCard cardOf(const std::vector<QString>& titles) {
  localdb::FormCard card;
  card.title = "نوع سند";
  std::int64_t key = 1;
  for (const QString& title : titles) {
    auto toggle = std::make_shared<localdb::FormToggle>();
    toggle->key = key++;
    toggle->parentKey = "document";
    toggle->title = title.toStdString();
    card.toggles.add(toggle);
  }
  return card;
}

TEST(FolvanFilterDialogTest, FourShortOptionsStandInFourColumns) {
  // These four titles have 6, 7, 4 and 6 characters, 23 together, and none comes near 13. Three
  // options get three columns however short they are.
  EXPECT_EQ(FolvanFilterDialog::columnsFor(cardOf({"تک برگ", "قولنامه", "وقفی", "اوقافی"})), 4);
  EXPECT_EQ(FolvanFilterDialog::columnsFor(cardOf({"تک برگ", "قولنامه", "وقفی"})), 3);
  // One title of 13 characters, or 30 characters together: three.
  EXPECT_EQ(FolvanFilterDialog::columnsFor(cardOf({"1234567890123", "a", "b", "c"})), 3);
  // The limit on the sum is exact: 10 + 10 + 5 + 5 = 30 is already too long for four columns,
  // while 29 in the next line still fits.
  EXPECT_EQ(FolvanFilterDialog::columnsFor(cardOf({"1234567890", "1234567890", "12345", "12345"})), 3);
  EXPECT_EQ(FolvanFilterDialog::columnsFor(cardOf({"1234567890", "1234567890", "12345", "1234"})), 4);
}

// ---- over a signed-in world ----

class FolvanPageTest : public mainshelves::SignedInScreen {
 protected:
  // The page reads its settings from a static copy, so that copy is loaded from this world's
  // database. The onCall hook loads it again whenever settings are reported as changed; otherwise
  // a stored change would not reach the page.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    savedSettings = app::Statics::currentSettings;
    app::Statics::currentSettings = repository::SettingsRepository(*app).getSettings();
    onCall = [this](const std::string& name) {
      if (name == "settingsChanged") app::Statics::currentSettings = repository::SettingsRepository(*app).getSettings();
    };
    FolvanOverlay::animate = false;
    app::ModalRoute::animate = false;
  }
  // The page and its bloc end before the overlay and the deferred deletions are cleared. The hook
  // captures this fixture, so it is dropped before the old settings return; a late call can then
  // no longer overwrite them.
  void TearDown() override {
    if (page) {
      QPointer<app::FolvanBloc> bloc = &page->bloc();
      delete page.data();
      EXPECT_TRUE(repotest::waitFor([&] { return bloc.isNull(); }));
    }
    FolvanOverlay::closeCurrent();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    onCall = nullptr;
    app::Statics::currentSettings = savedSettings;
    FolvanOverlay::animate = true;
    app::ModalRoute::animate = true;
    SignedInScreen::TearDown();
  }

  // Turns a server id into the local id the page is built with; 0 if the shelf is not in the
  // database.
  std::int64_t shelfId(const std::string& serverId) const {
    for (const auto& shelf : localdb::ShelvesDbApi(app->folvanDatabase()).getShelves())
      if (shelf.serverId == serverId) return shelf.id;
    return 0;
  }
  // The page of the sale shelf, shown on the router, loaded.
  void openPage() {
    page = new app::FolvanPage(*app, shelfId(repotest::kSaleShelf));
    // Stands on top of the test router so that the pages it opens are pushed there.
    page->setParent(router);
    page->setGeometry(router->rect());
    page->show();
    ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().status == FolvanStatus::normal; }));
    // One short turn of the event loop after loading, for work the page has posted, so that tiles
    // and action bar are settled when the test reads them.
    QTest::qWait(20);
  }
  // In this world the colour tells the tiles apart: 1 is the default binder, 2 the one with a
  // filter, -2000 the phone book and -3000 the add tile. Gives the first match, or null, so a test
  // that recolours a binder has to ask for its new colour.
  app::FolvanItem* tileOf(std::int64_t color) const {
    for (app::FolvanItem* tile : page->tiles())
      if (tile->model().folvan.color == color) return tile;
    return nullptr;
  }
  // Titles in the order of the menu's rows; tests that click a row by its index depend on this
  // order.
  std::vector<QString> menuTitles(const app::FolvanItem* tile) const {
    std::vector<QString> titles;
    for (const app::MenuModel& m : tile->menu()) titles.push_back(m.title);
    return titles;
  }

  QPointer<app::FolvanPage> page;
  std::optional<localdb::Settings> savedSettings;
};

TEST_F(FolvanPageTest, TheTitleFollowsTheModeAndTheSizeIconCyclesTheTileSize) {
  ASSERT_NO_FATAL_FAILURE(openPage());
  EXPECT_EQ(page->actionBar()->options().title, QStringLiteral("کمد فروش"));
  // Two binders, the phone book and the add tile.
  EXPECT_EQ(page->tiles().size(), 4);
  std::vector<int> sizes;
  for (int i = 0; i < 4; ++i) {
    // The action is fetched from the action bar anew on each turn, and the state can be read right
    // after the call. From size 0 the cycle runs 1, 2, 0, 1, so the wall is left at size 1 for the
    // column check below.
    page->actionBar()->options().pageAction();
    sizes.push_back(page->bloc().state().itemSize);
  }
  EXPECT_EQ(sizes, (std::vector<int>{1, 2, 0, 1}));
  // 1200 wide at size 1: eight columns.
  EXPECT_EQ(page->wall()->grid().columns, 8);

  page->bloc().add(app::FolvanReorderEvent{});
  EXPECT_EQ(page->actionBar()->options().title, QStringLiteral("جابجایی فولوان ها"));
  EXPECT_TRUE(page->confirmButton()->isVisible());
  // The back key ends the mode and keeps the page.
  EXPECT_TRUE(page->systemBack());
  EXPECT_EQ(page->bloc().state().status, FolvanStatus::normal);
  EXPECT_FALSE(page->confirmButton()->isVisible());
  page->bloc().add(app::FolvanReorderEvent{});
  QTest::mouseClick(page->confirmButton(), Qt::LeftButton, {}, page->confirmButton()->rect().center());
  EXPECT_EQ(page->bloc().state().status, FolvanStatus::normal);

  page->bloc().add(app::FolvanColorChooseEvent{tileOf(1)->model().folvan.id});
  EXPECT_EQ(page->actionBar()->options().title, QStringLiteral("انتخاب رنگ فولوان"));
  // The colour list takes the wall's place while a colour is being chosen: it exists and the
  // binder grid is hidden.
  ASSERT_TRUE(page->colorList());
  EXPECT_FALSE(page->binderGrid()->isVisible());
  EXPECT_TRUE(page->systemBack());
  EXPECT_EQ(page->bloc().state().status, FolvanStatus::normal);
  EXPECT_FALSE(page->systemBack());
}

// In a window of its own the shelf names the window while it is on show; a reload under a
// binder opened over it (a new file's counts) leaves the binder's name on the taskbar.
TEST_F(FolvanPageTest, AReloadUnderAnOpenBinderLeavesTheWindowNamedAfterTheBinder) {
  app::WindowManagerTaskbar& manager = app::WindowManagerTaskbar::instance();
  // The mode is static. A destructor puts it back even when an assertion leaves the test early.
  struct Restore {
    bool multi = app::Statics::multiWindowsMode;
    ~Restore() { app::Statics::multiWindowsMode = multi; }
  } restore;
  app::Statics::multiWindowsMode = true;
  app::WindowEntry* entry = manager.openWindow(QStringLiteral("folvan"), QStringLiteral("کمد"), QStringLiteral("/shelf"),
                                               QStringLiteral("shelf"), QStringLiteral("1"));
  ASSERT_NE(entry, nullptr);
  // The id is copied because the window is closed by id at the very end, when the scope around the
  // entry is already gone.
  const QString id = entry->id;
  // Stands for the window's content around its own router. The unique_ptr removes it on an early
  // exit too, and a deleted widget takes itself off its parent, so the router does not delete it a
  // second time.
  auto scope = std::make_unique<app::WindowScope>(entry);
  scope->setParent(router);
  scope->setGeometry(router->rect());
  QPointer<app::FolvanPage> shelf;
  const std::int64_t sale = shelfId(repotest::kSaleShelf);
  // Two routes are enough: the real shelf page, which the builder also stores for the test, and an
  // empty widget that plays the binder above it.
  std::vector<app::Route> routes{
      app::Route{QStringLiteral("shelf"), QStringLiteral("/shelf"), {}, app::RouteArg::none,
                 [&](const app::RouteMatch&) { return shelf = new app::FolvanPage(*app, sale); }},
      app::Route{QStringLiteral("binder"), QStringLiteral("/binder"), {}, app::RouteArg::none,
                 [](const app::RouteMatch&) { return new QWidget; }}};
  auto* windowRouter = new app::Router(routes, QStringLiteral("/shelf"), QStringLiteral("shelf-window"), scope.get());
  windowRouter->setGeometry(scope->rect());
  scope->show();
  // The window was opened under a shorter title, so the full shelf name shows that the page has
  // loaded and has named its window.
  ASSERT_TRUE(repotest::waitFor([&] { return shelf && entry->title == QStringLiteral("کمد فروش"); }))
      << entry->title.toStdString();

  // Gives the window the binder's title by hand, since the empty widget pushed next does not do
  // so.
  manager.updateWindowTitle(id, QStringLiteral("آپارتمان فروش"), QStringLiteral("16"), QStringLiteral("folvan"));
  windowRouter->pushNamed(QStringLiteral("binder"));
  // The status is already normal before the reload, so waiting for it alone would succeed at once.
  // The counter makes the wait start from a state change caused by the reload.
  int changes = 0;
  QObject::connect(&shelf->bloc(), &app::BlocBase::stateChanged, shelf, [&changes] { ++changes; });
  shelf->bloc().add(app::FolvanInitialEvent{});
  ASSERT_TRUE(repotest::waitFor([&] { return changes > 0 && shelf->bloc().state().status == FolvanStatus::normal; }));
  // The page names its window a turn after it is drawn.
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  EXPECT_EQ(entry->title, QStringLiteral("آپارتمان فروش"));
  // The scope is built on the window's entry and has to go before the window is closed.
  scope.reset();
  manager.closeWindow(id);
}

TEST_F(FolvanPageTest, TheMenusOfTheTiles) {
  ASSERT_NO_FATAL_FAILURE(openPage());
  // A default binder: no deletion, no renaming; the agency has agents.
  EXPECT_EQ(menuTitles(tileOf(1)), (std::vector<QString>{"جابجایی", "تغییر رنگ", "دسترسی کاربران", "حذف از کمد"}));
  // A binder with a filter.
  EXPECT_EQ(menuTitles(tileOf(2)),
            (std::vector<QString>{"جابجایی", "حذف", "تغییر رنگ", "تغییر نام", "دسترسی کاربران", "حذف از کمد"}));
  // The add tile has a menu of its own with two entries, while the phone book has none.
  EXPECT_EQ(menuTitles(tileOf(-3000)), (std::vector<QString>{"افزودن فولوان به کمد", "ایجاد فولوان جدید"}));
  EXPECT_TRUE(tileOf(-2000)->menu().isEmpty());

  // Without agents there is no access entry.
  app::FolvanState state = page->bloc().state();
  // Changes a copy of the state and hands it straight to the tile, so the bloc and the other tiles
  // stay as they are.
  state.hasAgent = false;
  app::FolvanItem* tile = tileOf(2);
  tile->setInput(tile->model(), state, false);
  EXPECT_EQ(menuTitles(tile), (std::vector<QString>{"جابجایی", "حذف", "تغییر رنگ", "تغییر نام", "حذف از کمد"}));
  // Below manager level only reordering is offered.
  state.user = std::nullopt;
  tile->setInput(tile->model(), state, false);
  // The user was taken out of the state as well; a missing user is treated as one without a
  // manager's rights.
  EXPECT_EQ(menuTitles(tile), (std::vector<QString>{"جابجایی"}));
}

TEST_F(FolvanPageTest, TilesLeadToTheirPagesAndTheMenuClosesAloneOnBack) {
  ASSERT_NO_FATAL_FAILURE(openPage());
  // A double click opens nothing.
  app::FolvanItem* binder = tileOf(1);
  QTest::mouseDClick(binder, Qt::LeftButton, {}, binder->rect().center());
  // Gives a delayed single click time to act, so that an empty list of pushed pages really means
  // that nothing was opened.
  QTest::qWait(400);
  EXPECT_TRUE(pushed().isEmpty());

  app::FolvanItem* phoneBook = tileOf(-2000);
  QTest::mouseClick(phoneBook, Qt::LeftButton, {}, phoneBook->rect().center());
  ASSERT_TRUE(repotest::waitFor([&] { return !pushed().isEmpty(); }));
  EXPECT_EQ(pushed().last(), QStringLiteral("/main/contact_list"));
  // Back to the shelf, so that the next wait for a pushed page does not see this one.
  router->pop();
  QTest::qWait(20);

  // A click on a binder opens its files; coming back recounts it.
  const int before = log->count("FolvanRefreshItem");
  QTest::mouseClick(binder, Qt::LeftButton, {}, binder->rect().center());
  ASSERT_TRUE(repotest::waitFor([&] { return !pushed().isEmpty(); }));
  EXPECT_TRUE(pushed().last().startsWith(QStringLiteral("/main/file_list?query=")));
  // The file list gets its settings as JSON inside the location's query. FullyDecoded undoes the
  // percent escapes, without which the text could not be parsed.
  const auto opened = app::FileListOpenModel::fromJsonText(
      QUrlQuery(QUrl(pushed().last())).queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded));
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->pageType(), app::FileListPageType::folvan);
  router->pop();
  // Returning from the files recounts the binder once; the comparison with the count taken before
  // is exact.
  EXPECT_TRUE(repotest::waitFor([&] { return log->count("FolvanRefreshItem") == before + 1; }));

  // The add tile opens its menu; back closes the menu only.
  app::FolvanItem* add = tileOf(-3000);
  QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
  ASSERT_TRUE(repotest::waitFor([&] { return FolvanOverlay::current() != nullptr; }));
  // Back is used up by the open menu: the overlay is gone, the page stays and no route has been
  // pushed.
  EXPECT_TRUE(page->systemBack());
  EXPECT_EQ(FolvanOverlay::current(), nullptr);
  EXPECT_TRUE(pushed().isEmpty());

  // A right click lifts a binder with its menu; choosing "تغییر رنگ" starts the colour mode.
  QTest::mousePress(binder, Qt::RightButton, {}, binder->rect().center());
  QTest::mouseRelease(binder, Qt::RightButton, {}, binder->rect().center());
  FolvanOverlay* overlay = FolvanOverlay::current();
  ASSERT_TRUE(overlay);
  // The default binder's menu has four entries of 48 each.
  EXPECT_EQ(overlay->cardRect().height(), 4 * 48);
  // Row 1 is the second entry, the change of colour. The overlay draws its rows itself, so the
  // click goes to the overlay at the place of that row.
  QTest::mouseClick(overlay, Qt::LeftButton, {}, overlay->rowRect(1).center().toPoint());
  EXPECT_EQ(FolvanOverlay::current(), nullptr);
  EXPECT_EQ(page->bloc().state().status, FolvanStatus::color);
  // Picking a colour in the list recolours the binder.
  app::FolvanColorList* colours = page->colorList();
  ASSERT_TRUE(colours);
  // The argument is the colour, not a position on the screen; the binder of colour 1 is found
  // under colour 5 afterwards.
  QTest::mouseClick(colours->content(), Qt::LeftButton, {}, colours->binderRect(5).center().toPoint());
  ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().status == FolvanStatus::normal; }));
  EXPECT_TRUE(tileOf(5));
}

TEST_F(FolvanPageTest, TheQuickMenuOpensTheFileEditorForANewFileOrRequest) {
  ASSERT_NO_FATAL_FAILURE(openPage());
  ASSERT_NE(page->fabMenu(), nullptr);
  // Entry 0 makes a file and entry 1 a request. The menu is expanded and its buttons are fetched
  // again in each round, because the first round has already used it and left the page.
  for (const auto& [index, type] : {std::pair{0, app::FilePageType::fileCreate}, std::pair{1, app::FilePageType::requestCreate}}) {
    page->fabMenu()->setExpanded(true);
    const auto items = page->fabMenu()->panel()->findChildren<QAbstractButton*>(QStringLiteral("fabMenuItem"));
    ASSERT_GT(items.size(), index);
    const int before = router->depth();
    items[index]->click();
    ASSERT_EQ(router->depth(), before + 1) << index;
    // Both entries lead to the same path; what tells them apart is the page type in the JSON of
    // the query.
    const auto [path, query] = app::splitLocation(router->locations().last());
    EXPECT_EQ(path, QStringLiteral("/main/file"));
    const std::optional<app::FileOpenModel> model = app::FileOpenModel::fromJson(query.value(QStringLiteral("query")));
    ASSERT_TRUE(model) << query.value(QStringLiteral("query")).toStdString();
    EXPECT_EQ(model->pageType, type);
    // Leaves the router at its old depth, so the second round can count from there again.
    router->pop();
  }
}

TEST_F(FolvanPageTest, AMenuOfThreeEntriesOnASmallWindowGoesBelowOrAboveTheTile) {
  QWidget window;
  window.resize(800, 600);
  auto* tile = new QWidget(&window);
  tile->setGeometry(200, 100, 400, 200);
  window.show();
  // Three entries of 48 make a card 144 high. With a tile of 400 x 200 in a window of 800 x 600
  // these are the numbers of the placement table above, this time with real widgets.
  auto entries = std::make_shared<QList<app::MenuModel>>(
      QList<app::MenuModel>{app::MenuModel("a", 1), app::MenuModel("b", 2), app::MenuModel("c", 3)});
  FolvanOverlay* overlay = FolvanOverlay::show(tile, tile->grab(), entries, [](int) {});
  ASSERT_TRUE(overlay);
  EXPECT_EQ(overlay->cardRect(), QRectF(200, 305, 200, 144));
  tile->move(200, 350);
  // The first overlay is still open here and is replaced by this call. The moved tile leaves too
  // little room below, so the card goes above it, to 350 - 144 - 5 = 201.
  overlay = FolvanOverlay::show(tile, tile->grab(), entries, [](int) {});
  EXPECT_EQ(overlay->cardRect().topLeft(), QPointF(200, 201));
  // One overlay at a time.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // The replaced overlay is deleted later, so the pending deletions were run first; without that
  // it could still be counted.
  EXPECT_EQ(window.findChildren<FolvanOverlay*>().size(), 1);
  FolvanOverlay::closeCurrent();
}


TEST(FormToggleViewTest, ARequestTradeLosesItsPrefixAndSingleChoiceAsksTheCaller) {
  localdb::FormToggle trade;
  trade.key = 5;
  trade.parentKey = "trade";
  trade.title = "متقاضی فروش";
  int taps = 0;
  bool chosen = false;
  // With the last argument the chip keeps no choice of its own: a tap calls the first callback,
  // and isChosen() asks the second. That is why the tap below is counted while the chip stays
  // unchosen until the variable changes.
  app::FormToggleView chip(false, false, trade, [&] { ++taps; }, [&](const localdb::FormToggle&) { return chosen; });
  EXPECT_EQ(chip.title(), QStringLiteral("فروش"));
  EXPECT_TRUE(chip.isSingleChoice());
  chip.resize(120, 40);
  QTest::mouseClick(&chip, Qt::LeftButton, {}, QPoint(60, 20));
  EXPECT_EQ(taps, 1);
  EXPECT_FALSE(chip.isChosen());
  chosen = true;
  EXPECT_TRUE(chip.isChosen());

  // The same first word stays in the title here: it is cut for the parent key "trade" and not for
  // "feature".
  localdb::FormToggle option = trade;
  option.parentKey = "feature";
  option.title = "متقاضی آسانسور";
  // Without the asking callback the chip holds its own state, so a single tap chooses it.
  app::FormToggleView free(false, false, option, [] {});
  EXPECT_EQ(free.title(), QStringLiteral("متقاضی آسانسور"));
  free.resize(120, 40);
  QTest::mouseClick(&free, Qt::LeftButton, {}, QPoint(60, 20));
  EXPECT_TRUE(free.isChosen());
}

TEST_F(FolvanPageTest, AFilterRangeIsRefusedWithAToastAndAcceptedOnceRight) {
  localdb::FormInput input;
  input.id = 7;
  input.title = "قیمت کل";
  input.currency = true;
  FolvanFilterDialog::Options options;
  options.input = input;
  std::vector<std::pair<QString, QString>> results;
  // The callback writes into a local list, which therefore has to outlive the dialog. The fields
  // and the button are found by their object names below.
  FolvanFilterDialog([&](const QString& a, const QString& b) { results.emplace_back(a, b); }, options).show(router);
  auto* lower = window->findChild<app::FInputView2*>(QLatin1String(FolvanFilterDialog::lowerName));
  auto* upper = window->findChild<app::FInputView2*>(QLatin1String(FolvanFilterDialog::upperName));
  auto* submit = window->findChild<app::FButton*>(QLatin1String(FolvanFilterDialog::submitName));
  ASSERT_TRUE(lower && upper && submit);
  app::testing::typeText(lower->lineEdit(), QStringLiteral("3000000"));
  app::testing::typeText(upper->lineEdit(), QStringLiteral("2500000"));
  // The field groups the digits while they are typed. The answer further down has no separators,
  // so they are a matter of display.
  EXPECT_EQ(upper->text(), QStringLiteral("2,500,000"));
  QTest::mouseClick(submit, Qt::LeftButton, {}, submit->rect().center());
  // The toast is matched by its end, since the recorded text may have something in front of the
  // message.
  EXPECT_TRUE(repotest::waitFor([&] {
    for (const QString& toast : shownToasts())
      if (toast.endsWith(FolvanFilterDialog::kInvalid)) return true;
    return false;
  }));
  EXPECT_TRUE(results.empty());
  // A refused range leaves the dialog open with both texts, so one field can be corrected. The
  // callback has not been called.
  ASSERT_TRUE(app::ModalRoute::top());

  upper->lineEdit()->clear();
  app::testing::typeText(upper->lineEdit(), QStringLiteral("4000000"));
  QTest::mouseClick(submit, Qt::LeftButton, {}, submit->rect().center());
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], std::make_pair(QStringLiteral("3000000"), QStringLiteral("4000000")));
  // An accepted range closes the dialog.
  EXPECT_EQ(app::ModalRoute::top(), nullptr);
}

TEST_F(FolvanPageTest, ACardFilterGivesTheChosenOptionOrTwoEmptyTexts) {
  localdb::FormCard card = cardOf({"تک برگ", "قولنامه", "وقفی"});
  FolvanFilterDialog::Options options;
  options.card = card;
  std::vector<std::pair<QString, QString>> results;
  auto open = [&] {
    FolvanFilterDialog([&](const QString& a, const QString& b) { results.emplace_back(a, b); }, options).show(router);
  };
  open();
  auto chips = window->findChildren<app::FormToggleView*>();
  ASSERT_EQ(chips.size(), 3);
  QTest::mouseClick(chips[1], Qt::LeftButton, {}, chips[1]->rect().center());
  QTest::qWait(20);
  // The chips are collected again because the tap may have rebuilt them. One chosen chip is
  // expected, as a card filter takes a single option.
  chips = window->findChildren<app::FormToggleView*>();
  int chosen = 0;
  for (auto* chip : chips) chosen += chip->isChosen() ? 1 : 0;
  EXPECT_EQ(chosen, 1);
  auto* submit = window->findChild<app::FButton*>(QLatin1String(FolvanFilterDialog::submitName));
  QTest::mouseClick(submit, Qt::LeftButton, {}, submit->rect().center());
  // The closed dialog must really be gone before the second one opens, or the search by name could
  // find its old button.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  open();
  submit = window->findChild<app::FButton*>(QLatin1String(FolvanFilterDialog::submitName));
  ASSERT_TRUE(submit);
  QTest::mouseClick(submit, Qt::LeftButton, {}, submit->rect().center());
  ASSERT_EQ(results.size(), 2u);
  // The answer is the option's key as text together with its title. With nothing chosen both are
  // empty, which is still an answer: the callback is called in that case too.
  EXPECT_EQ(results[0], std::make_pair(QStringLiteral("2"), QStringLiteral("قولنامه")));
  EXPECT_EQ(results[1], std::make_pair(QString(), QString()));
}

TEST_F(FolvanPageTest, ABrokenBinderOffersAManagerOnlyItsDeletionAndTellsOthersNo) {
  ASSERT_NO_FATAL_FAILURE(openPage());
  app::FolvanItem* tile = tileOf(2);
  const std::int64_t id = tile->model().folvan.id;
  // Only a copy of the model is marked as broken and given to the tile; the stored binder and the
  // bloc's state do not change.
  repository::FolvanModel broken = tile->model();
  broken.folvan.broken = true;

  app::FolvanState agent = page->bloc().state();
  // A state without a user stands for someone below manager level. The click gives a toast and
  // opens no sheet.
  agent.user = std::nullopt;
  tile->setInput(broken, agent, false);
  QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
  EXPECT_TRUE(repotest::waitFor([&] {
    for (const QString& toast : shownToasts())
      if (toast.endsWith(app::FolvanItem::kRestricted)) return true;
    return false;
  }));
  EXPECT_EQ(app::ModalRoute::top(), nullptr);

  // The same tile with the page's real state, whose user is a manager: now a plain click asks for
  // the deletion.
  tile->setInput(broken, page->bloc().state(), false);
  ASSERT_TRUE(tile->isBroken());
  QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
  auto* confirm = window->findChild<QWidget*>(QLatin1String(app::ConfirmBottomSheet::confirmName));
  ASSERT_TRUE(confirm);
  QTest::mouseClick(confirm, Qt::LeftButton, {}, confirm->rect().center());
  // Searched by id, because the order and the number of binders may change; a negative index means
  // that the binder is no longer there.
  EXPECT_TRUE(repotest::waitFor([&] { return page->bloc().state().indexOf(id) < 0; }));
}

TEST_F(FolvanPageTest, TheAccessDialogSendsItsAnswerAlsoWithoutChanges) {
  ASSERT_NO_FATAL_FAILURE(openPage());
  app::FolvanItem* tile = tileOf(1);
  const int before = log->count("FolvanAccessChangedEvent");
  // Calls the menu's handler directly with the id of the access entry instead of going through the
  // overlay.
  tile->onContextClicked(3);
  auto* submit = window->findChild<QWidget*>(QLatin1String(app::CheckListDialog::submitName));
  ASSERT_TRUE(submit);
  // One row per agent the server knows; the binder is shared with one of them.
  EXPECT_FALSE(window->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^checkListRow_"))).isEmpty());
  QTest::mouseClick(submit, Qt::LeftButton, {}, submit->rect().center());
  // The answer is sent even though no row was touched, and the check at the end shows that the
  // access list still holds the same agent.
  EXPECT_TRUE(repotest::waitFor([&] { return log->count("FolvanAccessChangedEvent") == before + 1; }));
  const int at = page->bloc().state().indexOf(tile->model().folvan.id);
  ASSERT_GE(at, 0);
  EXPECT_EQ(page->bloc().state().folvans[at].folvan.access, std::vector<std::string>{repotest::kAgentAll});
}

TEST_F(FolvanPageTest, DraggingABinderInReorderModeMovesIt) {
  ASSERT_NO_FATAL_FAILURE(openPage());
  page->bloc().add(app::FolvanReorderEvent{});
  QWidget* wall = page->wall();
  // The places are noted before anything moves, and the events go to the wall and not to the
  // tiles, since the wall handles the dragging.
  const QPoint first = page->tiles()[0]->geometry().center();
  const QPoint second = page->tiles()[1]->geometry().center();
  const std::int64_t moved = page->tiles()[0]->model().folvan.id;
  // A click without the hold moves nothing.
  QTest::mouseClick(wall, Qt::LeftButton, {}, first);
  EXPECT_EQ(page->bloc().state().folvans[0].folvan.id, moved);

  QTest::mousePress(wall, Qt::LeftButton, {}, first);
  // A drag begins after the button has been held for the page's delay, so the test waits a little
  // longer than that before it moves the mouse.
  QTest::qWait(app::FolvanPage::kDragDelayMs + 100);
  QTest::mouseMove(wall, second);
  QTest::mouseRelease(wall, Qt::LeftButton, {}, second);
  // The two binders have changed places and the mode is still on, so further tiles can be moved
  // before it is confirmed.
  EXPECT_EQ(page->bloc().state().folvans[1].folvan.id, moved);
  EXPECT_EQ(page->bloc().state().status, FolvanStatus::reorder);
  // Onto the phone-book tile's place: nothing.
  const QPoint phoneBook = page->tiles()[2]->geometry().center();
  // The tile now in front is the other binder. It is dropped on the phone book at index 2, which
  // keeps its place, so the order of the first move remains.
  QTest::mousePress(wall, Qt::LeftButton, {}, page->tiles()[0]->geometry().center());
  QTest::qWait(app::FolvanPage::kDragDelayMs + 100);
  QTest::mouseMove(wall, phoneBook);
  QTest::mouseRelease(wall, Qt::LeftButton, {}, phoneBook);
  EXPECT_EQ(page->bloc().state().folvans[1].folvan.id, moved);
  EXPECT_EQ(page->bloc().state().folvans[2].folvan.color, -2000);
}


TEST_F(FolvanPageTest, DateAndBuildYearFieldsAreFilledFromTheDatePicker) {
  struct Case {
    bool isDate;
    QRegularExpression shape;
  };
  // A date field is filled as year/month/day with leading zeros, a build year field with four
  // digits alone.
  for (const Case& c : {Case{true, QRegularExpression(QStringLiteral("^\\d{4}/\\d{2}/\\d{2}$"))},
                        Case{false, QRegularExpression(QStringLiteral("^\\d{4}$"))}}) {
    localdb::FormInput input;
    input.id = 1;
    input.title = "سال ساخت";
    FolvanFilterDialog::Options options;
    options.input = input;
    options.isDate = c.isDate;
    options.isBuildYear = !c.isDate;
    options.title = c.isDate ? std::optional<QString>(QStringLiteral("تاریخ")) : std::nullopt;
    std::vector<std::pair<QString, QString>> results;
    FolvanFilterDialog([&](const QString& a, const QString& b) { results.emplace_back(a, b); }, options).show(router);
    for (const char* name : {FolvanFilterDialog::lowerName, FolvanFilterDialog::upperName}) {
      auto* field = window->findChild<app::FInputView2*>(QLatin1String(name));
      ASSERT_TRUE(field);
      // A click on the field opens the picker, and its button is pressed without choosing
      // anything, so the field takes the day the picker starts with.
      QTest::mouseClick(field->lineEdit(), Qt::LeftButton, {}, field->lineEdit()->rect().center());
      auto* pick = window->findChild<QWidget*>(QLatin1String(app::FDatePicker::submitName));
      ASSERT_TRUE(pick) << name;
      QTest::mouseClick(pick, Qt::LeftButton, {}, pick->rect().center());
      // Deletes the first picker before the second field opens another; both have the same object
      // name and would be mixed up in the search.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      EXPECT_TRUE(c.shape.match(field->text()).hasMatch()) << field->text().toStdString();
    }
    auto* submit = window->findChild<app::FButton*>(QLatin1String(FolvanFilterDialog::submitName));
    QTest::mouseClick(submit, Qt::LeftButton, {}, submit->rect().center());
    ASSERT_EQ(results.size(), 1u) << (c.isDate ? "dates" : "years");
    // Both fields were filled from the same starting day, so equal bounds are allowed here. For
    // dates the lower end is the start of that day and the upper its last second.
    EXPECT_LE(results[0].first.toLongLong(), results[0].second.toLongLong());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace
