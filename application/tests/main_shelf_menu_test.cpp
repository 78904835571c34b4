// The shelf menu of the main screen and what it opens: its rows by role, opening and closing on
// the wall, the binder selection and shelf editor openings, deletion, the wallpaper sheet, the
// shelf order dialog; and the old-file reminder tab. Pictures of each in day and night mode go
// to <build>/application/widget-shots/shelf_menu_*.png.

#include <QDir>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>

#include <nlohmann/json.hpp>

#include "app/app/routes.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/widget/color_circle.h"
#include "app/common/widget/f_scaffold.h"
#include "app/file/list/model/file_list_open_model.h"
#include "app/folvan/folvan_bloc.h"
#include "app/folvan/folvan_overlay.h"
#include "app/main/folvan_item_flat.h"
#include "app/main/main_view.h"
#include "app/main/old_file_indicator.h"
#include "app/main/shelf_menu.h"
#include "app/main/shelf_wall.h"
#include "app/main/shelves_order_dialog.h"
#include "app/main/wallpaper_bottom_sheet.h"
#include "app/shelves/shelves_open_model.h"
#include "local_database/dao/folvan_dao.h"
#include "local_database/api/shelves_db_api.h"
#include "local_database/dao/user_dao.h"
#include "local_database/entities/city.h"
#include "local_database/entities/settings.h"
#include "local_database/entities/user.h"
#include "local_database/entities/wallpapers.h"
#include "local_database/enums/agent_type.h"
#include "local_database/enums/user_type.h"
#include "local_database/folvan_database.h"
#include "local_database/models/user_model.h"
#include "main_shelves_test_bed.h"
#include "repository/folvan_repository.h"
#include "repository/settings_repository.h"
#include "repository/shelves_repository.h"
#include "repository/wallpapers_repository.h"
#include "testsupport/paths.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>
#include "widget_shots.h"

namespace {

using Json = nlohmann::ordered_json;
using repository::ShelvesModel;

using testshots::shotsDir;

// Reduces menu rows to their titles in the order given, so that one list comparison checks which
// rows are there and how they are sorted.
QStringList titles(const QList<app::MenuModel>& rows) {
  QStringList out;
  for (const app::MenuModel& row : rows) out << row.title;
  return out;
}

// The rows depend on the user passed in and on the agents stored under him, so the test needs only
// a database in a temporary folder, with neither screen nor server.
TEST(ShelfMenuItems, RowsFollowTheUsersLevelAndWhetherTheAgencyHasAgents) {
  testsupport::TempDir dir;
  localdb::FolvanDatabase database{dir.path()};
  database.init();
  localdb::UserDao& users = database.getDao<localdb::UserDao>();
  localdb::User owner;
  owner.serverId = "owner";
  owner.userType = localdb::UserType::user;
  // The id that the save returns is written back because both the agents' parent link and the user
  // model below are built from this object.
  owner.id = users.save(owner);
  // Builds an agent under the owner but does not store it. The type's number goes into the server
  // id, so two types never share one.
  const auto member = [&](localdb::AgentType type) {
    localdb::User u;
    u.serverId = "agent-" + std::to_string(static_cast<int>(type));
    u.userType = localdb::UserType::agent;
    u.agentType = type;
    u.parent.setTargetId(owner.id);
    return u;
  };
  // The second list is the first without its third row, the access row; the last holds only the
  // final two rows, which everyone gets.
  const QStringList all{"انتخاب فولوان ها", "ویرایش", "دسترسی کاربران", "حذف", "کاغذ دیواری", "جابجایی"};
  const QStringList noAgents{"انتخاب فولوان ها", "ویرایش", "حذف", "کاغذ دیواری", "جابجایی"};
  const QStringList everyone{"کاغذ دیواری", "جابجایی"};

  // Alone, the owner has no agents: no access row.
  EXPECT_EQ(titles(app::shelfMenuItems(localdb::UserModel(owner, users))), noAgents);
  // Saved only after the check above, so the same owner is seen on both sides of the change: five
  // rows without an agent, six with one.
  localdb::User first = member(localdb::AgentType::agent);
  users.save(first);
  struct Case {
    const char* who;
    std::optional<localdb::UserModel> user;
    QStringList rows;
  };
  // The manager and the vice-manager get all six rows, while the secretary, the agent and a
  // missing user get two. The three agents built here are never saved, so their rows follow from
  // the passed object and its parent link.
  const Case cases[] = {
      {"manager with agents", localdb::UserModel(owner, users), all},
      {"vice-manager", localdb::UserModel(member(localdb::AgentType::viceManager), users), all},
      {"secretary", localdb::UserModel(member(localdb::AgentType::secretary), users), everyone},
      {"agent", localdb::UserModel(member(localdb::AgentType::agent), users), everyone},
      {"nobody", std::nullopt, everyone},
  };
  for (const Case& c : cases) EXPECT_EQ(titles(app::shelfMenuItems(c.user)), c.rows) << c.who;
  // Ids by row, whatever is left out.
  std::vector<int> ids;
  // These numbers are what the screen tests hand to choose(): 0 opens the binder selection, 1 the
  // editor, 3 the deletion, 4 the wallpaper sheet and 5 the order dialog. Renumbering a row breaks
  // those tests as well.
  for (const app::MenuModel& row : app::shelfMenuItems(localdb::UserModel(owner, users))) ids.push_back(*row.id);
  EXPECT_EQ(ids, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

// The text is exact up to 99 and capped from 100 on, so both sides of that border are tried. The
// tab needs a count above zero and the switch on; either one missing hides it.
TEST(OldFileIndicator, CountTextAndSlideSteps) {
  EXPECT_EQ(app::OldFileIndicator::countText(42), QStringLiteral("42"));
  EXPECT_EQ(app::OldFileIndicator::countText(99), QStringLiteral("99"));
  EXPECT_EQ(app::OldFileIndicator::countText(100), QStringLiteral("99+"));
  EXPECT_EQ(app::OldFileIndicator::countText(250), QStringLiteral("99+"));
  EXPECT_FALSE(app::OldFileIndicator::shown(0, true));
  EXPECT_FALSE(app::OldFileIndicator::shown(42, false));
  EXPECT_TRUE(app::OldFileIndicator::shown(42, true));

  QWidget host;
  host.resize(300, 200);
  // The host owns the tab and deletes it at the end of the test.
  auto* tab = new app::OldFileIndicator(42, std::nullopt, &host);
  host.show();
  // Out of sight at first; 80 pixels show from 3 s on, 50 from 4.5 s on, and it stays there.
  EXPECT_EQ(tab->step(), 0);
  // The visible part is the left edge plus the width of 120: -150 leaves the right edge at -30,
  // out of sight, -40 shows 80 pixels and -70 shows 50.
  EXPECT_EQ(tab->tabLeft(), -150);
  EXPECT_LE(tab->tabLeft() + app::OldFileIndicator::kWidth, 0);
  // The limits are upper bounds for a slow machine, not the expected times. Step and place are
  // awaited apart because the tab still has to slide once the step has changed.
  ASSERT_TRUE(repotest::waitFor([&] { return tab->step() == 1; }, 8000));
  ASSERT_TRUE(repotest::waitFor([&] { return tab->tabLeft() == -40; }, 3000));
  ASSERT_TRUE(repotest::waitFor([&] { return tab->step() == 2 && tab->tabLeft() == -70; }, 5000));
  EXPECT_EQ(tab->accessibleName(), QStringLiteral("42"));
}

// Signs in as a manager and swaps the bed's router for one in which only the main page is real.
// Other routes build blank widgets, so a test can read which location was opened without that page
// loading anything.
class MainShelfMenuTest : public mainshelves::SignedInScreen {
 protected:
  void SetUp() override {
    // A fatal failure in the base set-up returns only from the base function; this wrapper makes
    // it end this one too, before anything unprepared is touched.
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    // The assets root is process-wide, so the old value is kept for TearDown to put back.
    assetsRoot = app::UtilityLookups::assetsRoot();
    app::UtilityLookups::setAssetsRoot(QString::fromStdString(testsupport::standInAssetsDir()));
    // Without animation pages and sheets stand at their final place at once, so clicks can be
    // aimed at their geometry. The shelf menu's card still slides, which is why rightClick() waits
    // for it.
    app::FScaffold::animate = false;
    app::ModalRoute::animate = false;
    // Taken before any test changes the settings. TearDown restores this copy, and the old-file
    // test starts from it.
    settings = app::Statics::currentSettings;
    // A manager with a city: the main page sends him nowhere at its opening.
    localdb::UserDao& users = app->folvanDatabase().getDao<localdb::UserDao>();
    // A name already set is kept, while the city is set in any case; with no current user nothing
    // is written.
    if (std::optional<localdb::User> me = users.getCurrentUser()) {
      if (!me->fullName) me->fullName = "مدیر آزمون";
      localdb::City city;
      city.title = "تهران";
      me->city.setTarget(city);
      users.save(*me);
    }
    // Twenty wallpapers, every third taking a colour, as the double serves them.
    std::vector<localdb::Wallpapers> walls;
    for (int i = 1; i <= 20; ++i) {
      localdb::Wallpapers w;
      // Pads the number to two digits, so 1 gives img_wall_01 and 20 gives img_wall_20.
      w.name = QStringLiteral("img_wall_%1").arg(i, 2, 10, QLatin1Char('0')).toStdString();
      // Numbers 3, 6, 9, 12, 15 and 18 get type 2, the other fourteen type 1. The wallpaper test
      // needs at least one of each.
      w.type = i % 3 == 0 ? 2 : 1;
      walls.push_back(w);
    }
    repository::WallpapersRepository(app->folvanDatabase()).replaceAll(walls);
    std::vector<app::Route> routes = app::routeTable(false);
    // Only the builders are replaced; names and paths stay as the program has them, so the opened
    // locations remain the real ones.
    for (app::Route& route : routes) route.build = [](const app::RouteMatch&) { return new QWidget; };
    // Added after the loop above, which would otherwise have replaced the main page's builder with
    // a blank widget too.
    routes.push_back(app::Route{QStringLiteral("home"), QStringLiteral("/home"), {}, app::RouteArg::none,
                                [](const app::RouteMatch&) { return new QWidget; }});
    routes.push_back(app::Route{QStringLiteral("mainpage"), QStringLiteral("/mainpage"), {}, app::RouteArg::none,
                                [this](const app::RouteMatch&) { return new app::Main(*app, false); }});
    // The old router goes before its successor is made under the same window. The static key must
    // then point to the new one, or code that navigates through it would reach a deleted object.
    delete router;
    router = new app::Router(std::move(routes), QStringLiteral("/home"), QStringLiteral("test"), window.get());
    // A child added to a window that is already on screen is neither sized nor shown by itself.
    router->resize(window->size());
    router->show();
    app::Statics::routerKey = router;
  }

  void TearDown() override {
    // Order matters here: modals are popped while their window still exists, then the window goes
    // with its router and page, and the short wait lets deferred deletions run before the shared
    // values and the base are reset.
    for (app::ModalRoute* route : app::ModalRoute::stack()) route->pop();
    window.reset();
    QTest::qWait(50);
    // The slot for a page's result is global, and a callback left in it could refer to the page
    // that has just gone.
    app::pageResultCallback() = nullptr;
    app::UtilityLookups::setAssetsRoot(assetsRoot);
    app::Statics::currentSettings = settings;
    // The flag alone does not change the palette; setColors() rebuilds it, so the next test starts
    // in day mode.
    app::FColors::nightMode = false;
    app::FColors::setColors();
    SignedInScreen::TearDown();
  }

  // Opens the main page and returns it once its data has arrived, or null when the page is not the
  // main one or does not get there in 15 seconds. Callers must check the result before using any
  // helper that reads the page.
  app::Main* open() {
    // Queued before the push because the page asks for announcements while opening. An empty list
    // keeps announcement tiles off the wall, so that it starts with the shelves.
    answerOnce("GET", "announcement/latest", Json::array());
    router->pushNamed(QStringLiteral("mainpage"));
    page = qobject_cast<app::Main*>(router->currentPage());
    if (!page) return nullptr;
    if (!repotest::waitFor([&] { return page->bloc().state().status == app::MainStatus::loadingData; }, 15000))
      return nullptr;
    // Gives a page that the main page may open by itself time to appear; the loop below then pops
    // down to depth 2, which is home and the main page.
    QTest::qWait(100);
    while (router->currentPage() != page.data() && router->depth() > 2) router->pop();
    QTest::qWait(50);
    return page;
  }

  // The wall also holds slots that are not shelves, such as announcement tiles, and the object
  // name sorts them out. The list is made anew at each call because the wall may rebuild its
  // slots, so keep no pointer from it across a reload.
  QList<QWidget*> shelves() const {
    QList<QWidget*> out;
    for (QWidget* slot : page->body()->wall()->slotWidgets())
      if (slot->objectName() == QLatin1String(app::ShelfWall::shelfName)) out << slot;
    return out;
  }
  // Reads the titles from the slots' accessible names, so it tells what the wall shows and not
  // what the state or the database holds.
  QStringList shelfTitles() const {
    QStringList out;
    for (QWidget* slot : shelves()) out << slot->accessibleName();
    return out;
  }
  // Returns the first shelf with this title, or null. Titles therefore have to be unique among the
  // shelves of a test.
  QWidget* shelf(const QString& title) const {
    for (QWidget* slot : shelves())
      if (slot->accessibleName() == title) return slot;
    return nullptr;
  }
  // The locations pushed above the main page, in order.
  QStringList opened() const {
    // The main page's own location is dropped only when it comes first; the rest is what the test
    // itself caused to open.
    QStringList locations = pushed();
    if (!locations.isEmpty() && locations.first() == QLatin1String("/mainpage")) locations.removeFirst();
    return locations;
  }
  // Each shelf slot carries a menu of its own, which is found while closed too. The slot must not
  // be null.
  static app::ShelfMenu* menuOf(QWidget* slot) { return slot->findChild<app::ShelfMenu*>(); }

  // A secondary click on the shelf, then the card slid up.
  app::ShelfMenu* rightClick(QWidget* slot) {
    // The event is built by hand because a right click from QTest sends mouse events but no
    // context menu event. The slot must not be null, since its size is read at once.
    const QPoint at(slot->width() / 2, slot->height() / 3);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, slot->mapToGlobal(at));
    QApplication::sendEvent(slot, &event);
    app::ShelfMenu* menu = menuOf(slot);
    // The card slides, so a click sent too early would miss its row. Null means that the slot has
    // no menu or that the card did not arrive within three seconds.
    if (!menu || !repotest::waitFor([&] { return menu->card()->geometry() == menu->cardPlace(true); }, 3000))
      return nullptr;
    return menu;
  }

  // Clicks the row with this id as a user would, at its centre. Returns false when the row was
  // left out for this user, so a test can assert on it.
  bool choose(app::ShelfMenu* menu, int id) {
    auto* row = menu->findChild<QWidget*>(app::ShelfMenu::rowName(id));
    if (!row) return false;
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    return true;
  }

  // Finds a visible widget by name and type. A closed sheet can stay in the widget tree until its
  // deferred deletion, so existence alone proves nothing; null therefore serves both for not yet
  // open and for already closed.
  template <class T = QWidget>
  T* shown(const QString& name) const {
    for (T* w : window->findChildren<T*>(name))
      if (w->isVisible()) return w;
    return nullptr;
  }

  QString assetsRoot;
  std::optional<localdb::Settings> settings;
  // Turns null by itself when the router deletes the page.
  QPointer<app::Main> page;
};

TEST_F(MainShelfMenuTest, ARightClickOpensTheMenuAndATapBesideItOrAnotherShelfsMenuClosesIt) {
  ASSERT_TRUE(open());
  ASSERT_GE(shelves().size(), 2);
  QWidget* first = shelves()[0];
  QWidget* second = shelves()[1];
  app::ShelfMenu* menu = rightClick(first);
  ASSERT_TRUE(menu);
  EXPECT_TRUE(menu->isOpen());
  // The card spans the shelf less 35 on each side and stands 85 above the slot's bottom.
  const QRect card = menu->card()->geometry();
  // The menu layer is inset by 5 on each side and the card by 35 more. On a slot 400 wide the
  // layer is 390 and the card 320, starting 40 from the slot's edge.
  EXPECT_EQ(menu->geometry(), QRect(5, 0, first->width() - 10, first->height()));
  EXPECT_EQ(card.left(), 35);
  EXPECT_EQ(card.width(), menu->width() - 70);
  // QRect::bottom() is the last row inside the rectangle, one less than top plus height, hence the
  // added 1.
  EXPECT_EQ(card.bottom() + 1, menu->height() - 85);
  // One widget per row the user is entitled to; the rows are recognised by the prefix of their
  // object names.
  EXPECT_EQ(titles(app::shelfMenuItems(page->bloc().state().user)).size(),
            menu->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^shelfMenuItem_"))).size());

  // Another shelf's menu closes the first.
  app::ShelfMenu* other = rightClick(second);
  ASSERT_TRUE(other);
  EXPECT_FALSE(menuOf(first)->isOpen());
  // A tap beside the card closes it and opens nothing.
  // Above the card the open layer takes the tap.
  const QPoint above(second->width() / 2, 20);
  // mouseClick hands its event straight to the widget it is given, whatever lies on top. childAt()
  // is what proves that a real tap at this point would land on the menu layer.
  EXPECT_EQ(second->childAt(above), other);
  QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(other->width() / 2, 10));
  // The menu counts as closed at once, while its card is still sliding away; the next line waits
  // until it has gone.
  EXPECT_FALSE(other->isOpen());
  ASSERT_TRUE(repotest::waitFor([&] { return !other->card()->isVisible(); }, 3000));
  EXPECT_TRUE(opened().isEmpty());
  // Closed, the layer lets a tap through to the shelf, which opens its binders.
  EXPECT_EQ(second->childAt(above), nullptr);
  QTest::mouseClick(second, Qt::LeftButton, {}, above);
  ASSERT_EQ(opened().size(), 1);
  EXPECT_TRUE(opened()[0].contains(QStringLiteral("/folvan?shelves_id=")));
}

// Press and release are sent apart so that the button stays down until the menu opens. The release
// that follows must not count as a tap on the shelf, which would open its binders.
TEST_F(MainShelfMenuTest, ALongPressOpensTheMenuAndItsReleaseOpensNothing) {
  ASSERT_TRUE(open());
  QWidget* slot = shelves().value(0);
  ASSERT_TRUE(slot);
  const QPoint at(slot->width() / 2, slot->height() / 2);
  QTest::mousePress(slot, Qt::LeftButton, {}, at);
  ASSERT_TRUE(repotest::waitFor([&] { return menuOf(slot)->isOpen(); }, 3000));
  QTest::mouseRelease(slot, Qt::LeftButton, {}, at);
  // Leaves time for a page to open wrongly; without the pause the next check could pass too early.
  QTest::qWait(50);
  EXPECT_TRUE(opened().isEmpty());
  EXPECT_TRUE(menuOf(slot)->isOpen());
}

TEST_F(MainShelfMenuTest, ChoosingBindersAndEditingOpenTheirPagesForThatShelf) {
  ASSERT_TRUE(open());
  QWidget* slot = shelves().value(1);
  ASSERT_TRUE(slot);
  // With no announcements the second slot is the second shelf of the state, so the same index
  // serves both.
  const std::int64_t id = (*page->bloc().state().shelvesList)[1].shelf.id;
  app::ShelfMenu* menu = rightClick(slot);
  ASSERT_TRUE(menu);
  ASSERT_TRUE(choose(menu, 0));
  // Closed before the page opens.
  EXPECT_FALSE(menu->isOpen());
  ASSERT_TRUE(repotest::waitFor([&] { return opened().size() == 1; }));
  // The page's path is nested below the main page's, so only its end is compared and the query is
  // read separately.
  const auto [path, query] = app::splitLocation(opened()[0]);
  EXPECT_TRUE(path.endsWith(QStringLiteral("/folvan_select"))) << path.toStdString();
  EXPECT_EQ(query.value(QStringLiteral("shelves_id")), QString::number(id));
  // Popped so that the editor below is again the only location above the main page.
  router->pop();

  menu = rightClick(shelves().value(1));
  ASSERT_TRUE(menu);
  ASSERT_TRUE(choose(menu, 1));
  ASSERT_TRUE(repotest::waitFor([&] { return opened().size() == 1; }));
  const auto [editPath, editQuery] = app::splitLocation(opened()[0]);
  EXPECT_TRUE(editPath.endsWith(QStringLiteral("/shelves")));
  // The editor gets its parameters as JSON text in one query value. Decoding it checks that the
  // text can be read back and that it names this shelf.
  EXPECT_EQ(app::ShelvesOpenModel::fromJson(editQuery.value(QStringLiteral("query"))),
            (app::ShelvesOpenModel{false, id}));
  // The editor's result replaces the shelf on the wall; the slot is emptied either way.
  ASSERT_TRUE(app::pageResultCallback());
  // The editor is a blank page here, so the test plays its part: it copies the shelf's model,
  // changes the title and hands the copy to the waiting callback.
  ShelvesModel edited = (*page->bloc().state().shelvesList)[1];
  edited.shelf.title = "بایگانی";
  app::pageResultCallback()(QVariant::fromValue(edited));
  EXPECT_FALSE(app::pageResultCallback());
  router->pop();
  ASSERT_TRUE(repotest::waitFor([&] { return shelfTitles().contains(QStringLiteral("بایگانی")); }));
  // One result must lead to one edit event and no more.
  EXPECT_EQ(log->count("MainShelvesEditEvent"), 1);
}

TEST_F(MainShelfMenuTest, DeletingAsksFirstThenRemovesTheShelfOnTheServerAndKeepsItsBinders) {
  ASSERT_TRUE(open());
  // Copied, not referenced: the state's list changes with the deletion, and the title, server id
  // and binders are still needed afterwards.
  const ShelvesModel rent = (*page->bloc().state().shelvesList)[1];
  const QString title = QString::fromStdString(rent.shelf.title.value_or(""));
  // With an empty shelf the loop at the end would check nothing and pass.
  ASSERT_FALSE(rent.folvans.empty());

  // Cancelled: nothing goes.
  app::ShelfMenu* menu = rightClick(shelf(title));
  ASSERT_TRUE(menu && choose(menu, 3));
  ASSERT_TRUE(repotest::waitFor([&] { return shown(app::ConfirmBottomSheet::cancelName) != nullptr; }));
  EXPECT_EQ(shown<QLabel>(QStringLiteral("confirmSheetTitle"))->text(), QStringLiteral("آیا مطمئن هستید؟"));
  EXPECT_EQ(shown<QLabel>(QStringLiteral("confirmSheetMessage"))->text(),
            QStringLiteral("در صورت تایید فایل ها و فولوان های داخل این کمد از بین نمی رود!"));
  EXPECT_TRUE(shown(app::ConfirmBottomSheet::animationName));
  EXPECT_FALSE(shown(app::ConfirmBottomSheet::thirdName));
  QTest::mouseClick(shown(app::ConfirmBottomSheet::cancelName), Qt::LeftButton);
  // Time for a wrong deletion to reach the wall before the shelf is looked for.
  QTest::qWait(100);
  EXPECT_TRUE(shelfTitles().contains(title));
  EXPECT_FALSE(menuOf(shelf(title))->isOpen());

  // Forgets what was sent up to here, so that the count below covers the confirmed deletion alone.
  clearRequests();
  menu = rightClick(shelf(title));
  ASSERT_TRUE(menu && choose(menu, 3));
  ASSERT_TRUE(repotest::waitFor([&] { return shown(app::ConfirmBottomSheet::confirmName) != nullptr; }));
  QTest::mouseClick(shown(app::ConfirmBottomSheet::confirmName), Qt::LeftButton);
  ASSERT_TRUE(repotest::waitFor([&] { return !shelfTitles().contains(title); }));
  const auto sent = requests(QStringLiteral("shelf/") + QString::fromStdString(rent.shelf.serverId.value_or("")));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["method"], "DELETE");
  // The binders are looked up in the local database by server id; those without one were never
  // stored on the server and are skipped.
  auto& binders = app->folvanDatabase().getDao<localdb::FolvanDao>();
  for (const auto& model : rent.folvans)
    if (model.folvan.serverId) EXPECT_TRUE(binders.findByServerId(*model.folvan.serverId)) << *model.folvan.serverId;
}

TEST_F(MainShelfMenuTest, TheWallpaperSheetStoresTheChoicesAndStaysOpen) {
  ASSERT_TRUE(open());
  ASSERT_EQ(page->bloc().state().wallpapersList.size(), 20u);
  app::ShelfMenu* menu = rightClick(shelves().value(0));
  ASSERT_TRUE(menu && choose(menu, 4));
  ASSERT_TRUE(repotest::waitFor([&] { return shown(app::WallpaperBottomSheet::sheetName) != nullptr; }));
  // A copy, because each choice below changes the state; the references taken into this list have
  // to stay valid.
  const auto walls = page->bloc().state().wallpapersList;
  // A label card on the wallpapers that take a colour, on no other.
  for (const localdb::Wallpapers& w : walls) {
    QWidget* item = window->findChild<QWidget*>(app::WallpaperBottomSheet::itemName(w.id));
    ASSERT_TRUE(item) << w.id;
    // Checks both directions at once: the label card must be there for type 2 and up, and absent
    // for type 1.
    EXPECT_EQ(item->findChild<QWidget*>(QStringLiteral("wallpaperLabels_%1").arg(w.id)) != nullptr, w.type >= 2)
        << w.id;
  }
  // Reads the stored settings, so the checks cover the database as well as the page's state.
  const repository::SettingsRepository stored(*app);
  // A tap on a wallpaper stores it; the sheet stays.
  const localdb::Wallpapers& plain = walls[3];
  QWidget* item = window->findChild<QWidget*>(app::WallpaperBottomSheet::itemName(plain.id));
  QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(100, item->height() - 20));
  ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().wallpaper == plain.id; }));
  EXPECT_EQ(stored.getSettings().wallpaper, plain.id);
  EXPECT_TRUE(shown(app::WallpaperBottomSheet::sheetName));

  // Label 4 on another wallpaper's card: the colour changes, the wallpaper does not.
  const auto coloured = std::find_if(walls.begin(), walls.end(), [](const auto& w) { return w.type >= 2; });
  // Guards the dereference in the next line, which builds the circle's name from the wallpaper's
  // id and the label number.
  ASSERT_NE(coloured, walls.end());
  auto* circle = window->findChild<app::ColorCircle*>(QStringLiteral("wallpaperColor_%1_4").arg(coloured->id));
  ASSERT_TRUE(circle);
  QTest::mouseClick(circle, Qt::LeftButton, {}, circle->rect().center());
  ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().wallpaperColor == 4; }));
  EXPECT_EQ(stored.getSettings().wallpaperColor, 4);
  // The circle belongs to another wallpaper than the chosen one, so a click that also selected its
  // own wallpaper would show up here.
  EXPECT_EQ(stored.getSettings().wallpaper, plain.id);
  EXPECT_EQ(page->bloc().state().wallpaper, plain.id);
}

// The pictures fill the strip, so the mouse closes the sheet by its close button, by a click on
// its bar beside the button, or by one above the sheet; a click on a picture keeps it open.
TEST_F(MainShelfMenuTest, TheWallpaperSheetClosesWithTheMouse) {
  ASSERT_TRUE(open());
  // Opens the sheet afresh for each of the three ways to close it, and returns false if any step
  // on the way fails.
  const auto openSheet = [&] {
    app::ShelfMenu* menu = rightClick(shelves().value(0));
    return menu && choose(menu, 4) && repotest::waitFor([&] { return shown(app::WallpaperBottomSheet::sheetName) != nullptr; });
  };
  const auto gone = [&] { return repotest::waitFor([&] { return shown(app::WallpaperBottomSheet::sheetName) == nullptr; }); };
  // Kept to show at the end that none of the closing clicks fell through to a picture.
  const std::int64_t before = page->bloc().state().wallpaper;

  ASSERT_TRUE(openSheet());
  QWidget* close = shown(app::WallpaperBottomSheet::closeName);
  ASSERT_TRUE(close);
  QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
  EXPECT_TRUE(gone()) << "the close button";

  ASSERT_TRUE(openSheet());
  QWidget* sheet = shown(app::WallpaperBottomSheet::sheetName);
  QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(sheet->width() / 2, 10));
  EXPECT_TRUE(gone()) << "the bar above the pictures";

  ASSERT_TRUE(openSheet());
  sheet = shown(app::WallpaperBottomSheet::sheetName);
  app::ModalRoute* route = app::ModalRoute::top();
  ASSERT_TRUE(route);
  // Halfway between the window's top and the sheet: with the sheet starting at 400, the click goes
  // to 200. It is sent to the modal layer, which covers that area.
  const QPoint above(route->width() / 2, sheet->geometry().top() / 2);
  ASSERT_FALSE(sheet->geometry().contains(above));
  QTest::mouseClick(route, Qt::LeftButton, {}, above);
  EXPECT_TRUE(gone()) << "a click above the sheet";
  EXPECT_EQ(page->bloc().state().wallpaper, before) << "no click chose a wallpaper";
}

TEST(WallpaperBottomSheet, NoWallpapersMakeAnEmptyStripAndTheCountNeverPassesTheList) {
  QWidget window;
  window.resize(900, 700);
  window.show();
  // This test runs without the fixture, so it has to switch the animation off itself.
  app::ModalRoute::animate = false;
  localdb::Wallpapers one;
  one.id = 7;
  one.name = "img_wall_01";
  // The strip shows the smaller of the count and the list's length: 0 with an empty list gives
  // none, and 5 with a single wallpaper gives one item.
  for (const auto& [count, list, items] :
       {std::tuple{std::int64_t{0}, std::vector<localdb::Wallpapers>{}, 0},
        std::tuple{std::int64_t{5}, std::vector<localdb::Wallpapers>{one}, 1}}) {
    app::WallpaperBottomSheet sheet({}, {});
    QPointer<app::ModalRoute> route = sheet.show(&window, count, list);
    ASSERT_TRUE(route);
    EXPECT_EQ(route->content()->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^wallpaperItem_"))).size(),
              items);
    // Popped and given time to be deleted before the next round puts another sheet on the same
    // window.
    route->pop();
    QTest::qWait(20);
  }
}

TEST_F(MainShelfMenuTest, TheOrderDialogSavesTheNewOrderAndTheWallFollows) {
  // Four shelves, none numbered yet, and one announcement tile before them.
  for (const char* id : {"5e00000000000000000000f1", "5e00000000000000000000f2"})
    localdb::ShelvesDbApi(app->folvanDatabase())
        .saveShelves(Json{{"_id", id}, {"name", std::string("کمد ") + id[23]}, {"type", 3}, {"color", 2}});
  // The page is opened by hand here because open() would queue an empty announcement list. The
  // tile makes the wall's slots and the list of shelves differ by one, so mixing up the two
  // indices would be noticed.
  answerOnce("GET", "announcement/latest",
             Json::array({{{"_id", "a1"}, {"url", "https://example.org"}, {"image", ""}, {"type", 0}}}));
  router->pushNamed(QStringLiteral("mainpage"));
  page = qobject_cast<app::Main*>(router->currentPage());
  ASSERT_TRUE(page);
  ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().status == app::MainStatus::loadingData; }, 15000));
  QTest::qWait(100);
  const QStringList before = shelfTitles();
  // Two shelves come from the test bed and two were saved above.
  ASSERT_EQ(before.size(), 4);
  // Reads titles and positions through the repository at each call, so a change shows only when it
  // was really stored.
  const auto positions = [&] {
    std::vector<std::pair<std::string, std::int64_t>> out;
    for (const ShelvesModel& m : app->shelvesRepository().getShelves())
      out.emplace_back(m.shelf.title.value_or(""), m.shelf.position);
    return out;
  };
  const auto stored = positions();

  // Dragged and closed without saving: nothing is stored.
  app::ShelfMenu* menu = rightClick(shelves().value(0));
  ASSERT_TRUE(menu && choose(menu, 5));
  ASSERT_TRUE(repotest::waitFor([&] { return shown(app::ShelvesOrderDialog::listName) != nullptr; }));
  auto* list = shown<app::ShelvesOrderList>(app::ShelvesOrderDialog::listName);
  EXPECT_EQ(list->height(), 4 * app::ShelvesOrderDialog::kRowHeight);
  // Moves the row through the list's own method; closing the dialog by the modal's pop must then
  // throw the new order away.
  list->move(2, 0);
  app::ModalRoute::top()->pop();
  QTest::qWait(50);
  EXPECT_EQ(positions(), stored);

  // The third dragged to the top and saved: every shelf is numbered in the new order.
  menu = rightClick(shelves().value(0));
  ASSERT_TRUE(menu && choose(menu, 5));
  ASSERT_TRUE(repotest::waitFor([&] { return shown(app::ShelvesOrderDialog::listName) != nullptr; }));
  list = shown<app::ShelvesOrderList>(app::ShelvesOrderDialog::listName);
  // Taken before the press, from the third row; the drag ends 10 pixels below the list's top,
  // which is inside the first row.
  const QPoint from = list->rowRect(2).center();
  QTest::mousePress(list, Qt::LeftButton, {}, from);
  // Built by hand so that it carries the left button as held, which is what makes a move a drag.
  QMouseEvent move(QEvent::MouseMove, QPointF(from.x(), 10), list->mapToGlobal(QPointF(from.x(), 10)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(list, &move);
  QTest::mouseRelease(list, Qt::LeftButton, {}, QPoint(from.x(), 10));
  QTest::mouseClick(shown(app::ShelvesOrderDialog::saveName), Qt::LeftButton);
  // Shelves A, B, C, D become C, A, B, D: the third goes first and the ones it passes each move
  // down by one.
  const QStringList expected{before[2], before[0], before[1], before[3]};
  ASSERT_TRUE(repotest::waitFor([&] { return shelfTitles() == expected; })) << shelfTitles().join(',').toStdString();
  QStringList storedOrder;
  for (const ShelvesModel& m : app->shelvesRepository().getShelves())
    storedOrder << QString::fromStdString(m.shelf.title.value_or(""));
  EXPECT_EQ(storedOrder, expected);
  // Saving numbers each shelf from 0 without gaps, including the fourth, whose place did not
  // change.
  std::vector<std::int64_t> numbers;
  for (const auto& [title, position] : positions()) numbers.push_back(position);
  EXPECT_EQ(numbers, (std::vector<std::int64_t>{0, 1, 2, 3}));
  EXPECT_FALSE(shown(app::ShelvesOrderDialog::listName));
}

TEST_F(MainShelfMenuTest, AManyShelvedOrderListIsCappedAtThreeQuartersOfTheWindowAndScrolls) {
  // The dialog takes its list from the caller, so the twenty shelves need not be stored.
  std::vector<ShelvesModel> many;
  for (int i = 0; i < 20; ++i) {
    ShelvesModel m;
    m.shelf.id = i + 1;
    m.shelf.title = "کمد " + std::to_string(i + 1);
    many.push_back(m);
  }
  app::ShelvesOrderDialog dialog(many, {});
  ASSERT_TRUE(dialog.show(window.get(), *app));
  auto* scroll = shown<QScrollArea>(QStringLiteral("shelvesOrderScroll"));
  ASSERT_TRUE(scroll);
  // Three quarters of a window 800 high is 600, while the content keeps its full height of 20 rows
  // of 50, which is 1000; the other 400 can be reached only by scrolling.
  EXPECT_EQ(scroll->height(), 600);
  EXPECT_EQ(scroll->widget()->height(), 1000);
}

TEST_F(MainShelfMenuTest, TheOldFileTabShowsWithTheSwitchOnAndOpensTheOldFiles) {
  ASSERT_TRUE(open());
  app::MainState state = page->bloc().state();
  localdb::Settings current = settings.value_or(localdb::Settings{});
  // The tab needs both a count and the switch. The case with 250 stands last because the checks
  // after the loop use the tab it leaves behind.
  for (const auto& [count, on, visible] : {std::tuple{42, true, true}, std::tuple{0, true, false},
                                           std::tuple{42, false, false}, std::tuple{250, true, true}}) {
    // The switch comes from the shared settings and the count from the state, so the settings have
    // to be in place before render() is called.
    current.oldFiles = on;
    app::Statics::currentSettings = current;
    state.oldFileCount = count;
    page->body()->render(state);
    EXPECT_EQ(page->body()->oldFiles() != nullptr, visible) << count << on;
  }
  app::OldFileIndicator* tab = page->body()->oldFiles();
  ASSERT_TRUE(tab);
  EXPECT_EQ(tab->accessibleName(), QStringLiteral("99+"));
  // The widget stays at the left edge and the tab slides inside it, so the geometry is the same at
  // each step.
  EXPECT_EQ(tab->geometry(), QRect(0, 70, 120, 40));
  ASSERT_TRUE(repotest::waitFor([&] { return tab->tabLeft() == -70; }, 10000));
  // At rest the tab shows its right 50 pixels, from 0 to 50, so a click at 20 hits it.
  QTest::mouseClick(tab, Qt::LeftButton, {}, QPoint(20, 20));
  ASSERT_EQ(opened().size(), 1);
  const auto [path, query] = app::splitLocation(opened()[0]);
  EXPECT_TRUE(path.endsWith(QStringLiteral("/file_list")));
  // The old-file query of this user; its date bound is the moment it was built, a month back.
  Json sent = Json::parse(query.value(QStringLiteral("query")).toStdString());
  // Built a little later than the query that was sent, so the two date bounds differ by the time
  // in between.
  Json expected = Json::parse(app::FileListOpenModel::forOldFiles(state.user).toJsonText().toStdString());
  ASSERT_EQ(sent["filters"].size(), 3u);
  EXPECT_EQ(sent["filters"][2]["key"], "date");
  const auto bound = [](const Json& j) { return std::stoll(j["filters"][2]["value"]["value_2"].get<std::string>()); };
  // The bounds may lie up to 60000 apart, which absorbs that delay; an exact comparison would fail
  // from run to run.
  EXPECT_NEAR(static_cast<double>(bound(sent)), static_cast<double>(bound(expected)), 60000.0);
  // With the date filter taken out of both, the rest has to match exactly. It is the last of the
  // three, so the indices of the others stay as they are.
  sent["filters"].erase(2);
  expected["filters"].erase(2);
  EXPECT_EQ(sent, expected);
  EXPECT_EQ(sent["filters"][1]["value"]["value_1"], "0");  // the manager's own files
  EXPECT_EQ(sent["page_title"], "فایل های قدیمی");
}

TEST_F(MainShelfMenuTest, Shots) {
  QDir().mkpath(shotsDir());
  // Each round sets the palette first and then opens a new page, so that its widgets are built in
  // the colours of the mode.
  for (const bool night : {false, true}) {
    app::FColors::nightMode = night;
    app::FColors::setColors();
    const QString mode = QLatin1String(night ? "night" : "day");
    const auto save = [&](const char* what) {
      EXPECT_TRUE(window->grab().toImage().save(shotsDir() + QStringLiteral("/shelf_menu_%1_%2.png").arg(what, mode)));
    };
    ASSERT_TRUE(open());
    app::MainState state = page->bloc().state();
    state.oldFileCount = 42;
    // Rendered with a count of its own, so that the tab appears in the picture without old files
    // in the database.
    page->body()->render(state);
    app::ShelfMenu* menu = rightClick(shelves().value(0));
    ASSERT_TRUE(menu);
    // Waits for the tab's resting place; a picture taken earlier would catch it at a different
    // point of its slide each time.
    ASSERT_TRUE(repotest::waitFor([&] { return page->body()->oldFiles() && page->body()->oldFiles()->tabLeft() == -70; }, 10000));
    QTest::qWait(100);
    save("manager");
    ASSERT_TRUE(choose(menu, 4));
    ASSERT_TRUE(repotest::waitFor([&] { return shown(app::WallpaperBottomSheet::sheetName) != nullptr; }));
    QTest::qWait(600);
    save("wallpaper");
    app::ModalRoute::top()->pop();
    QTest::qWait(50);
    menu = rightClick(shelves().value(0));
    ASSERT_TRUE(menu && choose(menu, 5));
    ASSERT_TRUE(repotest::waitFor([&] { return shown(app::ShelvesOrderDialog::listName) != nullptr; }));
    QTest::qWait(100);
    save("order");
    app::ModalRoute::top()->pop();
    QTest::qWait(50);
    menu = rightClick(shelves().value(0));
    ASSERT_TRUE(menu && choose(menu, 3));
    ASSERT_TRUE(repotest::waitFor([&] { return shown(app::ConfirmBottomSheet::confirmName) != nullptr; }));
    QTest::qWait(300);
    save("delete");
    app::ModalRoute::top()->pop();
    // After the pause the loop pops back to home, so the second round's open() starts with a fresh
    // main page.
    QTest::qWait(50);
    while (router->depth() > 1) router->pop();
    QTest::qWait(50);
  }
}

// Runs the same set-up under another role, so any difference in the menu comes from the user's
// rights alone.
class AgentShelfMenuTest : public MainShelfMenuTest {
 protected:
  QString role() const override { return QStringLiteral("agent-no-rights"); }
};

TEST_F(AgentShelfMenuTest, AnAgentGetsTheWallpaperAndReorderRowsOnly) {
  for (const bool night : {false, true}) {
    app::FColors::nightMode = night;
    app::FColors::setColors();
    ASSERT_TRUE(open());
    ASSERT_FALSE(shelves().isEmpty());
    app::ShelfMenu* menu = rightClick(shelves().value(0));
    ASSERT_TRUE(menu);
    QStringList rows;
    // Reads the rows from the widgets on the screen, where the first test of the file asks only
    // the function that lists them.
    for (QWidget* row : menu->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^shelfMenuItem_"))))
      rows << row->accessibleName();
    EXPECT_EQ(rows, (QStringList{QStringLiteral("کاغذ دیواری"), QStringLiteral("جابجایی")}));
    QDir().mkpath(shotsDir());
    EXPECT_TRUE(window->grab().toImage().save(
        shotsDir() + QStringLiteral("/shelf_menu_agent_%1.png").arg(night ? "night" : "day")));
    while (router->depth() > 1) router->pop();
    QTest::qWait(50);
  }
}

}  // namespace

// What a binder picker's ticks change: a table of the two flags, and the two forms a binder to
// put on takes.
TEST_F(MainShelfMenuTest, ShelfChangesOnlyFlippedTicksAndANeverStoredDefaultGoesByItsTypes) {
  // onShelf is where the binder stands now and checked is what the user wants; only a difference
  // between the two makes a change. The last two numbers are the expected entries to put on and to
  // take off.
  struct Case {
    const char* what;
    bool onShelf, checked;
    std::optional<std::string> serverId;
    int added, removed;
  };
  const std::vector<Case> cases{
      {"on and kept", true, true, "s1", 0, 0},
      {"off and left", false, false, "s2", 0, 0},
      {"unticked", true, false, "s3", 0, 1},
      {"ticked, stored", false, true, "s4", 1, 0},
      {"ticked, never stored", false, true, std::nullopt, 1, 0},
  };
  for (const Case& c : cases) {
    localdb::Folvan f;
    f.onShelf = c.onShelf;
    f.checked = c.checked;
    f.serverId = c.serverId;
    f.tradeType = 2;
    f.propertyType = 5;
    f.color = 7;
    // The table gives one binder at a time, so each list can hold at most one entry.
    const app::ShelfChanges changes = app::ShelfChanges::of({repository::FolvanModel(f, app->folvanDatabase())});
    EXPECT_EQ(int(changes.added.size()), c.added) << c.what;
    EXPECT_EQ(int(changes.removed.size()), c.removed) << c.what;
    // A removal names the binder by its server id, which is why the one case that removes has an
    // id.
    if (c.removed) {
      EXPECT_EQ(changes.removed[0], *c.serverId) << c.what;
    }
    if (c.added) {
      const Json sent = changes.added[0].toJson();
      // A stored binder goes by its id, as in {"folvan_id": "s4"}. One without a server id is
      // described by its two types and its colour instead.
      if (c.serverId)
        EXPECT_EQ(sent, (Json{{"folvan_id", *c.serverId}})) << c.what;
      else
        EXPECT_EQ(sent, (Json{{"folvan", {{"trade_ref", 2}, {"property_ref", 5}, {"color", 7}}}})) << c.what;
    }
  }
}

// The same screen with largeFileItems switched on, which makes the shelves show their binders as
// flat tiles with overlays of their own.
class FlatShelvesTest : public MainShelfMenuTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MainShelfMenuTest::SetUp());
    // Set after the base set-up, which has already kept the original settings, and before open(),
    // so that the page is built in this form. The base TearDown puts the original back.
    localdb::Settings flat = app::Statics::currentSettings.value_or(localdb::Settings{});
    flat.largeFileItems = true;
    app::Statics::currentSettings = flat;
    app::FolvanOverlay::animate = false;
    app::AddFolvanOverlay::animate = false;
  }
  void TearDown() override {
    // The overlay is closed first, while the page beneath it still exists.
    app::FolvanOverlay::closeCurrent();
    app::FolvanOverlay::animate = true;
    app::AddFolvanOverlay::animate = true;
    MainShelfMenuTest::TearDown();
  }

  // The shelf with the most stored binders, and its tiles.
  QWidget* fullest() const {
    // Compares the visible tiles, the phone book and add tiles included; on a tie the first shelf
    // wins, and with no shelves the result is null.
    QWidget* best = nullptr;
    for (QWidget* slot : shelves())
      if (!best || tiles(slot).size() > tiles(best).size()) best = slot;
    return best;
  }
  static QList<app::FolvanItemFlat*> tiles(QWidget* slot) {
    QList<app::FolvanItemFlat*> out;
    if (slot)
      for (auto* t : slot->findChildren<app::FolvanItemFlat*>())
        if (t->isVisible()) out << t;
    // findChildren() does not return widgets by their place, so they are sorted as they are read:
    // top row first, then right to left. Tiles at x 200 and 100 in one row come out as 200, 100.
    std::sort(out.begin(), out.end(), [](auto* a, auto* b) {
      return a->y() != b->y() ? a->y() < b->y() : a->x() > b->x();
    });
    return out;
  }
  // The add tile and the phone book are recognised by their reserved colour values. For an
  // ordinary colour this gives the first tile that has it, or null.
  static app::FolvanItemFlat* tileOf(QWidget* slot, std::int64_t color) {
    for (auto* t : tiles(slot))
      if (t->model().folvan.color == color) return t;
    return nullptr;
  }
  // Only a press, with no release: the tile's overlay opens on the press, and the callers look for
  // it straight afterwards.
  static void rightPress(QWidget* w) { QTest::mousePress(w, Qt::RightButton, {}, w->rect().center()); }
  // Chooses the menu row of `id` on the overlay shown for `tile`.
  static bool chooseRow(app::FolvanItemFlat* tile, int id) {
    app::FolvanOverlay* overlay = app::FolvanOverlay::current();
    if (!overlay) return false;
    for (int i = 0; i < tile->menu().size(); ++i)
      if (tile->menu()[i].id == id) {
        QTest::mouseClick(overlay, Qt::LeftButton, {}, overlay->rowRect(i).center().toPoint());
        return true;
      }
    return false;
  }
  static QScrollArea* gridOf(QWidget* slot) { return slot->findChild<QScrollArea*>(QStringLiteral("mainFlatShelfGrid")); }
};

TEST_F(FlatShelvesTest, TheShelvesShowDrawnBindersAndAColourChangeIsSentStoredAndRedrawn) {
  ASSERT_TRUE(open());
  // The wall rebuilds its slots on a reload: the shelf is found again by its title.
  const QString shelfTitle = fullest()->accessibleName();
  const auto current = [&] { return shelf(shelfTitle); };
  QWidget* slot = current();
  ASSERT_TRUE(slot);
  // Three is the least that leaves a stored binder beside the phone book and the add tile.
  ASSERT_TRUE(repotest::waitFor([&] { return tiles(current()).size() >= 3; }));
  // The stored binders first, right to left, then the phone book and the add tile.
  const QList<app::FolvanItemFlat*> shown = tiles(current());
  EXPECT_EQ(shown.last()->model().folvan.color, app::FolvanBloc::kAddColor);
  EXPECT_GT(shown[0]->x(), shown[1]->x());
  EXPECT_EQ(shown[0]->cursor().shape(), Qt::PointingHandCursor);

  app::FolvanItemFlat* tile = shown[0];
  // The ids are copied because the redraw after the colour change may replace the tile.
  const std::int64_t id = tile->model().folvan.id;
  const std::string serverId = tile->model().folvan.serverId.value_or("");
  rightPress(tile);
  ASSERT_TRUE(app::FolvanOverlay::current());
  // The shelf's own menu stays shut.
  EXPECT_FALSE(menuOf(slot)->isOpen());
  ASSERT_TRUE(chooseRow(tile, 1));
  // Fetched again: choosing the row has put the colour picker in the place of the menu overlay.
  app::FolvanOverlay* picker = app::FolvanOverlay::current();
  ASSERT_TRUE(picker && picker->isColorPicker());
  EXPECT_EQ(log->count("FolvanColorChooseEvent"), 1);
  EXPECT_EQ(picker->colorCodes(), app::FolvanItemFlat::colorCodes());
  ASSERT_EQ(picker->colorCodes().size(), 20u);
  EXPECT_EQ(picker->cardRect().height(), 200);
  // Three to a row, square, right to left.
  const QRectF c0 = picker->colorCell(0), c1 = picker->colorCell(1), c3 = picker->colorCell(3);
  EXPECT_DOUBLE_EQ(c0.width(), c0.height());
  EXPECT_GT(c0.left(), c1.left());
  EXPECT_DOUBLE_EQ(c3.left(), c0.left());
  EXPECT_GT(c3.top(), c0.top());
  clearRequests();
  // Cells count from 0, so the fifth is clicked, and it carries colour 5.
  QTest::mouseClick(picker, Qt::LeftButton, {}, picker->colorCell(4).center().toPoint());
  EXPECT_FALSE(app::FolvanOverlay::current());
  EXPECT_EQ(log->count("FolvanColorEvent"), 1);
  // The binder as the server holds it is read first, then the colour goes over it.
  ASSERT_TRUE(repotest::waitFor([&] { return requests(QStringLiteral("/v1/folvan/") + QString::fromStdString(serverId)).size() == 2; }));
  const auto sent = requests(QStringLiteral("/v1/folvan/") + QString::fromStdString(serverId));
  EXPECT_EQ(sent[0]["method"], "GET");
  EXPECT_EQ(sent[1]["method"], "PUT");
  EXPECT_EQ(sent[1]["body"]["color"], 5);
  // The tile is looked up by the binder's id in the current slot, since the wall may have been
  // rebuilt in the meantime.
  ASSERT_TRUE(repotest::waitFor([&] {
    for (auto* t : tiles(current()))
      if (t->model().folvan.id == id) return t->model().folvan.color == 5;
    return false;
  }));
  EXPECT_EQ(app->folvanDatabase().getDao<localdb::FolvanDao>().findByServerId(serverId)->color, 5);

  // A picker closed by a tap beside the card sends no colour.
  tile = tiles(current())[0];
  rightPress(tile);
  ASSERT_TRUE(chooseRow(tile, 1));
  picker = app::FolvanOverlay::current();
  ASSERT_TRUE(picker);
  QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(3, picker->height() - 3));
  ASSERT_TRUE(repotest::waitFor([] { return !app::FolvanOverlay::current(); }));
  // Still the one event from the first picker.
  EXPECT_EQ(log->count("FolvanColorEvent"), 1);
}

TEST_F(FlatShelvesTest, ReorderDragsABinderOntoAnotherPlaceAndConfirmEndsTheMode) {
  ASSERT_TRUE(open());
  // The wall rebuilds its slots on a reload: the shelf is found again by its title.
  const QString shelfTitle = fullest()->accessibleName();
  const auto current = [&] { return shelf(shelfTitle); };
  QWidget* slot = current();
  ASSERT_TRUE(repotest::waitFor([&] { return tiles(current()).size() >= 4; }));
  // Both ids are noted before the drag, because afterwards the places no longer tell which binder
  // is which.
  const std::int64_t firstId = tiles(current())[0]->model().folvan.id;
  const std::int64_t secondId = tiles(current())[1]->model().folvan.id;
  rightPress(tiles(current())[0]);
  ASSERT_TRUE(chooseRow(tiles(current())[0], 5));
  QScrollArea* grid = gridOf(current());
  QWidget* content = grid->widget();
  // The open hand shows that the reorder mode has begun; a press sent before that would not start
  // a drag.
  ASSERT_TRUE(repotest::waitFor([&] { return content->cursor().shape() == Qt::OpenHandCursor; }));
  auto* confirm = current()->findChild<QWidget*>(QStringLiteral("mainFlatShelfConfirm"));
  ASSERT_TRUE(confirm && confirm->isVisible());
  EXPECT_EQ(confirm->height(), 45);

  // The phone book does not move.
  const QPoint phone = tileOf(current(), app::FolvanBloc::kPhoneBookColor)->geometry().center();
  QTest::mousePress(content, Qt::LeftButton, {}, phone);
  QTest::qWait(300);
  QTest::mouseRelease(content, Qt::LeftButton, {}, tiles(current())[0]->geometry().center());
  EXPECT_EQ(log->count("FolvanChangeOrderEvent"), 0);

  // Both points are measured before the press, while the tiles still stand in their places.
  const QPoint from = tiles(current())[0]->geometry().center();
  const QPoint to = tiles(current())[1]->geometry().center();
  QTest::mousePress(content, Qt::LeftButton, {}, from);
  EXPECT_EQ(content->cursor().shape(), Qt::ClosedHandCursor);
  // The button is held for a moment before the move, as in the attempt with the phone book.
  QTest::qWait(300);
  QMouseEvent move(QEvent::MouseMove, QPointF(to), content->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(content, &move);
  QTest::mouseRelease(content, Qt::LeftButton, {}, to);
  EXPECT_EQ(log->count("FolvanChangeOrderEvent"), 1);
  // Dropping the first binder on the second swaps the two: A, B becomes B, A.
  ASSERT_TRUE(repotest::waitFor([&] { return tiles(current())[0]->model().folvan.id == secondId; }));
  EXPECT_EQ(tiles(current())[1]->model().folvan.id, firstId);

  QTest::mouseClick(confirm, Qt::LeftButton, {}, confirm->rect().center());
  ASSERT_TRUE(repotest::waitFor([&] { return !confirm->isVisible(); }));
  EXPECT_EQ(tiles(current())[0]->cursor().shape(), Qt::PointingHandCursor);
  // The stored order followed: the shelf opened afresh shows it.
  const std::int64_t shelvesId = [&] {
    for (const auto& s : app->shelvesRepository().getShelves())
      if (QString::fromStdString(s.shelf.title.value_or("")) == shelfTitle) return s.shelf.id;
    return std::int64_t{0};
  }();
  // Read through the repository, so this checks the stored order and not just the tiles on the
  // screen.
  const auto stored = app->folvanRepository().getShelvesFolvans(shelvesId);
  ASSERT_GE(stored.size(), 2u);
  EXPECT_EQ(stored[0].folvan.id, secondId);
}

TEST_F(FlatShelvesTest, TheAddTileOpensTheOverlayOverTheShelfAndItsSubmitSendsHiddenTicksToo) {
  ASSERT_TRUE(open());
  // The wall rebuilds its slots on a reload: the shelf is found again by its title.
  const QString shelfTitle = fullest()->accessibleName();
  const auto current = [&] { return shelf(shelfTitle); };
  QWidget* slot = current();
  ASSERT_TRUE(repotest::waitFor([&] { return tileOf(current(), app::FolvanBloc::kAddColor) != nullptr; }));
  // Counts all visible tiles, the add tile and the phone book too; only the difference of one at
  // the end matters.
  const int before = int(tiles(current()).size());
  // Ends up as the tail of the request path, the shelf's server id followed by /folvan, by which
  // the requests are picked out below.
  QString shelfServer;
  for (const auto& s : app->shelvesRepository().getShelves())
    if (QString::fromStdString(s.shelf.title.value_or("")) == shelfTitle)
      shelfServer = QString::fromStdString(s.shelf.serverId.value_or("")) + QStringLiteral("/folvan");
  // A click on the add tile brings up its small menu, and row 1 there opens the overlay with the
  // binder list. Returns null when any of these steps fails.
  auto openOverlay = [&]() -> app::AddFolvanOverlay* {
    app::FolvanItemFlat* add = tileOf(current(), app::FolvanBloc::kAddColor);
    QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
    if (!repotest::waitFor([] { return app::FolvanOverlay::current() != nullptr; })) return nullptr;
    if (!chooseRow(add, 1)) return nullptr;
    app::AddFolvanOverlay* overlay = nullptr;
    // The condition also stores the widget it finds, so after a timeout the pointer is still null
    // and the caller's assertion catches it.
    repotest::waitFor([&] { return (overlay = shown<app::AddFolvanOverlay>(QStringLiteral("addFolvanOverlay"))) != nullptr; });
    return overlay;
  };

  // A tap beside the card: closed, nothing sent, not the selection page.
  app::AddFolvanOverlay* overlay = openOverlay();
  ASSERT_TRUE(overlay);
  EXPECT_TRUE(opened().isEmpty());
  QWidget* body = current()->findChild<QWidget*>(QStringLiteral("mainFlatShelfBody"));
  // The shelf body's box in window coordinates. The overlay's card covers it except for the lowest
  // 100 pixels: a body 400 high gives a card of 300.
  const QRect bodyBox(body->mapTo(body->window(), QPoint(0, 0)), body->size());
  EXPECT_EQ(overlay->cardRect(), QRect(bodyBox.topLeft(), QSize(bodyBox.width(), bodyBox.height() - 100)));
  clearRequests();
  // Near the overlay's corner, outside the card.
  QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(3, 3));
  ASSERT_TRUE(repotest::waitFor([&] { return !shown<app::AddFolvanOverlay>(QStringLiteral("addFolvanOverlay")); }));
  EXPECT_TRUE(requests(QStringLiteral("/v1/folvan/shelf/") + shelfServer).empty());

  // A binder not on the shelf ticked, then hidden by a search: still sent.
  overlay = openOverlay();
  ASSERT_TRUE(overlay && !overlay->loading());
  // A row is a position among the binders shown, and shown() maps it to an index in all(). The
  // loop looks for the first row whose binder is not on the shelf yet.
  int row = -1;
  for (int i = 0; i < int(overlay->shown().size()); ++i)
    if (!overlay->all()[overlay->shown()[std::size_t(i)]].folvan.onShelf) {
      row = i;
      break;
    }
  ASSERT_GE(row, 0);
  // The index in all() is kept because the row loses its meaning as soon as a search changes what
  // is shown.
  const std::size_t ticked = overlay->shown()[std::size_t(row)];
  // Three toggles leave the tick on and show that it can be taken back in between: on, off, on.
  overlay->toggle(row);
  overlay->toggle(row);
  overlay->toggle(row);
  EXPECT_TRUE(overlay->all()[ticked].folvan.checked);
  const QString title = QString::fromStdString(overlay->all()[ticked].getChronologicalTitle());
  overlay->setSearch(QStringLiteral("چیزی که نیست"));
  EXPECT_TRUE(overlay->shown().empty());
  overlay->setSearch(title.left(3));
  for (std::size_t i : overlay->shown())
    EXPECT_TRUE(QString::fromStdString(overlay->all()[i].getChronologicalTitle()).contains(title.left(3)));
  // Hides the ticked binder again before submitting; a submit that went through the shown rows
  // only would send nothing for it.
  overlay->setSearch(QStringLiteral("چیزی که نیست"));
  auto* submit = overlay->findChild<QWidget*>(QStringLiteral("addFolvanSubmit"));
  QTest::mouseClick(submit, Qt::LeftButton, {}, submit->rect().center());
  ASSERT_TRUE(repotest::waitFor([&] { return !shown<app::AddFolvanOverlay>(QStringLiteral("addFolvanOverlay")); }));
  const auto sent = requests(QStringLiteral("/v1/folvan/shelf/") + shelfServer);
  // One request carries the whole change, and the shelf then shows one tile more.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["method"], "PUT");
  ASSERT_TRUE(repotest::waitFor([&] { return int(tiles(current()).size()) == before + 1; }));
}

TEST_F(FlatShelvesTest, Shots) {
  QDir().mkpath(shotsDir());
  for (const bool night : {false, true}) {
    app::FColors::nightMode = night;
    app::FColors::setColors();
    const QString mode = QLatin1String(night ? "night" : "day");
    const auto save = [&](const char* what) {
      EXPECT_TRUE(window->grab().toImage().save(shotsDir() + QStringLiteral("/flat_shelves_%1_%2.png").arg(what, mode)));
    };
    ASSERT_TRUE(open());
    // Chosen once a round; later steps reuse this slot, so they must not set off a reload of the
    // wall.
    QWidget* slot = fullest();
    ASSERT_TRUE(repotest::waitFor([&] { return tiles(slot).size() >= 3; }));
    QTest::qWait(100);
    save("main");
    app::FolvanItemFlat* tile = tiles(slot)[0];
    rightPress(tile);
    ASSERT_TRUE(app::FolvanOverlay::current());
    save("menu");
    ASSERT_TRUE(chooseRow(tile, 1));
    ASSERT_TRUE(app::FolvanOverlay::current());
    save("colours");
    // The picker is closed without a choice, so no colour is sent and the tiles stay as they are.
    app::FolvanOverlay::closeCurrent();
    app::FolvanItemFlat* add = tileOf(slot, app::FolvanBloc::kAddColor);
    rightPress(add);
    ASSERT_TRUE(chooseRow(add, 1));
    ASSERT_TRUE(repotest::waitFor([&] { return shown<app::AddFolvanOverlay>(QStringLiteral("addFolvanOverlay")) != nullptr; }));
    QTest::qWait(100);
    save("add");
    auto* overlay = shown<app::AddFolvanOverlay>(QStringLiteral("addFolvanOverlay"));
    // Closes the overlay by a tap beside its card, so the shelf is unchanged for the reorder
    // picture.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::qWait(100);
    tile = tiles(slot)[0];
    rightPress(tile);
    ASSERT_TRUE(chooseRow(tile, 5));
    // The confirm bar becomes visible with the reorder mode, so the picture waits for it. Confirm
    // is not pressed; popping the page ends the round.
    ASSERT_TRUE(repotest::waitFor([&] { return slot->findChild<QWidget*>(QStringLiteral("mainFlatShelfConfirm"))->isVisible(); }));
    save("reorder");
    while (router->depth() > 1) router->pop();
    QTest::qWait(50);
  }
}
