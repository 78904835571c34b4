// The shelf editor's page over a signed-in world of the server double: its centred column, the
// carousel's sizes, the banner ticks, the back action of a first shelf, leaving once saved, and
// its pictures in day and night mode (<build>/application/widget-shots/shelves_*.png).

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

#include <cmath>

#include "app/app/app.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/common/util/utility_lookups.h"
#include "app/common/values/f_colors.h"
#include "app/common/widget/color_circle.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_input_view.h"
#include "app/common/widget/f_scaffold.h"
#include "app/shelves/shelves_open_model.h"
#include "app/shelves/shelves_page.h"
#include "main_shelves_test_bed.h"
#include "repository/shelves_repository.h"

#include <gtest/gtest.h>
#include "testsupport/paths.h"
#include "widget_shots.h"

using app::ShelvesCarousel;
using app::ShelvesPage;
using app::ShelvesStatus;

namespace {

// Types as an input method does (QTest's key clicks know only Latin keys).
void type(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  QInputMethodEvent event;
  // A commit string arrives as finished text, so any script can be entered without a keyboard
  // layout.
  event.setCommitString(text);
  QApplication::sendEvent(edit, &event);
}

using testshots::shotsDir;

// The server double's stand-in pictures, under the names the page reads.
QString standInAssets() {
  return QString::fromStdString(testsupport::standInAssetsDir());
}

// Puts a router of its own into the base fixture's window, where only the editor's route builds a
// real page. Tests open the editor through that route, click its widgets, and read the page, the
// holder's state and the router's depth.
class ShelvesPageTest : public mainshelves::SignedInScreen {
 protected:
  void SetUp() override {
    // A failed ASSERT inside the base setup returns only from that function; the wrapper makes
    // this one stop too.
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    // The assets root is shared by the whole process, so the old value is kept for teardown.
    assetsRoot = app::UtilityLookups::assetsRoot();
    app::UtilityLookups::setAssetsRoot(standInAssets());
    // The editor is reached through its route; the other pages stay blank.
    std::vector<app::Route> routes = app::routeTable(false);
    for (app::Route& route : routes) {
      // The name is captured by value because the route vector is moved into the router
      // afterwards. Names, paths and argument kinds stay those of the real table.
      route.build = [this, name = route.name](const app::RouteMatch& match) -> QWidget* {
        if (name != QLatin1String("shelves")) return new QWidget;
        return new ShelvesPage(*app, std::get<QString>(match.argument));
      };
    }
    // The router starts at this blank page, so a depth of 1 means that the editor has left.
    routes.push_back(app::Route{QStringLiteral("home"), QStringLiteral("/home"), {}, app::RouteArg::none,
                                [](const app::RouteMatch&) { return new QWidget; }});
    delete router;
    // The window is the parent, so resetting the window in teardown destroys the router and its
    // pages with it.
    router = new app::Router(std::move(routes), QStringLiteral("/home"), QStringLiteral("test"), window.get());
    router->resize(window->size());
    router->show();
    // Code that finds the router through Statics must get this one and not the one just deleted.
    app::Statics::routerKey = router;
  }
  void TearDown() override {
    // Pages (and their state holders) go before the repository.
    window.reset();
    // Runs the event loop for a moment so that deferred deletions and ending handlers finish while
    // the repository still exists.
    QTest::qWait(50);
    app::UtilityLookups::setAssetsRoot(assetsRoot);
    app::pageResultCallback() = nullptr;
    SignedInScreen::TearDown();
  }

  // Passes the model as JSON text in the query parameter, the way the route expects it. Returns
  // null when the top page is not the editor, so callers assert the result before using it.
  ShelvesPage* openEditor(const app::ShelvesOpenModel& model) {
    router->pushNamed(QStringLiteral("shelves"), {{QStringLiteral("query"), model.toJson()}});
    auto* page = qobject_cast<ShelvesPage*>(router->currentPage());
    if (!page) return nullptr;
    // The main button exists only once the page has built its content, so it serves as the sign
    // that the page is ready.
    repotest::waitFor([&] { return page->mainButton() != nullptr; });
    QTest::qWait(50);
    return page;
  }
  std::int64_t localIdOf(const std::string& serverId) const {
    for (const auto& model : app->shelvesRepository().getShelves())
      if (model.shelf.serverId == serverId) return model.shelf.id;
    return 0;
  }

  QString assetsRoot;
};

TEST(ShelvesPageLayout, TheContentStandsInACentredColumn700Wide) {
  struct Case {
    int width;
    int margin;
  };
  // Above 700 the margin is half of what is left, in whole pixels: (1200 - 700) / 2 = 250, and 701
  // leaves 0. From 700 down the column is no longer centred and keeps a margin of 10 on each side.
  for (const Case c : {Case{1200, 250}, Case{1000, 150}, Case{701, 0}, Case{700, 10}, Case{500, 10}})
    EXPECT_EQ(ShelvesPage::sideMargin(c.width), c.margin) << c.width;
}

TEST(ShelvesPageLayout, PagesShrinkWithTheirDistanceFromTheChosenColour) {
  // Page 3 is the chosen one: distance 0 gives 1, distance 1 gives 0.85, distance 2 gives 0.75,
  // and anything farther 0.65. The table holds 14 values, so kPages must not grow past it without
  // new entries.
  const double expected[] = {0.65, 0.75, 0.85, 1, 0.85, 0.75, 0.65, 0.65, 0.65, 0.65, 0.65, 0.65, 0.65, 0.65};
  for (int i = 0; i < ShelvesCarousel::kPages; ++i) EXPECT_EQ(ShelvesCarousel::sizeFactor(i, 3), expected[i]) << i;
}

TEST_F(ShelvesPageTest, AStoredShelfShowsOnePageInTheCentredColumn) {
  ShelvesPage* page = openEditor({false, localIdOf(repotest::kRentShelf)});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->width(), 1200);
  EXPECT_EQ(page->sideMargin(), 250);
  // The window is 1200 wide, and two margins of 250 leave 700 for the field.
  EXPECT_EQ(page->nameField()->width(), 700);
  EXPECT_EQ(page->nameField()->text(), QStringLiteral("اجاره"));
  EXPECT_EQ(page->mainButton()->text(), QStringLiteral("ثبت"));
  EXPECT_EQ(page->mainButton()->height(), 75);
  EXPECT_FALSE(page->searchBar());  // no agent page when editing

  // The stored banner colour 2 ticks the second circle; choosing 5 moves the tick.
  ASSERT_EQ(page->bannerCircles().size(), 7u);
  // Banner colours count from 1 and circles from 0, so colour 2 is circle 1, and the click on
  // circle 4 below chooses colour 5.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(page->bannerCircles()[i]->isSelected(), i == 1) << i;
  QTest::mouseClick(page->bannerCircles()[4], Qt::LeftButton);
  EXPECT_EQ(page->bloc().state().bannerColor, 5);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(page->bannerCircles()[i]->isSelected(), i == 4) << i;
}

TEST_F(ShelvesPageTest, TheCarouselDrawsTheChosenColourLargestAndMovesWithIt) {
  ShelvesPage* page = openEditor({});
  ASSERT_TRUE(page);
  ShelvesCarousel* carousel = page->carousel();
  EXPECT_EQ(carousel->currentPage(), 3);  // a new shelf starts at colour 3
  // Scrolling alone chooses the colour: page 5 in the middle means colour 5 in the state.
  carousel->scrollToPage(5);
  ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().color == 5; }));
  // The sizes follow in an animation: waited for, as a loaded machine draws its frames late.
  const double expected[] = {0.65, 0.65, 0.65, 0.75, 0.85, 1, 0.85, 0.75, 0.65};
  const auto settled = [&] {
    for (int i = 0; i < 9; ++i)
      if (std::abs(carousel->factorOf(i) - expected[i]) > 1e-9) return false;
    return true;
  };
  EXPECT_TRUE(repotest::waitFor(settled));
  // Repeats the comparison page by page, so that a timeout above also reports which page has the
  // wrong size.
  for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(carousel->factorOf(i), expected[i]) << i;
  // The chosen page stands in the middle, 400 wide.
  const QRectF chosen = carousel->pageRect(5);
  EXPECT_NEAR(chosen.center().x(), carousel->width() / 2.0, 1);
  EXPECT_NEAR(chosen.width(), ShelvesCarousel::kPageWidth, 0.01);
}

TEST_F(ShelvesPageTest, AFirstShelfCannotBeLeftWithoutOne) {
  ShelvesPage* page = openEditor({true, std::nullopt});
  ASSERT_TRUE(page);
  // The depth is taken before both ways out, the page's own back and the back key, and neither may
  // change it.
  const int depth = router->depth();
  page->back();
  EXPECT_TRUE(app::handleBackAction());  // the back key is answered by the page
  EXPECT_EQ(router->depth(), depth);
  EXPECT_EQ(router->currentPage(), page);
  EXPECT_TRUE(shownToasts().contains(QStringLiteral("ToastStatus.message|") + ShelvesPage::kFirstShelvesNeeded));
}

TEST_F(ShelvesPageTest, TheAgentPageComesAfterANameAndSavedThePageLeaves) {
  ShelvesPage* page = openEditor({});
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->searchBar());
  EXPECT_EQ(page->mainButton()->text(), QStringLiteral("ادامه"));
  // The name is still empty, so this click must leave the page index at 0 and only show the toast.
  QTest::mouseClick(page->mainButton(), Qt::LeftButton);
  EXPECT_EQ(page->pageIndex(), 0);
  EXPECT_TRUE(shownToasts().contains(QStringLiteral("ToastStatus.message|") + app::ShelvesBloc::kEmptyName));

  type(page->nameField()->lineEdit(), QStringLiteral("کمد تازه"));
  // With agents on offer the first page's button only turns to the agent page; the save belongs to
  // that second page.
  QTest::mouseClick(page->mainButton(), Qt::LeftButton);
  EXPECT_EQ(page->pageIndex(), 1);
  EXPECT_EQ(page->mainButton()->text(), QStringLiteral("ثبت"));
  // Back on the agent page goes to the shelf page, not out.
  EXPECT_TRUE(app::handleBackAction());
  EXPECT_EQ(page->pageIndex(), 0);
  // The typed name survived the way back, so one click leads to the agent page again, and the next
  // one saves.
  QTest::mouseClick(page->mainButton(), Qt::LeftButton);

  QPointer<ShelvesPage> guard = page;
  clearRequests();
  QTest::mouseClick(page->mainButton(), Qt::LeftButton);
  ASSERT_TRUE(repotest::waitFor([&] { return router->depth() == 1; }));
  EXPECT_EQ(requests(QStringLiteral("shelf")).size(), 1u);
}

TEST_F(ShelvesPageTest, SavedInItsOwnWindowTheWindowCloses) {
  app::Statics::multiWindowsMode = true;
  app::WindowManagerTaskbar& windows = app::WindowManagerTaskbar::instance();
  app::WindowEntry* entry = windows.openWindow(QStringLiteral("hashtag"), QStringLiteral("ویرایش کمد"),
                                               QStringLiteral("/hashtag"), QStringLiteral("shelf"), QStringLiteral("1"));
  ASSERT_TRUE(entry);
  // The id is copied because the entry may no longer exist once the window has closed.
  const QString id = entry->id;
  // The page stands inside the window's own scope and not on a router, so leaving has to close
  // that window.
  auto* page = new ShelvesPage(*app, app::ShelvesOpenModel{false, localIdOf(repotest::kRentShelf)}.toJson(),
                               entry->scope());
  // The shelf must be loaded first, as the submit sends the name and colours the initial event put
  // into the state.
  ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().status == ShelvesStatus::normal; }));
  page->bloc().add(app::ShelvesSubmitEvent{});
  ASSERT_TRUE(repotest::waitFor([&] { return windows.window(id) == nullptr; }));
}

TEST_F(ShelvesPageTest, SavedOnTheDesktopWindowThePageLeavesItsRouter) {
  app::Statics::multiWindowsMode = true;
  app::WindowManagerTaskbar& windows = app::WindowManagerTaskbar::instance();
  app::Router* desktop = windows.desktop()->router();
  ASSERT_TRUE(desktop);
  // Measured before the push: leaving must remove exactly the page pushed next and bring the
  // router back to this depth.
  const int depth = desktop->depth();
  ASSERT_TRUE(desktop->pushNamed(QStringLiteral("hashtag")));
  // The editor as the desktop router's top page (its route builder needs the running program).
  auto* page = new ShelvesPage(*app, app::ShelvesOpenModel{false, localIdOf(repotest::kRentShelf)}.toJson(),
                               desktop->currentPage());
  ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().status == ShelvesStatus::normal; }));
  page->bloc().add(app::ShelvesSubmitEvent{});
  ASSERT_TRUE(repotest::waitFor([&] { return desktop->depth() == depth; }));
  // Unlike a window of its own, the desktop window has to survive the save.
  EXPECT_TRUE(windows.window(QStringLiteral("desktop")));
}

TEST_F(ShelvesPageTest, Shots) {
  QDir().mkpath(shotsDir());
  const bool night = app::FColors::nightMode;
  // The scaffold's animation is off so that no picture catches it halfway.
  app::FScaffold::animate = false;
  for (const bool mode : {false, true}) {
    app::FColors::nightMode = mode;
    // The colours are set again after the flag changes and before a page opens, so each page is
    // built in the mode of its picture.
    app::FColors::setColors();
    const QString suffix = mode ? QStringLiteral("_night") : QStringLiteral("_day");

    ShelvesPage* edit = openEditor({false, localIdOf(repotest::kSaleShelf)});
    ASSERT_TRUE(edit);
    // Waits out the carousel's resize animation with 100 ms to spare, so that the sizes in the
    // picture are final.
    QTest::qWait(ShelvesCarousel::kResizeMs + 100);
    EXPECT_TRUE(window->grab().toImage().save(shotsDir() + QStringLiteral("/shelves_one_page") + suffix + ".png"));
    // Each editor is popped before the next opens, so every one stands directly on the blank home
    // page.
    router->pop();

    ShelvesPage* create = openEditor({true, std::nullopt});
    ASSERT_TRUE(create);
    type(create->nameField()->lineEdit(), QStringLiteral("کمد شمال"));
    QTest::qWait(ShelvesCarousel::kResizeMs + 100);
    EXPECT_TRUE(window->grab().toImage().save(shotsDir() + QStringLiteral("/shelves_first") + suffix + ".png"));
    QTest::mouseClick(create->mainButton(), Qt::LeftButton);
    // One agent is ticked so that the picture shows both states of a row.
    create->bloc().add(app::ShelvesAccessCheckedEvent{0, create->bloc().state().agents.front().id, true});
    QTest::qWait(ShelvesPage::kPageChangeMs + 100);
    EXPECT_TRUE(window->grab().toImage().save(shotsDir() + QStringLiteral("/shelves_agents") + suffix + ".png"));
    router->pop();
  }
  // Mode and colours are global and are put back for the tests that run later in the same process.
  app::FColors::nightMode = night;
  app::FColors::setColors();
}

}  // namespace
