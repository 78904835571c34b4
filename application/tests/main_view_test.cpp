// The main screen's view: the count badges, the drawer's menu by role, the wall's layout, the
// shelves and announcement tiles of a signed-in world, the day/night switch, and the pictures
// of the screen in day and night mode (<build>/application/widget-shots/main_*.png).

#include <QAbstractButton>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <functional>

#include "app/app/routes.h"
#include "app/channel/bloc/channel_bloc.h"
#include "app/channel/view/channel_page.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/widget/badged_view.h"
#include "app/common/widget/f_scaffold.h"
#include "app/common/widget/fab_menu.h"
#include "app/common/widget/focus_ring.h"
#include "app/common/widget/lottie_view.h"
#include "app/file/create/file_open_model.h"
#include "app/file/list/model/file_list_open_model.h"
#include "app/folvan/folvan_select_item.h"
#include "app/main/main_view.h"
#include "app/main/shelf_wall.h"
#include "local_database/config.h"
#include "local_database/dao/user_dao.h"
#include "local_database/entities/city.h"
#include "local_database/entities/folvan.h"
#include "local_database/entities/settings.h"
#include "local_database/entities/user.h"
#include "local_database/enums/agent_access.h"
#include "local_database/enums/agent_type.h"
#include "local_database/enums/user_type.h"
#include "local_database/folvan_database.h"
#include "local_database/models/user_model.h"
#include "contrast_check.h"
#include "main_shelves_test_bed.h"
#include "repository/account_repository.h"
#include "repository/chat_repository.h"
#include "repository/common_repository.h"
#include "repository/folvan_model.h"
#include "repository/shelves_repository.h"
#include "testsupport/paths.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>
#include "widget_shots.h"

namespace {

using Json = nlohmann::ordered_json;

using testshots::shotsDir;

QString standInAssets() {
  return QString::fromStdString(testsupport::standInAssetsDir());
}

TEST(BadgedView, TheBadgeShowsTheWholeCountTenPixelsADigit) {
  struct Case {
    std::optional<qint64> count;
    QString text;
    int width;  // 0: no badge
  };
  const Case cases[] = {
      {45, "45", 20}, {1234, "1234", 40}, {7, "7", 18}, {123, "123", 30}, {0, "", 0}, {-3, "", 0}, {std::nullopt, "", 0},
  };
  for (const Case& c : cases) {
    app::BadgedView view({}, c.count, new QWidget);
    view.resize(80, 55);
    view.show();
    EXPECT_EQ(app::BadgedView::badgeText(c.count), c.text);
    EXPECT_EQ(view.badgeRect().width(), c.width) << c.text.toStdString();
    if (c.width) {
      EXPECT_EQ(view.badgeRect().height(), 18);
      // Above and to the left of the centre.
      EXPECT_LT(view.badgeRect().center().x(), 40);
      EXPECT_LT(view.badgeRect().center().y(), 27);
    }
  }
  // A new count replaces the badge; a count that drops to 0 removes it.
  app::BadgedView view({}, 3, new QWidget);
  view.resize(80, 55);
  view.show();
  view.setCount(12);
  EXPECT_EQ(view.badgeRect().width(), 20);
  view.setCount(0);
  EXPECT_TRUE(view.badgeRect().isEmpty());
}

TEST(BadgedView, ATapAnywhereOnItCallsBack) {
  int taps = 0;
  app::BadgedView view([&] { ++taps; }, 5, new QWidget);
  view.resize(80, 55);
  view.show();
  QTest::mouseClick(&view, Qt::LeftButton, {}, view.badgeRect().center());
  QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(70, 50));
  EXPECT_EQ(taps, 2);
}

class MainDrawerItemsTest : public ::testing::Test {
 protected:
  localdb::User owner() {
    localdb::User u;
    u.serverId = "owner";
    u.userType = localdb::UserType::user;
    u.fullName = "مدیر";
    u.id = database.getDao<localdb::UserDao>().save(u);
    return u;
  }
  localdb::User agent(localdb::AgentType type, bool locked) {
    localdb::User u;
    u.serverId = "agent";
    u.userType = localdb::UserType::agent;
    u.agentType = type;
    u.parent.setTargetId(owner().id);
    if (locked) u.access = localdb::code(localdb::AgentAccess::lockDevice);
    return u;
  }
  std::vector<int> ids(const localdb::User& user) {
    std::vector<int> result;
    for (const auto& item : app::mainDrawerItems(localdb::UserModel(user, database.getDao<localdb::UserDao>())))
      result.push_back(item.id);
    return result;
  }

  testsupport::TempDir dir;
  localdb::FolvanDatabase database{dir.path()};
};

TEST_F(MainDrawerItemsTest, TheMenuFollowsTheUsersLevelAndDeviceLock) {
  database.init();
  const std::vector<int> managerLevel{0, 1, 2, 3, 15, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(ids(owner()), managerLevel);
  EXPECT_EQ(ids(agent(localdb::AgentType::viceManager, false)), managerLevel);
  // A vice-manager keeps sign-out on a locked device; anyone below loses it.
  EXPECT_EQ(ids(agent(localdb::AgentType::viceManager, true)), managerLevel);
  EXPECT_EQ(ids(agent(localdb::AgentType::secretary, false)), (std::vector<int>{1, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(ids(agent(localdb::AgentType::agent, true)), (std::vector<int>{1, 4, 5, 6, 7, 8}));

  EXPECT_EQ(app::mainDrawerSubtitle(owner()), QStringLiteral("حساب شخصی"));
  EXPECT_EQ(app::mainDrawerSubtitle(agent(localdb::AgentType::secretary, false)),
            QString::fromStdString(localdb::title(localdb::AgentType::secretary)));
  localdb::User bare;
  EXPECT_TRUE(app::mainDrawerSubtitle(bare).isEmpty());
}

TEST(ShelfWallGeometry, SlotsFollowTheHeightAndTheRowIsCentredOrScrolls) {
  app::ShelfWallGeometry g = app::ShelfWallGeometry::of(QSizeF(1000, 600), 5);
  EXPECT_DOUBLE_EQ(g.slotHeight, 545);
  EXPECT_NEAR(g.slotWidth, 211.46, 0.01);
  EXPECT_TRUE(g.tallCells);
  EXPECT_EQ(g.wallpaperRows, 2);
  // Five slots are wider than the body: they start at the left and the wall is as wide as they are.
  EXPECT_DOUBLE_EQ(g.rowStart, 0);
  EXPECT_NEAR(g.rowWidth, 5 * 211.46, 0.05);
  EXPECT_GE(g.wallpaperColumns * g.tileSide, g.rowWidth);

  g = app::ShelfWallGeometry::of(QSizeF(1000, 600), 2);
  EXPECT_DOUBLE_EQ(g.rowWidth, 1000);
  EXPECT_NEAR(g.rowStart, (1000 - 2 * 211.46) / 2, 0.01);

  g = app::ShelfWallGeometry::of(QSizeF(1000, 600), 0);
  EXPECT_DOUBLE_EQ(g.rowWidth, 1000);
  EXPECT_GT(g.wallpaperColumns, 0);
}

TEST(PictorialShelfLayout, FourColumnsAndFourRowsOfBindersFitTheInnerBox) {
  // The slots of windows 600 and 1000 high (the wall is the window less the taskbar), and of
  // a tall one; a shelf stands 5 pixels in from its slot's sides.
  for (const qreal wall : {555.0, 955.0, 1400.0}) {
    const app::ShelfWallGeometry g = app::ShelfWallGeometry::of(QSizeF(1600, wall), 4);
    for (const bool tall : {true, false}) {
      SCOPED_TRACE(testing::Message() << "wall " << wall << (tall ? " tall" : " short"));
      const QRectF box = QRectF(0, 0, g.slotWidth, g.slotHeight).adjusted(5, 0, -5, 0);
      const app::PictorialShelfLayout l = app::PictorialShelfLayout::of(box, tall);
      EXPECT_TRUE(box.contains(l.grid));
      for (int i = 0; i < 16; ++i) {
        const QRectF cell = l.binderCell(i);
        EXPECT_GE(cell.left(), l.grid.left() - 1e-6) << i;
        EXPECT_LE(cell.right(), l.grid.right() + 1e-6) << i;
        EXPECT_LE(cell.bottom(), l.grid.bottom() + 1e-6) << i;
      }
      // Right to left: the first binder stands at the right edge, the fourth at the left.
      EXPECT_NEAR(l.binderCell(0).right(), l.grid.right(), 1e-6);
      EXPECT_NEAR(l.binderCell(3).left(), l.grid.left(), 1e-6);
      EXPECT_NEAR(l.binderCell(4).top(), l.binderCell(0).bottom(), 1e-6);
      // The boards cover the whole box behind them, left to right.
      EXPECT_NEAR(l.boardCell(0).left(), l.grid.left(), 1e-6);
      EXPECT_GE(l.boardCell(19).bottom(), l.grid.bottom());
    }
  }
}

TEST(PassiveFolvan, ABinderOnTheLightBrokenPictureKeepsDarkTitlesAtNight) {
  // Colour 0 shows the broken picture, which has no night variant: its label stays light.
  testsupport::TempDir dir;
  localdb::FolvanDatabase database{dir.path()};
  database.init();
  const QString saved = app::UtilityLookups::assetsRoot();
  app::UtilityLookups::setAssetsRoot(standInAssets());
  app::FColors::nightMode = true;
  app::FColors::setColors();
  localdb::Folvan folvan;
  folvan.color = 0;
  folvan.name = "آپارتمان فروش";
  repository::FolvanModel model(folvan, database);
  QImage image(120, 300, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    app::paintPassiveFolvan(p, QRectF(image.rect()), model);
  }
  // The title's pixels inside the label, clear of its border: close to the day text colour
  // (light night text on the light label would give none).
  int dark = 0;
  const QColor text = app::FColors::light11;
  for (int y = 62; y < 176; ++y)
    for (int x = 22; x < 98; ++x) {
      const QRgb c = image.pixel(x, y);
      dark += std::abs(qRed(c) - text.red()) + std::abs(qGreen(c) - text.green()) + std::abs(qBlue(c) - text.blue()) < 40;
    }
  app::FColors::nightMode = false;
  app::FColors::setColors();
  app::UtilityLookups::setAssetsRoot(saved);
  EXPECT_GT(dark, 20);
}

// The binders on the main screen's shelves are small: their labels are still written in a text
// one can read, and every binder, the phone book too, has one; day and night.
TEST(PassiveFolvan, EveryBinderOnASmallShelfHasALabelInAReadableText) {
  testsupport::TempDir dir;
  localdb::FolvanDatabase database{dir.path()};
  database.init();
  const QString saved = app::UtilityLookups::assetsRoot();
  app::UtilityLookups::setAssetsRoot(standInAssets());
  // A binder cell of a shelf in a window 800 high (the wall less the taskbar).
  const app::ShelfWallGeometry g = app::ShelfWallGeometry::of(QSizeF(1280, 755 - 55), 4);
  const QRectF slot = QRectF(0, 0, g.slotWidth, g.slotHeight).adjusted(5, 0, -5, 0);
  const QRectF cell = app::PictorialShelfLayout::of(slot, false).binderCell(0);
  const QSize size = cell.size().toSize();
  ASSERT_LT(size.width(), 60) << "a small binder";
  const auto paint = [&](const localdb::Folvan& folvan) {
    repository::FolvanModel model(folvan, database);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    app::paintSelectionFolvan(p, QRectF(image.rect()), model, std::nullopt, false);
    return image;
  };
  // The tallest run of rows where the label differs from the same binder with a blank name.
  const auto inkHeight = [](const QImage& text, const QImage& blank) {
    int best = 0, run = 0;
    for (int y = 0; y < text.height(); ++y) {
      bool ink = false;
      for (int x = 0; x < text.width() && !ink; ++x) ink = text.pixel(x, y) != blank.pixel(x, y);
      run = ink ? run + 1 : 0;
      best = std::max(best, run);
    }
    return best;
  };
  struct Case {
    const char* what;
    std::int64_t color;
    int trade, property;
    const char* name;
  };
  const Case cases[] = {
      {"a default binder", 5, 1, 50, nullptr},
      {"a named binder", 7, 1, 50, "آپارتمان فروش"},
      {"the phone book", -2000, 0, 0, nullptr},
  };
  for (const bool night : {false, true}) {
    app::FColors::nightMode = night;
    app::FColors::setColors();
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << (night ? ", night" : ", day"));
      localdb::Folvan folvan;
      folvan.color = c.color;
      folvan.tradeType = c.trade;
      folvan.propertyType = c.property;
      if (c.name) folvan.name = c.name;
      localdb::Folvan blank = folvan;
      blank.name = " ";
      // Arabic letters with their dots stand at least 7 pixels high in a readable text; the
      // text of the binder's width alone gave about 4.
      EXPECT_GE(inkHeight(paint(folvan), paint(blank)), 7);
    }
  }
  app::FColors::nightMode = false;
  app::FColors::setColors();
  app::UtilityLookups::setAssetsRoot(saved);
}

// Records the addresses handed to the system's URL opener.
class LinkRecorder : public QObject {
  Q_OBJECT

 public:
  QStringList opened;

 public slots:
  void open(const QUrl& url) { opened << url.toString(); }
};

class MainViewTest : public mainshelves::SignedInScreen {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    assetsRoot = app::UtilityLookups::assetsRoot();
    app::UtilityLookups::setAssetsRoot(standInAssets());
    app::FScaffold::animate = false;
    for (const char* scheme : {"http", "https", "file"})
      QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &links, "open");
    // A manager with a name and a city: the main page sends him nowhere at its opening.
    localdb::UserDao& users = app->folvanDatabase().getDao<localdb::UserDao>();
    if (std::optional<localdb::User> me = users.getCurrentUser()) {
      if (!me->fullName) me->fullName = "مدیر آزمون";
      localdb::City city;
      city.title = "تهران";
      me->city.setTarget(city);
      users.save(*me);
    }
    // The main page stands on the router, so that what it opens is pushed above it; the other
    // pages stay blank.
    standRouter();
  }
  // A fresh router: the main page on "/mainpage", `page` for the routes it builds, a blank page
  // for every other one.
  void standRouter(const std::function<QWidget*(const QString& route)>& page = {}) {
    std::vector<app::Route> routes = app::routeTable(false);
    for (app::Route& route : routes) {
      const QString name = route.name;
      route.build = [page, name](const app::RouteMatch&) -> QWidget* {
        QWidget* built = page ? page(name) : nullptr;
        return built ? built : new QWidget;
      };
    }
    routes.push_back(app::Route{QStringLiteral("home"), QStringLiteral("/home"), {}, app::RouteArg::none,
                                [](const app::RouteMatch&) { return new QWidget; }});
    routes.push_back(app::Route{QStringLiteral("mainpage"), QStringLiteral("/mainpage"), {}, app::RouteArg::none,
                                [this](const app::RouteMatch&) { return new app::Main(*app, false); }});
    delete router;
    router = new app::Router(std::move(routes), QStringLiteral("/home"), QStringLiteral("test"), window.get());
    router->resize(window->size());
    router->show();
    app::Statics::routerKey = router;
  }
  void TearDown() override {
    for (const char* scheme : {"http", "https", "file"}) QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    window.reset();
    QTest::qWait(50);
    app::UtilityLookups::setAssetsRoot(assetsRoot);
    app::FColors::nightMode = false;
    app::FColors::setColors();
    SignedInScreen::TearDown();
  }

  // The main page on the router, once its opening has run.
  app::Main* open(const Json& announcements = Json::array()) {
    answerOnce("GET", "announcement/latest", announcements);
    router->pushNamed(QStringLiteral("mainpage"));
    page = qobject_cast<app::Main*>(router->currentPage());
    if (!page) return nullptr;
    if (!repotest::waitFor([&] { return page->bloc().state().status == app::MainStatus::loadingData; }, 15000))
      return nullptr;
    // A manager without a city is sent to the profile page first: back to the main page.
    QTest::qWait(100);
    while (router->currentPage() != page.data() && router->depth() > 2) router->pop();
    QTest::qWait(50);
    return page;
  }

  // Back to the home page: the main page and what it opened go.
  void closePage() {
    while (router->depth() > 1) router->pop();
    repotest::waitFor([&] { return page.isNull(); }, 2000);
  }

  QStringList shownShelves() const {
    QStringList titles;
    for (QWidget* slot : page->body()->wall()->slotWidgets())
      if (slot->objectName() == QLatin1String(app::ShelfWall::shelfName)) titles << slot->accessibleName();
    return titles;
  }

  QString assetsRoot;
  LinkRecorder links;
  QPointer<app::Main> page;
};

TEST_F(MainViewTest, TheWallShowsTheStoredShelvesInOrder) {
  ASSERT_TRUE(open());
  QStringList expected;
  for (const auto& model : app->shelvesRepository().getShelves())
    expected << QString::fromStdString(model.shelf.title.value_or(""));
  ASSERT_FALSE(expected.isEmpty());
  EXPECT_EQ(shownShelves(), expected);
  // The slots stand left to right in list order.
  const auto shown = page->body()->wall()->slotWidgets();
  for (int i = 1; i < shown.size(); ++i) EXPECT_LT(shown[i - 1]->x(), shown[i]->x());
}

// In the multi-window mode a shelf already open in a window is brought forward when it is opened
// again, not opened in a second window.
TEST_F(MainViewTest, AShelfOpenInAWindowIsBroughtForwardNotOpenedTwice) {
  ASSERT_TRUE(open());
  const bool multi = app::Statics::multiWindowsMode;
  app::Statics::multiWindowsMode = true;
  auto& windows = app::WindowManagerTaskbar::instance();
  const auto shelfWindows = [&] {
    QStringList ids;
    for (const auto& w : windows.windows())
      if (w->id.startsWith(QStringLiteral("folvan_"))) ids << w->id;
    return ids;
  };
  const auto firstShelf = [&]() -> QWidget* {
    for (QWidget* slot : page->body()->wall()->slotWidgets())
      if (slot->objectName() == QLatin1String(app::ShelfWall::shelfName)) return slot;
    return nullptr;
  };
  QWidget* shelf = firstShelf();
  ASSERT_TRUE(shelf);
  QTest::mouseClick(shelf, Qt::LeftButton, {}, shelf->rect().center());
  ASSERT_EQ(shelfWindows().size(), 1);
  const QString first = shelfWindows().front();
  windows.activateWindow(QStringLiteral("desktop"));
  QCoreApplication::processEvents();
  shelf = firstShelf();
  ASSERT_TRUE(shelf);
  QTest::mouseClick(shelf, Qt::LeftButton, {}, shelf->rect().center());
  EXPECT_EQ(shelfWindows(), QStringList{first});
  EXPECT_EQ(app::currentWindow() ? app::currentWindow()->id : QString(), first);
  windows.closeAllWindow();
  app::Statics::multiWindowsMode = multi;
}

TEST_F(MainViewTest, AnAnnouncementTileGoesAndOpensOnlyWebAddresses) {
  struct Case {
    std::string url;
    QStringList opened;
  };
  const Case cases[] = {
      {"https://example.org/a", {"https://example.org/a"}},
      {"file:///etc/passwd", {}},
  };
  for (const Case& c : cases) {
    links.opened.clear();
    ASSERT_TRUE(open(Json::array({Json{{"_id", "A"}, {"url", c.url}, {"image", ""}, {"type", 2}, {"unseen", true}}})));
    auto tiles = page->findChildren<QWidget*>(QLatin1String(app::ShelfWall::announcementName));
    ASSERT_EQ(tiles.size(), 1);
    QTest::mouseClick(tiles.front(), Qt::LeftButton);
    EXPECT_TRUE(repotest::waitFor(
        [&] { return page->findChildren<QWidget*>(QLatin1String(app::ShelfWall::announcementName)).isEmpty(); }));
    EXPECT_EQ(links.opened, c.opened) << c.url;
    // An unseen announcement is marked seen.
    EXPECT_TRUE(repotest::waitFor([&] { return !requests("announcement/seen/A").empty(); }, 3000)) << c.url;
    closePage();
    clearRequests();
  }
}

TEST_F(MainViewTest, TheSwitchChangesDayAndNightOnceAtATime) {
  ASSERT_TRUE(open());
  app::MainBody* body = page->body();
  const QString dayPicture = body->drawer()->switchPicture();
  EXPECT_TRUE(dayPicture.endsWith(QStringLiteral("anim_night_day.json")));
  body->changeTheme();
  body->changeTheme();  // ignored: a change is running
  QTest::qWait(app::MainBody::kThemeWaitMs / 2);
  EXPECT_FALSE(app::FColors::nightMode);
  ASSERT_TRUE(repotest::waitFor([] { return app::FColors::nightMode; }, 1000));
  EXPECT_TRUE(app->folvanDatabase().config().nightMode());
  ASSERT_TRUE(repotest::waitFor([&] { return !body->isThemeChanging(); }, 2000));
  EXPECT_TRUE(app::FColors::nightMode);  // the second tap did not turn it back
  const auto* picture = page->findChild<app::LottieView*>(QStringLiteral("mainDayNightPicture"));
  ASSERT_TRUE(picture);
  EXPECT_TRUE(picture->source().endsWith(QStringLiteral("anim_day_night.json")));
  EXPECT_EQ(picture->mode(), app::LottieView::Mode::firstFrame);
  EXPECT_EQ(picture->currentFrame(), 0);

  body->changeTheme();
  ASSERT_TRUE(repotest::waitFor([&] { return !body->isThemeChanging() && !app::FColors::nightMode; }, 2000));
  EXPECT_FALSE(app->folvanDatabase().config().nightMode());
}

TEST_F(MainViewTest, DrawerItemsOpenTheirPages) {
  ASSERT_TRUE(open());
  app::MainBody* body = page->body();
  body->frame()->openDrawer();
  body->onDrawerClicked(3);
  EXPECT_FALSE(body->frame()->isDrawerOpen());
  body->onDrawerClicked(8);
  QStringList last = pushed().mid(pushed().size() - 2);
  EXPECT_EQ(last, (QStringList{"/main/district", "/main/settings"}));
}

TEST_F(MainViewTest, TheQuickMenuOpensTheFileEditorForANewFileOrRequest) {
  ASSERT_TRUE(open());
  app::FabMenu* menu = page->body()->quickMenu();
  ASSERT_NE(menu, nullptr);
  for (const auto& [index, type] : {std::pair{0, app::FilePageType::fileCreate}, std::pair{1, app::FilePageType::requestCreate}}) {
    menu->setExpanded(true);
    const auto items = menu->panel()->findChildren<QAbstractButton*>(QStringLiteral("fabMenuItem"));
    ASSERT_GT(items.size(), index);
    const int before = router->depth();
    items[index]->click();
    ASSERT_EQ(router->depth(), before + 1) << index;
    const auto [path, query] = app::splitLocation(pushed().last());
    EXPECT_EQ(path, QStringLiteral("/main/file"));
    const std::optional<app::FileOpenModel> model = app::FileOpenModel::fromJson(query.value(QStringLiteral("query")));
    ASSERT_TRUE(model) << query.value(QStringLiteral("query")).toStdString();
    EXPECT_EQ(model->pageType, type);
    router->pop();
  }
}

TEST_F(MainViewTest, FileListItemsOpenTheListWithAnArgumentItReads) {
  ASSERT_TRUE(open());
  app::MainBody* body = page->body();
  struct Case {
    std::function<void()> tap;
    const char* firstFilter;
    std::optional<std::int64_t> trade;
  };
  const std::vector<Case> cases = {
      {[&] { body->onDrawerClicked(4); }, "agent_ref", std::nullopt},
      {[&] { body->onDrawerClicked(5); }, "status.pin", std::nullopt},
      {[&] { body->onDrawerClicked(6); }, "draft", std::nullopt},
      {[&] { body->onBarSlot(app::MainActionBar::rentDue); }, "date", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstFilter);
    const int before = int(pushed().size());
    c.tap();
    ASSERT_TRUE(repotest::waitFor([&] { return int(pushed().size()) > before; }));
    const QUrl location(pushed().last());
    EXPECT_EQ(location.path(), QStringLiteral("/main/file_list"));
    const auto model =
        app::FileListOpenModel::fromJsonText(QUrlQuery(location).queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded));
    ASSERT_TRUE(model);
    EXPECT_EQ(model->pageType(), app::FileListPageType::filtered);
    ASSERT_FALSE(model->filters.empty());
    EXPECT_EQ(model->filters.front().key(), c.firstFilter);
    EXPECT_EQ(model->tradeType, c.trade);
    router->pop();
  }
}

// The keyboard alone: Enter on the avatar reached by Tab opens the drawer with the focus inside
// it, Tab walks its rows showing where the focus is, and Escape closes it, the focus back on the
// avatar.
TEST_F(MainViewTest, TheKeyboardOpensWalksAndClosesTheDrawerWithTheFocusShown) {
  app::FocusRing::install();
  ASSERT_TRUE(open());
  window->activateWindow();
  QApplication::setActiveWindow(window.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 2000));
  app::FScaffold* frame = page->body()->frame();
  auto* avatar = page->findChild<QWidget*>(QStringLiteral("mainAvatar"));
  ASSERT_TRUE(avatar);
  ASSERT_TRUE(avatar->focusPolicy() & Qt::TabFocus) << "Tab cannot reach the avatar";
  avatar->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(app::FocusRing::ringed(), avatar);
  QTest::keyClick(avatar, Qt::Key_Return);
  ASSERT_TRUE(frame->isDrawerOpen());
  QWidget* first = QApplication::focusWidget();
  ASSERT_TRUE(first && frame->drawer()->isAncestorOf(first)) << "the keyboard stayed behind the drawer";
  // Tab walks on to the drawer's rows.
  QStringList passed;
  QWidget* second = first;
  for (int tab = 0; tab < 4 && !(second != first && second->objectName().startsWith(QStringLiteral("mainDrawerItem_")));
       ++tab) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    second = QApplication::focusWidget();
    ASSERT_TRUE(second && frame->drawer()->isAncestorOf(second)) << "Tab left the open drawer";
    passed << second->objectName();
  }
  ASSERT_TRUE(second->objectName().startsWith(QStringLiteral("mainDrawerItem_"))) << passed.join(QLatin1Char(',')).toStdString();
  EXPECT_EQ(app::FocusRing::ringed(), second) << "Tab shows no focus";
  // The ring is drawn: the row's edge shows the ring's colour.
  const QImage row = second->grab().toImage();
  EXPECT_EQ(row.pixelColor(1, row.height() / 2).rgb(), app::FColors::cardTitle.rgb());
  QTest::keyClick(second, Qt::Key_Escape);
  EXPECT_FALSE(frame->isDrawerOpen()) << "Escape left the drawer open";
  EXPECT_EQ(QApplication::focusWidget(), avatar);
}

TEST_F(MainViewTest, EveryDrawerItemCanBeReachedAndOnATallWindowAllShowWhole) {
  // The page heights of windows 800 by 600 and 1600 by 1000 above the taskbar.
  struct Case {
    QSize page;
    bool allShown;  // every row whole without scrolling
  };
  for (const Case& c : {Case{{800, 555}, false}, Case{{1600, 955}, true}}) {
    SCOPED_TRACE(testing::Message() << c.page.width() << "x" << c.page.height());
    window->resize(c.page);
    router->resize(c.page);
    ASSERT_TRUE(open());
    page->body()->frame()->openDrawer();
    QTest::qWait(100);
    app::MainDrawer* drawer = page->body()->drawer();
    QScrollArea* scroll = drawer->scrollArea();
    ASSERT_LE(drawer->height(), c.page.height());
    QList<QWidget*> rows;
    for (const app::MainDrawerItem& item : app::mainDrawerItems(app->accountRepository().getCurrentUserModel()))
      rows << drawer->findChild<QWidget*>(QStringLiteral("mainDrawerItem_%1").arg(item.id));
    ASSERT_EQ(rows.size(), 11);
    const auto wholeInView = [&](QWidget* row) {
      const QRect inView(row->mapTo(scroll->viewport(), QPoint(0, 0)), row->size());
      return scroll->viewport()->rect().contains(inView);
    };
    if (c.allShown) {
      EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
      for (QWidget* row : rows) EXPECT_TRUE(wholeInView(row)) << row->objectName().toStdString();
    } else {
      // Scrolled as far as it goes, the last row shows whole; every row can be brought into view.
      EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
      EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
      scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
      EXPECT_TRUE(wholeInView(rows.back()));
      for (QWidget* row : rows) {
        scroll->ensureWidgetVisible(row, 0, 0);
        EXPECT_TRUE(wholeInView(row)) << row->objectName().toStdString();
      }
    }
    closePage();
  }
}

TEST_F(MainViewTest, ThePicturesOfTheBarAndDrawerHaveNames) {
  ASSERT_TRUE(open());
  const std::pair<const char*, const char*> named[] = {
      {"mainAvatar", "منوی اصلی"},          {"mainBarSlot_0", "پیام ها"},
      {"mainBarSlot_1", "سررسید اجاره"},    {"mainBarSlot_2", "همکاران اطراف"},
      {"mainBarSlot_3", "یادداشت و وظایف"}, {app::MainDrawer::switchName, "روز و شب"},
      {app::MainDrawer::addAccountName, "افزودن حساب"},
  };
  for (const auto& [object, name] : named) {
    auto* widget = page->findChild<QWidget*>(QLatin1String(object));
    ASSERT_TRUE(widget) << object;
    EXPECT_EQ(widget->toolTip(), QString::fromUtf8(name)) << object;
    EXPECT_EQ(widget->accessibleName(), QString::fromUtf8(name)) << object;
  }
}

TEST_F(MainViewTest, TheOpenDrawerTakesTheNightColoursWithTheSwitch) {
  ASSERT_TRUE(open());
  app::MainBody* body = page->body();
  body->frame()->openDrawer();
  QTest::qWait(100);
  body->changeTheme();
  ASSERT_TRUE(repotest::waitFor([&] { return app::FColors::nightMode && !body->isThemeChanging(); }, 3000));
  app::MainDrawer* drawer = body->drawer();
  ASSERT_TRUE(drawer->isVisible());
  // Its ground, above the logo and below the last row, is the night page colour.
  const QImage shot = drawer->grab().toImage();
  const QColor night = app::FColors::primaryBackground;
  EXPECT_EQ(QColor(shot.pixel(drawer->width() / 2, 4)).name(), night.name());
  EXPECT_EQ(QColor(shot.pixel(drawer->width() / 2, drawer->height() - 4)).name(), night.name());
  EXPECT_EQ(drawer->scrollArea()->viewport()->palette().color(QPalette::Base), night);
  EXPECT_TRUE(drawer->scrollArea()->verticalScrollBar()->styleSheet().contains(
      app::FColors::tertiaryTextColor.name().mid(1), Qt::CaseInsensitive));
}

// The open drawer restyles itself in place with the switch, there and back: one switch, the
// same one where it stood, showing the new mode; its texts in the new mode's colours; and what
// reaches the screen (not only a fresh drawing of it) shows the new ground.
TEST_F(MainViewTest, TheOpenDrawerRestylesInPlaceWithOneSwitch) {
  ASSERT_TRUE(open());
  app::MainBody* body = page->body();
  body->frame()->openDrawer();
  app::MainDrawer* drawer = body->drawer();
  QTest::qWait(100);
  QWidget* theSwitch = drawer->themeSwitch();
  ASSERT_TRUE(theSwitch);
  const QRect switchPlace(theSwitch->mapTo(drawer, QPoint(0, 0)), theSwitch->size());
  auto* version = drawer->findChild<QWidget*>(QStringLiteral("mainDrawerVersion"));
  ASSERT_TRUE(version);
  for (const bool toNight : {true, false}) {
    const std::string mode = toNight ? "to night" : "to day";
    body->changeTheme();
    ASSERT_TRUE(repotest::waitFor([&] { return app::FColors::nightMode == toNight && !body->isThemeChanging(); }, 3000))
        << mode;
    QTest::qWait(50);
    const auto switches = drawer->findChildren<QWidget*>(QLatin1String(app::MainDrawer::switchName));
    ASSERT_EQ(switches.size(), 1) << mode;
    EXPECT_EQ(switches.front(), theSwitch) << mode;
    EXPECT_EQ(QRect(theSwitch->mapTo(drawer, QPoint(0, 0)), theSwitch->size()), switchPlace) << mode;
    EXPECT_FALSE(QRect(version->mapTo(drawer, QPoint(0, 0)), version->size()).intersects(switchPlace)) << mode;
    const auto* picture = drawer->findChild<app::LottieView*>(QStringLiteral("mainDayNightPicture"));
    ASSERT_TRUE(picture);
    EXPECT_TRUE(picture->source().endsWith(toNight ? QStringLiteral("anim_day_night.json")
                                                   : QStringLiteral("anim_night_day.json")))
        << mode;
    for (const char* name : {"mainDrawerName", "mainDrawerSubtitle"}) {
      auto* label = drawer->findChild<QLabel*>(QLatin1String(name));
      if (!label && std::string(name) == "mainDrawerSubtitle") continue;  // a user without a subtitle
      ASSERT_TRUE(label) << name;
      const QColor& wanted = std::string(name) == "mainDrawerName" ? app::FColors::naviTextColor : app::FColors::secondaryTextColor;
      EXPECT_EQ(label->palette().color(QPalette::WindowText), wanted) << name << ", " << mode;
    }
    // What the window last put on the screen: the drawer's ground under its last row.
    const QImage screen = window->screen()->grabWindow(window->winId()).toImage();
    const QPoint ground = drawer->mapTo(window.get(), QPoint(drawer->width() / 2, drawer->height() - 4));
    EXPECT_EQ(QColor(screen.pixel(ground)).name(), app::FColors::primaryBackground.name()) << mode;
    EXPECT_TRUE(drawer->isVisible()) << mode;
  }
}

TEST_F(MainViewTest, AddingAnAccountHidesTheTaskbarAndOpensSignInForANewAccount) {
  ASSERT_TRUE(open());
  app::WindowManagerTaskbar::instance().showTaskbar();
  page->body()->frame()->openDrawer();
  QTest::qWait(100);
  auto* add = page->findChild<QWidget*>(QLatin1String(app::MainDrawer::addAccountName));
  ASSERT_TRUE(add);
  QTest::mouseClick(add, Qt::LeftButton);
  EXPECT_FALSE(app::WindowManagerTaskbar::instance().isTaskbarVisible());
  EXPECT_EQ(router->location(), QStringLiteral("/login?add_account=true"));
}

TEST_F(MainViewTest, InWindowsTheDrawerOpensWindowsAndThereIsNoQuickMenu) {
  app::Statics::multiWindowsMode = true;
  ASSERT_TRUE(open());
  EXPECT_EQ(page->body()->quickMenu(), nullptr);
  app::WindowManagerTaskbar& windows = app::WindowManagerTaskbar::instance();
  const std::size_t before = windows.windows().size();
  page->body()->onDrawerClicked(3);
  ASSERT_EQ(windows.windows().size(), before + 1);
  EXPECT_EQ(windows.windows().back()->title, QStringLiteral("محلات"));
  EXPECT_EQ(windows.windows().back()->iconName, QStringLiteral("districts"));
  windows.closeAllWindow();
}

TEST_F(MainViewTest, WithAPlaceOfBusinessTheColleaguesPageOpens) {
  ASSERT_TRUE(open());
  page->body()->onBarSlot(app::MainActionBar::colleagues);
  EXPECT_EQ(router->location(), QStringLiteral("/colleagues"));
}

// Without a place of business, of the manager or his own: a manager is offered his profile,
// where he sets it; anyone else only learns that the manager must set it.
class MainColleaguesTest : public MainViewTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MainViewTest::SetUp());
    localdb::UserDao& users = app->folvanDatabase().getDao<localdb::UserDao>();
    const localdb::UserModel model = app->accountRepository().getCurrentUserModel(false);
    for (localdb::User user : {model.user, model.manager()}) {
      if (!user.id) continue;
      user.location.setTargetId(0);
      users.save(user);
    }
  }

  // A shown widget of that name in any window (dialogs stand on an overlay of their own).
  template <class T>
  static T* shown(const QString& name) {
    for (QWidget* top : QApplication::topLevelWidgets())
      for (T* w : top->findChildren<T*>(name))
        if (w->isVisible()) return w;
    return nullptr;
  }

  void askForColleagues(const QString& messagePart) {
    ASSERT_TRUE(open());
    const int before = router->depth();
    page->body()->onBarSlot(app::MainActionBar::colleagues);
    QLabel* message = nullptr;
    ASSERT_TRUE(repotest::waitFor([&] {
      message = shown<QLabel>(QStringLiteral("messageDialogMessage"));
      return message != nullptr;
    }));
    EXPECT_TRUE(message->text().contains(messagePart));
    auto* button = shown<QWidget>(QStringLiteral("messageDialogButton"));
    ASSERT_TRUE(button);
    QTest::qWait(300);
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::qWait(300);
    pagesAfter = router->depth() - before;
  }
  int pagesAfter = 0;
};

TEST_F(MainColleaguesTest, AManagerWithoutAPlaceIsSentToHisProfile) {
  ASSERT_NO_FATAL_FAILURE(askForColleagues(QStringLiteral("موقعیت محل کاری خود را")));
  EXPECT_EQ(pagesAfter, 1);
  EXPECT_EQ(router->location(), QStringLiteral("/main/profile"));
}

class MainAgentColleaguesTest : public MainColleaguesTest {
 protected:
  QString role() const override { return QStringLiteral("agent-no-rights"); }
};

TEST_F(MainAgentColleaguesTest, AnAgentWithoutAPlaceOnlyGetsTheNotice) {
  ASSERT_NO_FATAL_FAILURE(askForColleagues(QStringLiteral("از حساب مدیریت")));
  EXPECT_EQ(pagesAfter, 0);
}

// The drawer's channel item over the real channel page, for a manager without a channel: the
// channel made there is said once and its files open in the page's place.
class MainChannelTest : public MainViewTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MainViewTest::SetUp());
    localdb::UserDao& users = app->folvanDatabase().getDao<localdb::UserDao>();
    std::optional<localdb::User> me = users.getCurrentUser();
    ASSERT_TRUE(me);
    me->identityVerified = true;  // no identity dialog on the way
    users.save(*me);
    standRouter([this](const QString& route) -> QWidget* {
      return route == QLatin1String("channel") ? new app::ChannelPage(*app) : nullptr;
    });
  }
  void TearDown() override {
    app::pageResultCallback() = nullptr;
    MainViewTest::TearDown();
  }
  // The channel the double holds for a member: its link, or nothing.
  QString heldChannelLink(const QString& role) const {
    const QByteArray bearer = world.login(role)[QStringLiteral("access_token")].toString().toUtf8();
    const auto reply = world.call("GET", QStringLiteral("v1/channel/"), {}, bearer);
    return reply.json().toObject().value(QStringLiteral("data")).toObject().value(QStringLiteral("link")).toString();
  }
};

TEST_F(MainChannelTest, ANewChannelIsSaidAndOpensInThePagesPlace) {
  ASSERT_TRUE(open());
  ASSERT_FALSE(app->channelModel());
  page->body()->onDrawerClicked(1);
  QPointer<app::ChannelPage> channel = qobject_cast<app::ChannelPage*>(router->currentPage());
  ASSERT_TRUE(channel);
  ASSERT_TRUE(repotest::waitFor([&] { return channel->bloc().state().status == app::ChannelStatus::normal; }));
  const app::ChannelState& form = channel->bloc().state();
  form.titleController->text = QStringLiteral("املاک آزمون");
  form.linkController->text = QStringLiteral("test_estate");
  channel->bloc().add(app::ChannelLinkEvent{QStringLiteral("test_estate")});
  ASSERT_TRUE(repotest::waitFor([&] { return channel->bloc().state().linkValidity; }));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QWidget* submit = nullptr;
  for (QWidget* w : channel->findChildren<QWidget*>(QLatin1String(app::ChannelPage::submitName)))
    if (w->isVisible()) submit = w;
  ASSERT_TRUE(submit);
  QTest::mouseClick(submit, Qt::LeftButton, {}, submit->rect().center());

  // The channel's own files stand where its page stood.
  ASSERT_TRUE(repotest::waitFor([&] { return router->current()->name == QLatin1String("file_list"); }));
  EXPECT_TRUE(channel.isNull() || !channel->isVisible());
  EXPECT_EQ(pushed().size(), 2) << pushed().join(QLatin1Char(' ')).toStdString();
  const QUrlQuery query(QUrl(router->location()).query());
  const auto model = app::FileListOpenModel::fromJsonText(query.queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded));
  ASSERT_TRUE(model);
  EXPECT_TRUE(model->channelPage);
  // Said once.
  const QString said = QStringLiteral("ToastStatus.message|") + app::ChannelBloc::createdMessage();
  EXPECT_TRUE(repotest::waitFor([&] { return shownToasts().contains(said); }))
      << shownToasts().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(shownToasts().count(said), 1);
  // The double holds it for the manager, and for no one else of the agency.
  EXPECT_EQ(heldChannelLink(QStringLiteral("manager")), QStringLiteral("test_estate"));
  EXPECT_EQ(heldChannelLink(QStringLiteral("agent-no-rights")), QString());
}

// With one conversation already unread, a message another member writes in a second one
// raises the chats badge to two while the page is open, as the server counts it; by day and by
// night the badge reads on the bar.
TEST_F(MainViewTest, ANewMessageInASecondConversationRaisesTheChatsBadge) {
  const std::string withVice = "5e0000000000000000008002";
  // The vice-manager's own program: admin of its conversation with the manager.
  testsupport::TempDir viceDir;
  std::unique_ptr<repository::ApplicationRepository> vice = makeRoot(viceDir.path());
  Json viceDevice = device;
  viceDevice["deviceId"] = "main-view-test-vice";
  ASSERT_TRUE(repotest::await(vice->init(viceDevice)).succeeded());
  ASSERT_NO_FATAL_FAILURE(signIn(*vice, QStringLiteral("vice-manager")));

  std::int64_t lastSent = 0;
  for (const bool night : {false, true}) {
    SCOPED_TRACE(night ? "night" : "day");
    app::FColors::nightMode = night;
    app::FColors::setColors();
    // The day's message read: one unread conversation again when the page opens by night.
    if (night) ASSERT_TRUE(repotest::await(app->chatRepository().seen(withVice, lastSent)));
    ASSERT_TRUE(open());
    auto* chats = page->findChild<app::BadgedView*>(QStringLiteral("mainBarSlot_0"));
    ASSERT_NE(chats, nullptr);
    const auto badge = [chats] {
      auto* shown = chats->findChild<QWidget*>(QString::fromLatin1(app::BadgedView::badgeName));
      return shown && shown->isVisible() ? shown->accessibleName() : QString();
    };
    ASSERT_TRUE(repotest::waitFor([&] { return badge() == QStringLiteral("1"); })) << badge().toStdString();

    const auto sent = repotest::await(vice->chatRepository().saveMessage(withVice, std::nullopt, 1, {}, "جلسه فردا ساعت ده"));
    ASSERT_TRUE(sent && sent->create);
    lastSent = *sent->create;
    ASSERT_TRUE(repotest::waitFor([&] { return badge() == QStringLiteral("2"); })) << badge().toStdString();
    EXPECT_EQ(page->bloc().state().chatCount, 2);
    const std::optional<api::CountModel> held = repotest::await(app->commonRepository().getCounts());
    ASSERT_TRUE(held);
    EXPECT_EQ(held->conversation, 2) << "as the server counts it";

    QWidget* bar = chats->parentWidget();
    EXPECT_TRUE(bar->grab().save(shotsDir() + QStringLiteral("/main_chat_badge_%1.png").arg(night ? "night" : "day")));
    const QImage drawn = chats->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect inside = chats->badgeRect().adjusted(3, 3, -3, -3);
    const contrastcheck::Measure m = contrastcheck::measure(drawn, QRect(inside.topLeft() * drawn.devicePixelRatio(), inside.size() * drawn.devicePixelRatio()));
    EXPECT_GE(m.contrast, 4.5) << m.ink.name().toStdString() << " on " << m.ground.name().toStdString();
    closePage();
  }
}

TEST_F(MainViewTest, Shots) {
  QDir().mkpath(shotsDir());
  const auto settings = app::Statics::currentSettings;
  for (const bool flat : {false, true}) {
    for (const bool night : {false, true}) {
      app::FColors::nightMode = night;
      app::FColors::setColors();
      app::Statics::flatDesign = flat;
      localdb::Settings current = settings.value_or(localdb::Settings{});
      current.largeFileItems = flat;
      app::Statics::currentSettings = current;
      ASSERT_TRUE(open());
      QTest::qWait(300);
      const QString name = QStringLiteral("/main_%1_%2.png").arg(flat ? "flat" : "pictorial", night ? "night" : "day");
      EXPECT_TRUE(window->grab().toImage().save(shotsDir() + name));
      if (!flat) {
        page->body()->frame()->openDrawer();
        QTest::qWait(1000);
        EXPECT_TRUE(window->grab().toImage().save(shotsDir() + QStringLiteral("/main_drawer_%1.png").arg(night ? "night" : "day")));
        // The drawer itself, not the page dimmed behind it.
        const auto illegible = contrastcheck::illegibleTexts(page->body()->drawer());
        EXPECT_TRUE(illegible.empty()) << "drawer " << (night ? "night" : "day") << contrastcheck::describe(illegible);
      }
      closePage();
    }
  }
  app::Statics::flatDesign = false;
  app::Statics::currentSettings = settings;
}

}  // namespace

#include "main_view_test.moc"
