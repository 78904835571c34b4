// The page frame (offline badge, status bar), the action bar, the back handler, the overlay
// with the dialog frame and the sheets, and the menu, message, input and check-list dialogs.

#include <QAbstractButton>
#include <algorithm>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>

#include <nlohmann/json.hpp>

#include "app/navigation/window_manager_taskbar.h"
#include "app/common/dialog/base_dialog.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/dialog/common_dialogs.h"
#include "app/common/util/user_util.h"
#include "app/common/util/utility.h"
#include "app/common/widget/f_action_bar.h"
#include "app/common/widget/f_back_handler.h"
#include "app/common/widget/f_check_box.h"
#include "app/common/widget/focus_ring.h"
#include "app/common/widget/f_input_view.h"
#include "app/common/widget/f_search_bar.h"
#include "app/common/widget/lottie_view.h"
#include "app/common/widget/simple_menu_widget.h"
#include "broadcast/event_bus.h"
#include "local_database/entities/user.h"
#include "local_database/entities/wallpapers.h"

#include "common_typing.h"
#include "frame_test_bed.h"

#include <gtest/gtest.h>

using app::ModalRoute;
using frametest::FrameBed;
using frametest::settle;

namespace {

// Finds a descendant by object name and type. A null root, such as a QPointer whose route has been
// deleted, gives null instead of a crash, and so does a name that is not there.
template <typename T = QWidget>
T* named(const QWidget* root, const char* name) {
  return root ? root->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

// Clicks the centre unless a point is given. QPoint(0, 0) counts as null in Qt and so means the
// centre too. The assertion leaves this helper alone; the calling test runs on after it.
void frameClick(QWidget* widget, QPoint at = {}) {
  ASSERT_NE(widget, nullptr);
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at.isNull() ? widget->rect().center() : at);
}

// A frameClick on the barrier, beside the dialog or sheet.
void clickBarrier(ModalRoute* route) { QTest::mouseClick(route, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3)); }

// Posts a connection value on the bed's bus and lets the pending events run, so a test can look at
// the frames right after the call.
void post(FrameBed& bed, const nlohmann::ordered_json& value) {
  bed.bus().post("online_changed", value);
  settle();
}

}  // namespace

// ---- FScaffold ----

TEST(FScaffold, TheBadgeShowsAtOnceWhenOpenedOfflineGoesAtOnceAndComesBackAfter350ms) {
  // A frame made in a fresh bed finds itself offline. That is the state at opening, so the badge
  // is there without the wait that a later loss of the connection brings.
  FrameBed bed;
  auto* frame = new app::FScaffold(new QWidget, bed.window());
  frame->resize(600, 400);
  frame->show();
  EXPECT_FALSE(frame->isOnline());
  EXPECT_TRUE(frame->isBadgeShown());
  EXPECT_TRUE(frame->badge()->isVisible());
  EXPECT_FALSE(frame->registrantId().isEmpty());

  post(bed, true);
  EXPECT_TRUE(frame->isOnline());
  EXPECT_FALSE(frame->isBadgeShown());
  EXPECT_FALSE(frame->badge()->isVisible());

  // Started before the post, so the time measured covers the whole delay. The badge must stay away
  // for 300 ms, which leaves 50 ms of the 350 as slack for a slow run; the exact lower bound is
  // checked after it has appeared.
  QElapsedTimer clock;
  clock.start();
  post(bed, false);
  EXPECT_FALSE(frame->isOnline());
  while (clock.elapsed() < 300) {
    EXPECT_FALSE(frame->isBadgeShown()) << "at " << clock.elapsed() << " ms";
    QTest::qWait(20);
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame->isBadgeShown(); }, 2000));
  EXPECT_GE(clock.elapsed(), app::FScaffold::badgeDelayMs);
  EXPECT_TRUE(frame->badge()->isVisible());
  // Bottom-left corner: 12 from the left, 10 above the bottom in single-window mode.
  EXPECT_EQ(frame->badge()->geometry(), QRect(12, 400 - 10 - 38, 38, 38));

  // Anything but a flag changes nothing.
  for (const auto& odd : {nlohmann::ordered_json("true"), nlohmann::ordered_json(1), nlohmann::ordered_json()}) {
    post(bed, odd);
    EXPECT_FALSE(frame->isOnline());
    EXPECT_TRUE(frame->isBadgeShown());
  }
}

TEST(FScaffold, AReturnWithinTheDelayKeepsTheBadgeAway) {
  FrameBed bed;
  auto* frame = new app::FScaffold(new QWidget, bed.window());
  // Going online first takes away the badge shown at opening. The loss then starts the delay, and
  // the return must cancel it: 100 ms past its end there is still no badge.
  post(bed, true);
  post(bed, false);
  post(bed, true);
  QTest::qWait(app::FScaffold::badgeDelayMs + 100);
  EXPECT_TRUE(frame->isOnline());
  EXPECT_FALSE(frame->isBadgeShown());
}

TEST(FScaffold, FramesMadeTogetherFollowTheBusSeparatelyAndOneClosedEarlyDoesNotFail) {
  FrameBed bed;
  auto* first = new app::FScaffold(new QWidget, bed.window());
  auto* second = new app::FScaffold(new QWidget, bed.window());
  // Each frame registers under an id of its own, so removing one does not take the other off the
  // bus.
  EXPECT_NE(first->registrantId(), second->registrantId());
  post(bed, true);
  // Deleted while it follows the bus. The next post must reach the second frame and not the one
  // that is gone.
  delete first;
  post(bed, false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return second->isBadgeShown(); }, 2000));

  // A frame that goes within the delay.
  post(bed, true);
  auto* third = new app::FScaffold(new QWidget, bed.window());
  post(bed, false);
  // Goes while its badge delay may still be running. The wait below passes the end of that delay,
  // so a timer outliving its frame would show itself here.
  delete third;
  QTest::qWait(app::FScaffold::badgeDelayMs + 100);
  EXPECT_TRUE(second->isBadgeShown());
}

TEST(FScaffold, WithoutARootItDoesNotFollowTheConnection) {
  FrameBed bed;
  // Keeps the router so it can be put back. The global is null just while the frame is
  // constructed, which is when the frame looks for it.
  const QPointer<app::Router> router = app::Statics::routerKey;
  app::Statics::routerKey = nullptr;
  app::FScaffold frame(new QWidget);
  app::Statics::routerKey = router;
  // An empty id means the frame registered nowhere. It then counts as online and shows no badge,
  // though a frame with a router would start offline in this bed.
  EXPECT_TRUE(frame.registrantId().isEmpty());
  EXPECT_TRUE(frame.isOnline());
  EXPECT_FALSE(frame.isBadgeShown());
}

TEST(FScaffold, TheStatusBarColoursAreHandedOverAndOnlyAChangeIsAppliedAgain) {
  FrameBed bed;
  // Construction alone sets the bar: without options the colour is the dark primary one, with the
  // light flag on.
  app::FScaffold plain(new QWidget);
  EXPECT_EQ(app::Utility::statusBarStyle(), (app::Utility::StatusBarStyle{app::FColors::colorPrimaryDark, true}));

  app::FScaffold::Options options;
  options.statusBarColor = QColor(Qt::red);
  options.lightStatusBar = false;
  app::FScaffold red(new QWidget, options);
  EXPECT_EQ(app::Utility::statusBarStyle(), (app::Utility::StatusBarStyle{QColor(Qt::red), false}));

  // The same colour again is not applied; another one is, with dark icons by day when the
  // lightness is not given.
  app::Utility::setStatusBarColor(Qt::black, true);
  // Black was set past the frame, which still remembers red as its last colour. The call is
  // therefore dropped although the lightness differs, and black stays.
  red.setStatusBar(QColor(Qt::red), true);
  EXPECT_EQ(app::Utility::statusBarStyle()->color, QColor(Qt::black));
  red.setStatusBar(QColor(Qt::blue), std::nullopt);
  EXPECT_EQ(app::Utility::statusBarStyle(), (app::Utility::StatusBarStyle{QColor(Qt::blue), !app::FColors::nightMode}));

  // With the switch off neither the construction nor a later call touches the status bar, so the
  // blue set before stays instead of green or yellow.
  options.statusBarSwitch = false;
  options.statusBarColor = QColor(Qt::green);
  app::FScaffold silent(new QWidget, options);
  silent.setStatusBar(QColor(Qt::yellow), true);
  EXPECT_EQ(app::Utility::statusBarStyle()->color, QColor(Qt::blue));
}

TEST(FScaffold, InMultiWindowModeTheBodyLeavesRoomForTheTaskbar) {
  FrameBed bed;
  // Set before the frame is made and reset at the end; the flag is global and would change the
  // layout in later tests.
  app::Statics::multiWindowsMode = true;
  auto* body = new QWidget;
  auto* frame = new app::FScaffold(body, bed.window());
  frame->resize(500, 400);
  frame->show();
  // The taskbar takes 45 of the 400, which leaves 355 for the body. The badge is raised by 60
  // instead of 10, so its top is at 302.
  EXPECT_EQ(body->geometry(), QRect(0, 0, 500, 355));
  EXPECT_EQ(frame->badge()->geometry(), QRect(12, 400 - 60 - 38, 38, 38));
  app::Statics::multiWindowsMode = false;
}

// ---- FActionBar ----

namespace {
// Gives the first action bar found below the page, which is enough for pages that have one.
app::FActionBar* barOf(QWidget* page) { return page->findChild<app::FActionBar*>(); }

// Pages with an action bar; the second one has a back action when `backAction` is set.
FrameBed::PageBuilder barPages(std::function<void()> backAction = {}) {
  // The route name becomes the title and decides about the back action: pages other than "second"
  // go without one and keep the default pop.
  return [backAction](const QString& name) -> QWidget* {
    app::ScaffoldBody::Options options;
    options.title = name;
    options.pageIcon = QStringLiteral("cog");
    if (name == QLatin1String("second")) options.backAction = backAction;
    return new app::FScaffold(new app::ScaffoldBody(options, new QWidget));
  };
}
}  // namespace

TEST(FActionBar, SingleWindowModeHasNoWindowButtonsAndAnInactivePageIconWithoutAnAction) {
  FrameBed bed;
  app::FActionBar::Options options;
  options.title = QStringLiteral("فایل ها");
  options.pageIcon = QStringLiteral("cog");
  // The icon is still there without an action but cannot be clicked. In multi-window mode it would
  // be missing.
  app::FActionBar bar(options);
  EXPECT_EQ(bar.closeButton(), nullptr);
  EXPECT_EQ(bar.minimiseButton(), nullptr);
  ASSERT_NE(bar.pageIconButton(), nullptr);
  EXPECT_FALSE(bar.pageIconButton()->isEnabled());

  int runs = 0;
  options.pageAction = [&] { ++runs; };
  auto* trailing = new QWidget;
  trailing->setFixedSize(30, 30);
  // Given a parent, a size and shown, because the clicks below go to real positions inside the
  // bar.
  app::FActionBar active(options, trailing, bed.window());
  active.resize(600, 50);
  active.show();
  EXPECT_TRUE(active.pageIconButton()->isEnabled());
  frameClick(active.pageIconButton());
  frameClick(trailing);
  // One run comes from the icon and one from the trailing widget, so a click on the trailing
  // widget runs the page action as well.
  EXPECT_EQ(runs, 2);

  // Switching the icon off wins over the action that is still set in the options.
  options.showPageIcon = false;
  EXPECT_EQ(app::FActionBar(options).pageIconButton(), nullptr);

  app::FCloseMinimizeButton pair;
  EXPECT_EQ(pair.closeButton(), nullptr);
  EXPECT_EQ(pair.minimiseButton(), nullptr);
}

TEST(FActionBar, TheBackButtonShowsOnlyWhenTheRouterCanGoBackAndPopsIt) {
  FrameBed bed(barPages());
  // The first page is the bottom of the stack, at depth 1. There is nothing to go back to, so its
  // back button is hidden.
  QWidget* first = bed.router->currentPage();
  EXPECT_FALSE(barOf(first)->backButton()->isVisible());
  bed.router->pushNamed(QStringLiteral("second"));
  settle();
  QWidget* second = bed.router->currentPage();
  ASSERT_NE(second, first);
  EXPECT_TRUE(barOf(second)->backButton()->isVisible());
  frameClick(barOf(second)->backButton());
  settle();
  EXPECT_EQ(bed.router->depth(), 1);
}

TEST(FActionBar, AGivenBackActionReplacesThePop) {
  int backs = 0;
  FrameBed bed(barPages([&] { ++backs; }));
  bed.router->pushNamed(QStringLiteral("second"));
  settle();
  frameClick(barOf(bed.router->currentPage())->backButton());
  EXPECT_EQ(backs, 1);
  // Both pages are still there: the given action ran in place of the pop, not in addition to it.
  EXPECT_EQ(bed.router->depth(), 2);
}

TEST(FActionBar, ALongPressOnTheTitleShowsItWhole) {
  FrameBed bed;
  app::FActionBar::Options options;
  options.title = QStringLiteral("عنوانی بسیار بلند برای یک صفحه");
  auto* bar = new app::FActionBar(options, nullptr, bed.window());
  bar->resize(600, 50);
  bar->show();
  // Remembers the children present before the press, so what is counted later are widgets the long
  // press added and not the bar itself.
  const QSet<QObject*> before(bed.window()->children().begin(), bed.window()->children().end());
  QTest::mousePress(bar->titleView(), Qt::LeftButton, Qt::NoModifier, bar->titleView()->rect().center());
  // Holds the button 100 ms longer than the press needs, and releases it only then.
  QTest::qWait(app::FActionBar::longPressMs + 100);
  QTest::mouseRelease(bar->titleView(), Qt::LeftButton, Qt::NoModifier, bar->titleView()->rect().center());
  int bubbles = 0;
  for (QObject* child : bed.window()->children())
    if (!before.contains(child) && child->isWidgetType() && static_cast<QWidget*>(child)->isVisible()) ++bubbles;
  EXPECT_EQ(bubbles, 1);

  // A new title is the one the long press shows.
  bar->setTitle(QStringLiteral("فولوان تازه"));
  EXPECT_EQ(bar->options().title, QStringLiteral("فولوان تازه"));

  // A short press shows nothing.
  const QSet<QObject*> after(bed.window()->children().begin(), bed.window()->children().end());
  QTest::mouseClick(bar->titleView(), Qt::LeftButton);
  QTest::qWait(app::FActionBar::longPressMs + 100);
  // Visibility is not asked here, unlike above: after a short press not even a hidden new widget
  // may have been added.
  int more = 0;
  for (QObject* child : bed.window()->children())
    if (!after.contains(child) && child->isWidgetType()) ++more;
  EXPECT_EQ(more, 0);
}

TEST(FActionBar, InAWindowCloseAndMinimiseActOnThatWindowAndThePageIconNeedsAnAction) {
  app::Statics::multiWindowsMode = true;
  // The manager is shared by the whole program, so the test begins and ends by closing its
  // windows.
  app::WindowManagerTaskbar& manager = app::WindowManagerTaskbar::instance();
  manager.closeAllWindow();
  app::WindowEntry* notes = manager.openWindow("notes", "یادداشت", "/notes", "icon", "note");
  app::WindowEntry* map = manager.openWindow("map", "نقشه", "/map", "icon", "map");
  // The ids are copied because the buttons below close a window, and its entry must not be read
  // after that. Later checks go through the manager by id.
  const QString notesId = notes->id, mapId = map->id;

  app::FActionBar::Options options;
  options.pageIcon = QStringLiteral("cog");
  // The bar finds its window through its parent, the scope of the map window. Without a page
  // action it leaves the icon out, while the window buttons are there.
  auto* withoutAction = new app::FActionBar(options, nullptr, map->scope());
  EXPECT_EQ(withoutAction->pageIconButton(), nullptr);
  ASSERT_NE(withoutAction->closeButton(), nullptr);
  options.pageAction = [] {};
  auto* mapBar = new app::FActionBar(options, nullptr, map->scope());
  EXPECT_NE(mapBar->pageIconButton(), nullptr);
  // The offset of a minimised window is worked out from this size, so it is set before the button
  // is clicked.
  map->scope()->resize(800, 600);

  mapBar->minimiseButton()->click();
  ASSERT_NE(manager.window(mapId), nullptr);
  EXPECT_TRUE(manager.window(mapId)->isMinimizing);
  // Buttons are 140 wide and the map was opened second, so x is 140 + 70 = 210. Half of the 45
  // high taskbar above the bottom edge gives y = 577.5.
  EXPECT_EQ(manager.window(mapId)->targetOffset, QPointF(140 * 1 + 70, 600 - 22.5));  // the middle of the second button

  // The pair of buttons works without a bar and likewise finds its window from the parent. Closing
  // notes leaves the minimised map alone.
  auto* notesPair = new app::FCloseMinimizeButton(std::nullopt, notes->scope());
  notesPair->closeButton()->click();
  EXPECT_EQ(manager.window(notesId), nullptr);

  // A bar outside every window leaves the windows alone.
  app::FActionBar loose(options);
  loose.closeButton()->click();
  loose.minimiseButton()->click();
  EXPECT_NE(manager.window(mapId), nullptr);
  manager.closeAllWindow();
  app::Statics::multiWindowsMode = false;
}

// A page of the desktop window (the add-channel page, a profile the main screen opens at start)
// has no window of its own: its close leaves the page as its back button does, running the
// page's back action (which says why where the page may not be left yet), and it shows no
// minimise button, the desktop never being minimised. In a window both act on the window.
TEST(FActionBar, OnTheDesktopCloseLeavesThePageAsBackDoesAndNoMinimiseShows) {
  app::Statics::multiWindowsMode = true;
  app::WindowManagerTaskbar& manager = app::WindowManagerTaskbar::instance();
  manager.closeAllWindow();
  QWidget* desktop = manager.desktop()->scope();
  // The visibility checks below hold only when the bar's ancestors are shown too, so the desktop
  // gets a size and is shown.
  desktop->resize(800, 600);
  desktop->show();
  int backs = 0;
  app::FActionBar::Options options;
  options.title = QStringLiteral("افزودن کانال جدید");
  options.backAction = [&] { ++backs; };
  auto* bar = new app::FActionBar(options, nullptr, desktop);
  bar->resize(800, 50);
  bar->show();
  ASSERT_NE(bar->closeButton(), nullptr);
  EXPECT_TRUE(bar->closeButton()->isVisible());
  EXPECT_FALSE(bar->minimiseButton()->isVisible()) << "nothing to minimise the desktop into";
  bar->closeButton()->click();
  EXPECT_EQ(backs, 1);
  // The desktop itself must still be there: its close button leaves a page and does not close a
  // window.
  EXPECT_NE(manager.desktop(), nullptr);

  app::WindowEntry* window = manager.openWindow("channel", "افزودن کانال جدید", "/main/channel", "icon", "channel");
  const QString id = window->id;
  window->scope()->resize(800, 600);
  window->scope()->show();
  // The same options with the same back action, this time inside a window, so any difference comes
  // from where the bar stands.
  auto* windowed = new app::FActionBar(options, nullptr, window->scope());
  windowed->show();
  EXPECT_TRUE(windowed->minimiseButton()->isVisible());
  windowed->closeButton()->click();
  EXPECT_EQ(manager.window(id), nullptr);
  EXPECT_EQ(backs, 1) << "a window's close does not run the page's back";
  // The desktop outlives the test, so its bar is deleted by hand. It would otherwise keep a back
  // action that refers to the local counter.
  delete bar;
  desktop->hide();
  manager.closeAllWindow();
  app::Statics::multiWindowsMode = false;
}

// ---- FBackHandler ----

TEST(FBackHandler, DesktopAllowsBackAWindowPopsOrClosesOnItsFirstPage) {
  // A manager of its own instead of the shared instance, so no windows from other tests are in it.
  // With none open the desktop is active, and true lets the back action go ahead.
  app::WindowManagerTaskbar manager;
  EXPECT_TRUE(app::FBackHandler::handle(nullptr, manager));  // the desktop window

  app::WindowEntry* window = manager.openWindow("notes", "یادداشت", "/notes", "icon", "note");
  const QString id = window->id;
  // Puts a second page on the window's stack. Back then pops that page and returns false, because
  // it has been dealt with, and the window stays open.
  window->router()->pushNamed(QStringLiteral("note_create"));
  ASSERT_TRUE(window->router()->canPop());
  EXPECT_FALSE(app::FBackHandler::handle(nullptr, manager));
  EXPECT_EQ(window->router()->depth(), 1);
  EXPECT_NE(manager.window(id), nullptr);

  EXPECT_TRUE(window->isOnInitialPage);
  // On the first page the same call closes the window. It returns false again, and the desktop
  // becomes the active window.
  EXPECT_FALSE(app::FBackHandler::handle(nullptr, manager));
  EXPECT_EQ(manager.window(id), nullptr);
  EXPECT_EQ(manager.activeWindowId(), "desktop");
}

// ---- Dialog frame ----

namespace {
// A body of known height that can be found by its name. It takes the rebuild callback of the
// builder signature without using it.
QWidget* plainBody(QWidget* parent, const std::function<void()>&) {
  auto* body = new QWidget(parent);
  body->setObjectName(QStringLiteral("plainBody"));
  body->setFixedHeight(120);
  return body;
}
}  // namespace

TEST(BaseDialog, WithoutAHeaderThereIsNoTitleIconOrCloseAndTheBodyStartsAtTheTop) {
  FrameBed bed;
  app::DialogInfo info;
  info.title = QStringLiteral("عنوان");
  info.icon = QStringLiteral("cog");
  // The title and the icon are set all the same, to show that a dialog without a header leaves
  // them out.
  info.hasHeader = false;
  info.hasDivider = false;
  info.builder = plainBody;
  QPointer<ModalRoute> route = app::BaseDialog(info).show(bed.window());
  ASSERT_TRUE(route);
  EXPECT_EQ(named(route, app::BaseDialog::titleName), nullptr);
  EXPECT_EQ(named(route, app::BaseDialog::closeName), nullptr);
  QWidget* body = named(route, "plainBody");
  ASSERT_NE(body, nullptr);
  // The card has a margin of 10 on each side. With no header the body starts right at it, and the
  // default width of 550 comes to 570.
  EXPECT_EQ(body->mapTo(route->content(), QPoint(0, 0)), QPoint(10, 10));
  EXPECT_EQ(route->content()->width(), 550 + 20);

  info.hasHeader = true;
  // An empty title leaves out the title label alone; the header keeps its close button and its
  // height of 55.
  info.title.clear();
  QPointer<ModalRoute> untitled = app::BaseDialog(info).show(bed.window());
  EXPECT_EQ(named(untitled, app::BaseDialog::titleName), nullptr);
  EXPECT_NE(named(untitled, app::BaseDialog::closeName), nullptr);
  // Header 55, then a gap of 10.
  EXPECT_EQ(named(untitled, "plainBody")->mapTo(untitled->content(), QPoint(0, 0)).y(), 10 + 55 + 10);
}

TEST(BaseDialog, TheBarrierClosesItUnlessSaidOtherwiseAndTheRouteCoversTheWholeWindow) {
  FrameBed bed;
  app::DialogInfo info;
  info.title = QStringLiteral("پیام");
  info.builder = plainBody;
  QPointer<ModalRoute> route = app::BaseDialog(info).show(bed.window());
  // The route is as large as the window, so the barrier catches clicks anywhere beside the card.
  EXPECT_EQ(route->geometry(), bed.window()->rect());
  EXPECT_EQ(ModalRoute::top(bed.window()), route);
  clickBarrier(route);
  settle();
  // The pointer is a QPointer and turns null once the closed route has been deleted, which is how
  // these tests tell that a dialog is gone.
  EXPECT_FALSE(route);

  info.barrierDismissible = false;
  route = app::BaseDialog(info).show(bed.window());
  clickBarrier(route);
  settle();
  ASSERT_TRUE(route);
  // A frameClick on the card keeps it too.
  frameClick(route->content());
  settle();
  EXPECT_TRUE(route);
}

// A dialog over a dialog darkens the window once: the page behind reads as dark under two as under
// one, and when the lower one goes the upper one takes the dimming over.
TEST(BaseDialog, ADialogOverADialogAddsNoSecondDimming) {
  FrameBed bed;
  app::DialogInfo info;
  info.title = QStringLiteral("پیام");
  info.builder = plainBody;
  const QPoint corner(3, 3);  // outside every card
  // Draws the whole window with all that lies on it and reads one pixel near the corner, where
  // only the page and the dimming can be seen.
  const auto shade = [&] { return bed.window()->grab().toImage().pixelColor(corner); };
  const QColor bare = shade();
  QPointer<ModalRoute> first = app::BaseDialog(info).show(bed.window());
  settle();
  const QColor once = shade();
  EXPECT_LT(once.lightness(), bare.lightness());
  QPointer<ModalRoute> second = app::BaseDialog(info).show(bed.window());
  settle();
  EXPECT_EQ(ModalRoute::top(bed.window()), second);
  EXPECT_EQ(shade(), once) << "twice dimmed: " << shade().name().toStdString() << " for " << once.name().toStdString();
  // Takes away the lower route, the one that was there first. The shade has to stay the same, so
  // the upper route now carries the dimming.
  first->pop();
  settle();
  EXPECT_EQ(shade(), once);
  second->pop();
  settle();
  EXPECT_EQ(shade(), bare);
}

// One veil, animations running as a user sees them, by day and by night: two and three routes
// deep, a menu whose row opens the next one while it still fades out, a dialog opened before the
// one below it closes, and the question whether to close the program over a sheet leave the page
// behind no darker than one route (or the question alone) does.
TEST(BaseDialog, HoweverDeepAndHoweverReplacedThePageBehindIsDimmedOnce) {
  // A way of opening routes over each other. The function may wait for stages in between, and the
  // loop below waits for the final state.
  struct Case {
    const char* name;
    // Opens what the case opens over the window; the shade is read once all has settled.
    std::function<void(QWidget* window)> open;
    bool exitQuestion = false;  // compared with the question alone, not with one route
  };
  // Gives back the route, so that a case can close this dialog while others stay.
  const auto dialog = [](QWidget* window) {
    app::DialogInfo info;
    info.title = QStringLiteral("پیام");
    info.builder = plainBody;
    return app::BaseDialog(info).show(window);
  };
  const auto sheet = [](QWidget* window) {
    app::ConfirmBottomSheet confirm;
    confirm.message = QStringLiteral("آیا مطمئن هستید؟");
    return confirm.show(window);
  };
  const Case cases[] = {
      {"two dialogs", [&](QWidget* w) {
         dialog(w);
         dialog(w);
       }},
      {"three deep, a sheet on top", [&](QWidget* w) {
         dialog(w);
         dialog(w);
         sheet(w);
       }},
      {"a menu's row opens a sheet",
       [&](QWidget* w) {
         app::MenuDialog menu;
         menu.items = {app::MenuModel(QStringLiteral("واحد 1")), app::MenuModel(QStringLiteral("واحد 2"))};
         // The window pointer and the function are captured by value, so the callback does not
         // depend on the variables of the case that sets it.
         menu.onSelected = [w, sheet](int) { sheet(w); };
         QPointer<ModalRoute> route = menu.show(w);
         // Waits until the menu has faded in, so the click falls on a menu that is fully open and
         // the sheet comes up while it fades out.
         ASSERT_TRUE(QTest::qWaitFor([&] { return route->isShown(); }, 2000));
         frameClick(route->content()->findChildren<app::SimpleMenuWidget*>().value(0));
         ASSERT_TRUE(QTest::qWaitFor([&] { return ModalRoute::stack(w).size() == 1; }, 2000));
       }},
      {"one closed while the next opens",
       [&](QWidget* w) {
         QPointer<ModalRoute> first = dialog(w);
         ASSERT_TRUE(QTest::qWaitFor([&] { return first->isShown(); }, 2000));
         // The first dialog starts to close and the second opens right away, so for a while one
         // fades out as the other fades in.
         first->pop();
         dialog(w);
       }},
      {"one opened, then the one below closed",
       [&](QWidget* w) {
         QPointer<ModalRoute> first = dialog(w);
         QPointer<ModalRoute> second = dialog(w);
         // Both are open before the lower one goes, so the upper one has to take the dimming over
         // from a route that had it in full.
         ASSERT_TRUE(QTest::qWaitFor([&] { return second->isShown(); }, 2000));
         first->pop();
       }},
      {"the exit question over a sheet",
       [&](QWidget* w) {
         sheet(w);
         (new app::ExitAlert(w))->show();
       },
       true},
  };
  for (const bool night : {false, true}) {
    FrameBed bed({}, {1000, 700}, night);
    // Switched on after the bed has been built and off again at the end. The other tests look at
    // routes right after opening or closing them.
    ModalRoute::animate = true;
    const QPoint corner(3, 3);  // outside every card and sheet
    const auto shade = [&] { return bed.window()->grab().toImage().pixelColor(corner); };
    // Nothing fading in or out, nothing left to delete.
    const auto settled = [&] {
      // Looks at the direct children of the window, not at the stack, so a route still fading out
      // is waited for as well. With no routes left the condition holds at once.
      const auto routes = bed.window()->findChildren<ModalRoute*>(Qt::FindDirectChildrenOnly);
      return std::all_of(routes.begin(), routes.end(), [](ModalRoute* r) { return r->isShown(); });
    };
    const auto closeAll = [&] {
      for (ModalRoute* route : ModalRoute::stack(bed.window())) route->pop();
      // The exit question is not one of the routes and is deleted directly. Where a case did not
      // open one the pointer is null, and deleting null does nothing.
      delete bed.window()->findChild<app::ExitAlert*>();
      ASSERT_TRUE(QTest::qWaitFor([&] { return bed.window()->findChildren<ModalRoute*>().isEmpty(); }, 2000));
    };
    // Three shades are taken first in each mode: the bare page, the page under one dialog and the
    // page under the exit question. The cases are measured against these.
    const QColor bare = shade();
    dialog(bed.window());
    ASSERT_TRUE(QTest::qWaitFor(settled, 2000));
    const QColor once = shade();
    EXPECT_LT(once.lightness(), bare.lightness());
    closeAll();
    (new app::ExitAlert(bed.window()))->show();
    settle();
    const QColor question = shade();
    EXPECT_LT(question.lightness(), bare.lightness());
    closeAll();
    for (const Case& c : cases) {
      // Adds the case and the mode to each failure message inside the loop.
      SCOPED_TRACE(std::string(c.name) + (night ? " by night" : " by day"));
      c.open(bed.window());
      ASSERT_TRUE(QTest::qWaitFor(settled, 2000));
      settle();
      const QColor expected = c.exitQuestion ? question : once;
      // Compared by name, so a failure prints the two colours as readable text.
      EXPECT_EQ(shade().name().toStdString(), expected.name().toStdString()) << "lightness " << shade().lightness() << " for " << expected.lightness();
      closeAll();
      // The page must be as bright as before once everything has closed, so no case leaves dimming
      // behind for the next one.
      EXPECT_EQ(shade().name().toStdString(), bare.name().toStdString()) << "after closing";
    }
    ModalRoute::animate = false;
  }
}

TEST(BaseDialog, TheCloseButtonRunsOnCloseInsteadAndEscapeIsTheBackAction) {
  FrameBed bed;
  int closes = 0;
  app::DialogInfo info;
  info.title = QStringLiteral("پیام");
  info.builder = plainBody;
  // A given onClose takes the place of closing: after the click the count is 1 and the route is
  // still open. The caller then has to close it.
  info.onClose = [&] { ++closes; };
  QPointer<ModalRoute> route = app::BaseDialog(info).show(bed.window());
  frameClick(named(route, app::BaseDialog::closeName));
  settle();
  EXPECT_EQ(closes, 1);
  ASSERT_TRUE(route);

  QTest::keyClick(route, Qt::Key_Escape);
  settle();
  EXPECT_FALSE(route);

  // Without the callback the close button closes the dialog itself again.
  info.onClose = {};
  route = app::BaseDialog(info).show(bed.window());
  frameClick(named(route, app::BaseDialog::closeName));
  settle();
  EXPECT_FALSE(route);

  // A dialog that refuses the back action.
  info.backAllowed = false;
  route = app::BaseDialog(info).show(bed.window());
  QTest::keyClick(route, Qt::Key_Escape);
  settle();
  EXPECT_TRUE(route);
}

TEST(BaseDialog, TheSearchReachesTheCallerBeforeEveryRebuild) {
  FrameBed bed;
  QStringList calls;
  QString filter;
  app::DialogInfo info;
  info.title = QStringLiteral("جستجو");
  info.hasSearch = true;
  // Stores the text that the builder below reads. The order matters, for a rebuild that came first
  // would show the rows of the previous text.
  info.onSearch = [&](const QString& text) {
    calls << "search " + text;
    filter = text;
  };
  info.builder = [&](QWidget* parent, const std::function<void()>&) -> QWidget* {
    calls << "build " + filter;
    return new QWidget(parent);
  };
  QPointer<ModalRoute> route = app::BaseDialog(info).show(bed.window());
  auto* search = named<app::FSearchBar>(route, app::BaseDialog::searchName);
  ASSERT_NE(search, nullptr);
  QTest::keyClicks(search->lineEdit(), "ab");
  // The first build happens on opening, with no text. Each typed character then gives one search
  // followed by one build.
  EXPECT_EQ(calls, (QStringList{"build ", "search a", "build a", "search ab", "build ab"}));
}

TEST(BaseDialog, TheFocusStaysInsideTheTopDialog) {
  FrameBed bed;
  auto* behind = new QLineEdit(bed.window());
  behind->show();
  behind->setFocus();
  app::DialogInfo info;
  info.title = QStringLiteral("پیام");
  info.builder = [](QWidget* parent, const std::function<void()>&) -> QWidget* { return new QLineEdit(parent); };
  QPointer<ModalRoute> route = app::BaseDialog(info).show(bed.window());
  EXPECT_FALSE(behind->hasFocus());
  // Tries to move the focus behind the open dialog. After the events have run it must be back on
  // the route or on something inside it.
  behind->setFocus();
  settle();
  QWidget* focused = QApplication::focusWidget();
  EXPECT_TRUE(focused == route || route->isAncestorOf(focused));
  // A key typed now goes nowhere behind the dialog.
  QTest::keyClicks(QApplication::focusWidget(), "x");
  EXPECT_TRUE(behind->text().isEmpty());
}

TEST(BaseDialog, AToastShownWhileItIsOpenStandsAboveIt) {
  FrameBed bed;
  app::DialogInfo info;
  info.title = QStringLiteral("پیام");
  info.builder = plainBody;
  QPointer<ModalRoute> route = app::BaseDialog(info).show(bed.window());
  // The toast is expected as a child of the open route. As a child of the window's page it could
  // end up below the dialog.
  const int before = static_cast<int>(route->children().size());
  app::Utility::showSnack(QStringLiteral("رمز اشتباه است"), true);
  EXPECT_EQ(route->children().size(), before + 1);
}

TEST(BaseDialog, ABodyRebuiltKeepsItsListWhereItWasScrolled) {
  FrameBed bed;
  std::function<void()> rebuildNow;
  app::DialogInfo info;
  info.title = QStringLiteral("فهرست");
  info.builder = [&](QWidget* parent, const std::function<void()>& rebuild) -> QWidget* {
    // Keeps the callback the dialog hands to its builder, so that the test can ask for a rebuild
    // later.
    rebuildNow = rebuild;
    auto* area = new QScrollArea(parent);
    auto* rows = new QWidget;
    // Rows of 2000 in an area of 200 leave more than enough room to scroll to 700.
    rows->setFixedHeight(2000);
    area->setWidget(rows);
    area->setFixedHeight(200);
    return area;
  };
  QPointer<ModalRoute> route = app::BaseDialog(info).show(bed.window());
  settle();
  auto* list = route->content()->findChild<QScrollArea*>();
  list->verticalScrollBar()->setValue(700);
  ASSERT_EQ(list->verticalScrollBar()->value(), 700);
  rebuildNow();
  settle();
  const auto areas = route->content()->findChildren<QScrollArea*>();
  // Exactly one list is left, so the old body has gone. The builder made a new one that starts at
  // 0, and the frame has carried the 700 over to it.
  ASSERT_EQ(areas.size(), 1);
  EXPECT_EQ(areas.front()->verticalScrollBar()->value(), 700);
}

// ---- Sheets ----

TEST(ConfirmBottomSheet, DefaultTextsAndOneButtonAcrossTheRowWithoutCancelAndThird) {
  const app::ConfirmBottomSheet sheet;
  EXPECT_EQ(sheet.title, QStringLiteral("آیا مطمئن هستید؟"));
  EXPECT_EQ(sheet.confirmText, QStringLiteral("آره، مطمئنم"));
  EXPECT_EQ(sheet.cancelText, QString::fromUtf8("منص\u0640\u0640\u0640رف شدم"));
  // The text is stretched by three of the Arabic lengthening characters, U+0640, which are counted
  // here because they are easily lost in editing.
  EXPECT_EQ(sheet.cancelText.count(QChar(0x0640)), 3);
  EXPECT_TRUE(sheet.showCancel);
  EXPECT_FALSE(sheet.showThird);
  EXPECT_TRUE(sheet.dismissible);

  FrameBed bed;
  app::ConfirmBottomSheet single;
  single.message = QStringLiteral("پیام");
  single.showCancel = false;
  QPointer<ModalRoute> route = single.show(bed.window());
  QWidget* row = named(route, "confirmSheetButtons");
  ASSERT_NE(row, nullptr);
  const auto buttons = row->findChildren<QAbstractButton*>();
  ASSERT_EQ(buttons.size(), 1);
  // A single button fills the row, with 12 allowed for margins.
  EXPECT_GE(buttons.front()->width(), row->width() - 12);
  // Without an animation the title stands 30 below the top; in single-window mode the
  // buttons end 10 above the bottom.
  EXPECT_EQ(named(route, "confirmSheetTitle")->y(), 30);
  // QRect::bottom() is the last row inside the rectangle, hence the extra 1 here and in the check
  // against the window's height.
  EXPECT_EQ(route->content()->height() - row->geometry().bottom() - 1, 10);
  EXPECT_EQ(route->content()->width(), 500);
  EXPECT_EQ(route->content()->geometry().bottom(), bed.window()->height() - 1);

  // The sheet is a set of values that can be changed and shown again. The route opened before
  // keeps its one button.
  single.showThird = true;
  single.showCancel = true;
  QPointer<ModalRoute> three = single.show(bed.window());
  EXPECT_EQ(named(three, "confirmSheetButtons")->findChildren<QAbstractButton*>().size(), 3);
}

TEST(ConfirmBottomSheet, TheAnimationPlaysOverAndOverAboveTheTitleAndAMissingFileLeavesTheBoxEmpty) {
  FrameBed bed;
  app::ConfirmBottomSheet sheet;
  sheet.message = QStringLiteral("حذف شود؟");
  sheet.animation = frametest::standInAnimation(QStringLiteral("anim_delete"));
  QPointer<ModalRoute> route = sheet.show(bed.window());
  auto* player = named<app::LottieView>(route, app::ConfirmBottomSheet::animationName);
  ASSERT_NE(player, nullptr);
  EXPECT_TRUE(player->isLoaded());
  EXPECT_EQ(player->mode(), app::LottieView::Mode::loop);
  // The player takes the whole width, starts 5 from the top and is 280 high. With a gap of 15 the
  // title comes to 300.
  EXPECT_EQ(player->geometry(), QRect(0, 5, route->content()->width(), 280));
  EXPECT_EQ(named(route, "confirmSheetTitle")->y(), 5 + 280 + 15);
  route->pop();

  // A file that is not there leaves the player in place at its full height, so the title and
  // buttons do not move up.
  sheet.animation = bed.dir.file(QStringLiteral("missing.json"));
  route = sheet.show(bed.window());
  player = named<app::LottieView>(route, app::ConfirmBottomSheet::animationName);
  ASSERT_NE(player, nullptr);
  EXPECT_FALSE(player->isLoaded());
  EXPECT_EQ(player->height(), 280);
}

TEST(ConfirmBottomSheet, AButtonClosesTheSheetBeforeItsActionRuns) {
  FrameBed bed;
  struct Case {
    const char* button;
    const char* ran;
  };
  for (const Case& c : {Case{app::ConfirmBottomSheet::confirmName, "confirm"},
                        Case{app::ConfirmBottomSheet::cancelName, "cancel"},
                        Case{app::ConfirmBottomSheet::thirdName, "third"}}) {
    QStringList ran;
    // Starts as true, so an action that did not run, or ran before the sheet began to close, fails
    // the check.
    bool openWhenRun = true;
    QPointer<ModalRoute> route;
    app::ConfirmBottomSheet sheet;
    sheet.message = QStringLiteral("حذف شود؟");
    sheet.showThird = true;
    // The name is captured by value because it is a parameter of this function and gone by the
    // time the button is clicked. The rest is captured by reference and read at the click.
    const auto record = [&](const char* what) {
      return [&, what] {
        ran << what;
        // A route that has been deleted and one that is still closing both count as closed.
        openWhenRun = route && !route->isClosing();
      };
    };
    sheet.onConfirm = record("confirm");
    sheet.onCancel = record("cancel");
    sheet.onThird = record("third");
    route = sheet.show(bed.window());
    frameClick(named(route, c.button));
    // Read before the events settle, so the action has to run within the click itself, and exactly
    // one of the three may run.
    EXPECT_EQ(ran, QStringList{c.ran});
    EXPECT_FALSE(openWhenRun) << c.button;
    settle();
    EXPECT_FALSE(route);
  }
}

// The leave question ("بازگشت به صفحه قبل") answered by the keyboard: Tab reaches each button and
// Enter, Return or Space presses it as a click does.
TEST(ConfirmBottomSheet, TabAndEnterOrSpacePressEachButton) {
  FrameBed bed;
  for (const char* button : {app::ConfirmBottomSheet::confirmName, app::ConfirmBottomSheet::cancelName,
                             app::ConfirmBottomSheet::thirdName}) {
    // Return is the key of the main block and Enter that of the keypad; Qt reports them as
    // different keys.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
      SCOPED_TRACE(std::string(button) + " " + QKeySequence(key).toString().toStdString());
      QStringList ran;
      app::ConfirmBottomSheet sheet;
      sheet.title = QStringLiteral("بازگشت به صفحه قبل");
      sheet.message = QStringLiteral("آیا مطمئن هستید؟");
      sheet.showThird = true;
      sheet.onConfirm = [&] { ran << app::ConfirmBottomSheet::confirmName; };
      sheet.onCancel = [&] { ran << app::ConfirmBottomSheet::cancelName; };
      sheet.onThird = [&] { ran << app::ConfirmBottomSheet::thirdName; };
      QPointer<ModalRoute> route = sheet.show(bed.window());
      settle();
      QWidget* target = named(route, button);
      ASSERT_NE(target, nullptr);
      // Sets a known starting point when the sheet has not taken the focus itself; otherwise the
      // Tab keys would go to something outside it.
      if (!QApplication::focusWidget() || !route->isAncestorOf(QApplication::focusWidget()))
        named(route, app::ConfirmBottomSheet::confirmName)->setFocus(Qt::TabFocusReason);
      // Six steps are enough to go round three buttons. The loop stops at the wanted one, and the
      // assertion below tells when it was not reached.
      for (int tab = 0; tab < 6 && QApplication::focusWidget() != target; ++tab)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      ASSERT_EQ(QApplication::focusWidget(), target) << "Tab does not reach the button";
      QTest::keyClick(target, key);
      settle();
      // Exactly one action, the one of the focused button: a Return or Enter must not also press a
      // default button.
      EXPECT_EQ(ran, QStringList{QString::fromLatin1(button)});
      EXPECT_FALSE(route);
    }
  }
}

TEST(ConfirmBottomSheet, AClickBesideOrADragDownRunsNoActionAndNotDismissibleOnlyIgnoresTheClick) {
  FrameBed bed;
  int actions = 0;
  app::ConfirmBottomSheet sheet;
  sheet.message = QStringLiteral("حذف شود؟");
  sheet.onConfirm = [&] { ++actions; };
  sheet.onCancel = [&] { ++actions; };

  QPointer<ModalRoute> route = sheet.show(bed.window());
  clickBarrier(route);
  settle();
  EXPECT_FALSE(route);

  // From here the sheet ignores clicks on the barrier, while dragging it down can still close it.
  sheet.dismissible = false;
  route = sheet.show(bed.window());
  clickBarrier(route);
  settle();
  ASSERT_TRUE(route);

  // A short drag springs back; one past a third of the height closes it.
  QWidget* title = named(route, "confirmSheetTitle");
  const QPoint start = title->mapTo(route, title->rect().center());
  // The limit for closing is a third of the sheet's height. The two drags go 20 short of it and 20
  // beyond it.
  const int third = route->content()->height() / 3;
  QTest::mousePress(route, Qt::LeftButton, Qt::NoModifier, start);
  // The move event is made by hand so that it carries the left button as held, which is what makes
  // it a drag.
  QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(0, third - 20)), route->mapToGlobal(QPointF(start + QPoint(0, third - 20))),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(route, &move);
  // While the button is down the sheet follows the pointer one to one. After the release below the
  // limit it goes back to 0.
  EXPECT_EQ(route->dragOffset(), third - 20);
  QTest::mouseRelease(route, Qt::LeftButton, Qt::NoModifier, start + QPoint(0, third - 20));
  settle();
  ASSERT_TRUE(route);
  EXPECT_EQ(route->dragOffset(), 0);

  QTest::mousePress(route, Qt::LeftButton, Qt::NoModifier, start);
  QMouseEvent far(QEvent::MouseMove, QPointF(start + QPoint(0, third + 20)), route->mapToGlobal(QPointF(start + QPoint(0, third + 20))),
                  Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(route, &far);
  QTest::mouseRelease(route, Qt::LeftButton, Qt::NoModifier, start + QPoint(0, third + 20));
  // The route may already have been deleted at this point. The check then passes, and otherwise
  // the way it ended must be the drag.
  EXPECT_EQ(route ? route->ending() : ModalRoute::Ending::dragged, ModalRoute::Ending::dragged);
  settle();
  EXPECT_FALSE(route);
  // Counts over the barrier click and both drags: neither the confirm nor the cancel action ran,
  // so closing this way is not an answer.
  EXPECT_EQ(actions, 0);
}

TEST(ConfirmBottomSheet, InMultiWindowModeTheButtonsStayAboveTheTaskbar) {
  FrameBed bed;
  app::Statics::multiWindowsMode = true;
  app::ConfirmBottomSheet sheet;
  sheet.message = QStringLiteral("پیام");
  QPointer<ModalRoute> route = sheet.show(bed.window());
  QWidget* row = named(route, "confirmSheetButtons");
  // The gap below the buttons is 40 here, against 10 in single-window mode.
  EXPECT_EQ(route->content()->height() - row->geometry().bottom() - 1, 40);
  app::BottomSheetInfo info;
  info.title = QStringLiteral("منو");
  info.builder = plainBody;
  QPointer<ModalRoute> frame = app::BaseBottomSheet(info).show(bed.window());
  QWidget* body = named(frame, "plainBody");
  // The point at the body's height is one below its last row, so no 1 is taken off. The frame
  // leaves 55 under its body.
  EXPECT_EQ(frame->content()->height() - body->mapTo(frame->content(), QPoint(0, body->height())).y(), 55);
  app::Statics::multiWindowsMode = false;
}

TEST(BaseBottomSheet, TheBackButtonClosesOrRunsOnCloseAndCopyWithKeepsTheHeader) {
  FrameBed bed;
  app::BottomSheetInfo info;
  info.title = QStringLiteral("تصویر");
  info.width = 700;
  info.icon = QStringLiteral("cog");
  info.builder = plainBody;
  QPointer<ModalRoute> route = app::BaseBottomSheet(info).show(bed.window());
  EXPECT_EQ(route->content()->width(), 700);
  EXPECT_NE(named(route, app::BaseBottomSheet::titleName), nullptr);
  // With no onClose set the back button closes the sheet itself; with one set it runs that instead
  // and leaves the sheet open.
  frameClick(named(route, app::BaseBottomSheet::backName));
  settle();
  EXPECT_FALSE(route);

  int closes = 0;
  info.onClose = [&] { ++closes; };
  // The header loses its title label but keeps the back button, which the click below uses.
  info.title.clear();
  route = app::BaseBottomSheet(info).show(bed.window());
  EXPECT_EQ(named(route, app::BaseBottomSheet::titleName), nullptr);
  frameClick(named(route, app::BaseBottomSheet::backName));
  settle();
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(route);

  // The copy gets a new builder and keeps the icon and onClose. The width is not carried over: 700
  // falls back to the default of 500.
  const app::BottomSheetInfo copy = info.copyWith(plainBody);
  EXPECT_EQ(copy.width, 500);
  EXPECT_EQ(copy.icon, info.icon);
  EXPECT_TRUE(copy.onClose);
  EXPECT_TRUE(copy.builder);
}

TEST(MenuBottomSheet, ARowClosesTheSheetAndReportsFiftyMillisecondsLater) {
  FrameBed bed;
  QList<int> reported;
  app::MenuBottomSheet sheet;
  sheet.items = {app::MenuModel(QStringLiteral("انتخاب تصویر"), 0), app::MenuModel(QStringLiteral("حذف تصویر"), 1),
                 app::MenuModel(QStringLiteral("بی شناسه"))};
  sheet.onSelected = [&](int id) { reported << id; };
  // The second row has the id 1 and the third has none, so the third reports its position, 2.
  for (int row : {1, 2}) {
    QPointer<ModalRoute> route = sheet.show(bed.window());
    const auto rows = route->content()->findChildren<app::SimpleMenuWidget*>();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->height(), app::MenuBottomSheet::rowHeight);
    // Started before the click, so the measured time cannot come out shorter than the real delay.
    QElapsedTimer clock;
    clock.start();
    frameClick(rows[row]);
    EXPECT_TRUE(!route || route->isClosing());
    // Nothing may have been reported yet. The second half of the condition allows for a run so
    // slow that the delay has already passed.
    EXPECT_TRUE(reported.isEmpty() || clock.elapsed() >= app::MenuBottomSheet::reportDelayMs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reported.isEmpty(); }, 1000));
    EXPECT_GE(clock.elapsed(), app::MenuBottomSheet::reportDelayMs);
    // Taking the report out empties the list, and the next round again waits for a report of its
    // own.
    EXPECT_EQ(reported.takeFirst(), row);  // the id 1, and the position 2
  }
}

// ---- MenuDialog ----

namespace {
// The titles count from 1 while positions count from 0, so "واحد 12" is at position 11. None of
// the rows has an id.
QList<app::MenuModel> units(int count) {
  QList<app::MenuModel> rows;
  for (int i = 1; i <= count; ++i) rows << app::MenuModel(QStringLiteral("واحد %1").arg(i));
  return rows;
}
}  // namespace

TEST(MenuDialog, SearchesFromNineRowsOn) {
  FrameBed bed;
  // The two counts lie on either side of the limit: 8 rows have no search field, 9 have one. All
  // rows are shown in both.
  for (auto [count, search] : {std::pair{8, false}, std::pair{9, true}}) {
    app::MenuDialog dialog;
    dialog.title = QStringLiteral("واحد");
    dialog.items = units(count);
    QPointer<ModalRoute> route = dialog.show(bed.window());
    EXPECT_EQ(named(route, app::BaseDialog::searchName) != nullptr, search) << count;
    EXPECT_EQ(route->content()->findChildren<app::SimpleMenuWidget*>().size(), count);
    route->pop();
  }
}

// The city picker worked by the keyboard alone: what is typed filters at once, the down arrow goes
// from the field to the rows and from row to row, each showing where the focus is, the up arrow goes
// back; Enter takes the row that has the focus, and Enter in the field the first row it leaves.
TEST(MenuDialog, TheKeyboardAloneFiltersReachesAndChoosesARow) {
  FrameBed bed;
  // The ring is what shows the focused row, and the test asks it below which widget it is drawn
  // around.
  app::FocusRing::install();
  const QStringList cities{QStringLiteral("تهران"), QStringLiteral("تبریز"), QStringLiteral("شیراز"),
                           QStringLiteral("مشهد"),  QStringLiteral("اصفهان"), QStringLiteral("کرج"),
                           QStringLiteral("قم"),    QStringLiteral("اهواز"),  QStringLiteral("رشت"),
                           QStringLiteral("ارومیه")};
  QList<int> reported;
  app::MenuDialog menu;
  menu.title = QStringLiteral("انتخاب شهر");
  for (const QString& city : cities) menu.items << app::MenuModel(city);
  menu.onSelected = [&](int id) { reported << id; };
  // Counts visible rows alone, because rows the filter has taken out may still exist as widgets.
  const auto rowsShown = [](ModalRoute* route) {
    QList<app::SimpleMenuWidget*> rows;
    for (auto* row : route->content()->findChildren<app::SimpleMenuWidget*>())
      if (row->isVisible()) rows << row;
    return rows;
  };
  // Sends the key to whichever widget has the focus, as a keyboard does. A step that loses the
  // focus therefore fails here.
  const auto key = [](Qt::Key k) {
    ASSERT_TRUE(QApplication::focusWidget());
    QTest::keyClick(QApplication::focusWidget(), k);
    settle();
  };

  QPointer<ModalRoute> route = menu.show(bed.window());
  settle();
  auto* search = named<app::FSearchBar>(route, app::BaseDialog::searchName);
  ASSERT_TRUE(search);
  EXPECT_EQ(QApplication::focusWidget(), search->lineEdit()) << "what is typed does not filter at once";
  app::testing::typeText(QApplication::focusWidget(), QStringLiteral("ت"));  // تهران، تبریز، رشت
  settle();
  ASSERT_EQ(rowsShown(route).size(), 3);
  key(Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), rowsShown(route).value(0));
  EXPECT_EQ(app::FocusRing::ringed(), rowsShown(route).value(0)) << "the focused row shows no focus";
  key(Qt::Key_Down);
  // Two more steps down from the first of the three rows reach the last, and one up returns to the
  // middle one.
  key(Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), rowsShown(route).value(2));
  key(Qt::Key_Up);
  EXPECT_EQ(QApplication::focusWidget(), rowsShown(route).value(1));
  key(Qt::Key_Return);
  // The middle row is second in the whole list too, and having no id it reports that position.
  EXPECT_EQ(reported, QList<int>{1}) << "تبریز, second in the whole list";
  EXPECT_TRUE(!route || route->isClosing());

  reported.clear();
  route = menu.show(bed.window());
  settle();
  // The two letters leave a single row, رشت at position 8. Enter is pressed in the field, without
  // a step into the rows.
  app::testing::typeText(QApplication::focusWidget(), QStringLiteral("رش"));
  settle();
  key(Qt::Key_Return);
  EXPECT_EQ(reported, QList<int>{8}) << "Enter in the field takes رشت";

  // Up from the first row goes back to the field; Tab reaches the rows too.
  reported.clear();
  route = menu.show(bed.window());
  settle();
  key(Qt::Key_Down);
  key(Qt::Key_Up);
  EXPECT_EQ(QApplication::focusWidget(), named<app::FSearchBar>(route, app::BaseDialog::searchName)->lineEdit());
  key(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), rowsShown(route).value(0));
  // Space takes the focused row as Return does. Tab had led to the first row of the unfiltered
  // list, so 0 is reported.
  key(Qt::Key_Space);
  EXPECT_EQ(reported, QList<int>{0});
}

TEST(MenuDialog, TheSearchTakesPersianDigitsAndIgnoresCaseInTitlesAndDescriptions) {
  QList<app::MenuModel> rows = units(13);
  app::MenuModel described(QStringLiteral("Villa"));
  // The last row differs from the units: Latin letters in the title to test the case, and digits
  // that stand in the description alone.
  described.description = QStringLiteral("Pool 250");
  rows << described;
  struct Case {
    QString text;
    QStringList titles;
  };
  // Persian and Arabic-Indic digits both find the Latin ones in the rows. A hit in the description
  // brings up the row under its title.
  for (const Case& c : {Case{QStringLiteral("۱۲"), {QStringLiteral("واحد 12")}},
                        Case{QStringLiteral("١٣"), {QStringLiteral("واحد 13")}},
                        Case{QStringLiteral("vIL"), {QStringLiteral("Villa")}},
                        Case{QStringLiteral("pool"), {QStringLiteral("Villa")}},
                        Case{QStringLiteral("۲۵۰"), {QStringLiteral("Villa")}},
                        Case{QStringLiteral("xyz"), {}}}) {
    QStringList titles;
    for (const auto& row : app::MenuDialog::filter(rows, c.text)) titles << row.title;
    EXPECT_EQ(titles, c.titles) << c.text.toStdString();
  }
  // An empty search text leaves the list whole.
  EXPECT_EQ(app::MenuDialog::filter(rows, QString()).size(), rows.size());
}

TEST(MenuDialog, AFilteredRowReportsItsIdOrItsPositionInTheWholeList) {
  FrameBed bed;
  QList<app::MenuModel> rows = units(12);
  // This row alone gets an id, so one pick reports an id and the other a position.
  rows[10].id = 77;  // "واحد 11"
  QList<int> reported;
  bool closedFirst = false;
  QPointer<ModalRoute> route;
  app::MenuDialog dialog;
  dialog.title = QStringLiteral("واحد");
  dialog.items = rows;
  // Notes, at the moment of the report, whether the menu was already closed or closing.
  dialog.onSelected = [&](int id) {
    reported << id;
    closedFirst = !route || route->isClosing();
  };
  for (int pick : {1, 2}) {
    route = dialog.show(bed.window());
    auto* search = named<app::FSearchBar>(route, app::BaseDialog::searchName);
    // The digit 1 is found in the units 1, 10, 11 and 12, so the rows left are at positions 0, 9,
    // 10 and 11.
    app::testing::typeText(search->lineEdit(), QStringLiteral("۱"));  // 1, 10, 11, 12
    settle();
    const auto shown = route->content()->findChildren<app::SimpleMenuWidget*>();
    QList<app::SimpleMenuWidget*> visible;
    for (auto* row : shown)
      if (row->isVisibleTo(route)) visible << row;
    ASSERT_EQ(visible.size(), 4);
    // The places 2 and 3 among the four visible rows. The second must report 11, its position in
    // the whole list, and not 3.
    frameClick(visible[pick + 1]);  // "واحد 11" (id 77), then "واحد 12" (position 11)
    // Read before the events settle, so unlike the menu sheet with its delay this dialog reports
    // within the click.
    EXPECT_TRUE(closedFirst);
    settle();
  }
  EXPECT_EQ(reported, (QList<int>{77, 11}));
}

// ---- MessageDialog and InputDialog ----

TEST(MessageDialog, TheButtonClosesItThenCallsOnPressed) {
  FrameBed bed;
  int presses = 0;
  // Declared before the dialog, because the callback reads it when the button is clicked, long
  // after show() has filled it in.
  QPointer<ModalRoute> route;
  bool closedFirst = false;
  app::MessageDialog dialog;
  dialog.title = QStringLiteral("دانلود");
  dialog.message = QStringLiteral("دانلود با موفقیت انجام شد");
  dialog.image = QStringLiteral("check-circle");
  dialog.imageColor = Qt::green;
  dialog.buttonText = QStringLiteral("باشه");
  dialog.onPressed = [&] {
    ++presses;
    // The route must still exist while the callback runs: it is closing but not yet deleted.
    closedFirst = route->isClosing();
  };
  route = dialog.show(bed.window());
  EXPECT_NE(named(route, "messageDialogImage"), nullptr);
  frameClick(named(route, "messageDialogButton"));
  EXPECT_EQ(presses, 1);
  EXPECT_TRUE(closedFirst);
}

TEST(InputDialog, TheInitialTextIsSelectedOnFocusAndTheTextGoesOutAsTyped) {
  FrameBed bed;
  QStringList submitted;
  app::InputDialog dialog(QStringLiteral("نام فولوان"), [&](const QString& text) { submitted << text; },
                          QStringLiteral("ویرایش نام فولوان"));
  dialog.initialValue = QStringLiteral("فروش");
  QPointer<ModalRoute> route = dialog.show(bed.window());
  // A narrower dialog than the default of 550: 400 and the margin of 10 on each side.
  EXPECT_EQ(route->content()->width(), 400 + 20);
  auto* field = named<app::FInputView2>(route, app::InputDialog::fieldName);
  ASSERT_NE(field, nullptr);
  settle();
  // The field has the focus as the dialog opens, so typing replaces the old text.
  EXPECT_EQ(QApplication::focusWidget(), field->lineEdit());
  // The old name is selected as a whole, so the first typed character replaces it.
  EXPECT_EQ(field->lineEdit()->selectedText(), QStringLiteral("فروش"));
  // The space at the end is part of the test: it comes out in the submitted text, so the dialog
  // does not trim.
  app::testing::typeText(field->lineEdit(), QStringLiteral("اجاره "));
  frameClick(named(route, app::InputDialog::submitName));
  settle();
  EXPECT_FALSE(route);

  // Without an initial value and without typing the submit button still sends, and the callback
  // gets an empty text.
  route = app::InputDialog(QStringLiteral("نام"), [&](const QString& text) { submitted << text; }, QStringLiteral("نام"))
              .show(bed.window());
  frameClick(named(route, app::InputDialog::submitName));
  EXPECT_EQ(submitted, (QStringList{QStringLiteral("اجاره "), QString()}));
}

// A new name by the keyboard alone: typed at once, sent by Enter or the keypad's Enter, and a
// refusal keeps the dialog and the text for another Enter.
TEST(InputDialog, TheFieldTakesTheTypingAtOnceAndEnterSendsIt) {
  FrameBed bed;
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
    QStringList checked;
    // No plain callback is given here. The text goes to onChecked, which answers through the
    // reply.
    app::InputDialog dialog(QStringLiteral("نام برچسب"), nullptr, QStringLiteral("برچسب جدید"));
    dialog.onChecked = [&](const QString& text, app::InputDialog::Reply reply) {
      checked << text;
      // A reply with a text refuses the name, a reply without one accepts it. The first Enter is
      // refused and the second accepted.
      reply(checked.size() == 1 ? std::optional<QString>(QStringLiteral("این نام هست")) : std::nullopt);
    };
    QPointer<ModalRoute> route = dialog.show(bed.window());
    settle();
    QWidget* typing = QApplication::focusWidget();
    auto* field = named<app::FInputView2>(route, app::InputDialog::fieldName);
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(typing, field->lineEdit()) << "the new name's field waits for a click";
    app::testing::typeText(field->lineEdit(), QStringLiteral("فوری"));
    QTest::keyClick(QApplication::focusWidget(), key);
    settle();
    ASSERT_EQ(checked, QStringList{QStringLiteral("فوری")}) << "Enter did not send the name";
    // After the refusal the dialog is still open with the typed text in its field.
    ASSERT_TRUE(route);
    EXPECT_EQ(field->text(), QStringLiteral("فوری"));
    // Sent to the focused widget without setting the focus again, so the refusal must have left it
    // where Enter still works.
    QTest::keyClick(QApplication::focusWidget(), key);
    settle();
    EXPECT_EQ(checked.size(), 2);
    EXPECT_FALSE(route);
  }
}

// ---- CheckListDialog ----

namespace {
// Ticks may be fewer than titles; rows beyond the list start without one.
app::CheckListItems rowsOf(const QStringList& titles, QList<bool> ticks = {}) {
  app::CheckListItems items;
  for (int i = 0; i < titles.size(); ++i)
    items << std::make_shared<app::CheckListItem>(titles[i], i < ticks.size() && ticks[i]);
  return items;
}
// Reads the ticks of all rows in list order, so one comparison covers the hidden rows too.
QList<bool> ticks(const app::CheckListItems& items) {
  QList<bool> list;
  for (const auto& item : items) list << item->isChecked;
  return list;
}
}  // namespace

TEST(CheckListDialog, SearchesFromEightRowsOnAndSubmitsAfterClosing) {
  FrameBed bed;
  // Seven rows have no search field, eight have one; the menu dialog starts one row later.
  for (auto [count, search] : {std::pair{7, false}, std::pair{8, true}}) {
    QStringList titles;
    for (int i = 0; i < count; ++i) titles << QStringLiteral("مشاور %1").arg(i);
    int submits = 0;
    app::CheckListDialog dialog(rowsOf(titles), QStringLiteral("مشاوران"), QStringLiteral("account"), true, false,
                                [&] { ++submits; });
    QPointer<ModalRoute> route = dialog.show(bed.window());
    EXPECT_EQ(named(route, app::BaseDialog::searchName) != nullptr, search) << count;
    frameClick(named(route, "checkListRow_1"));
    EXPECT_TRUE(dialog.items()[1]->isChecked);
    // The value a row had at the start stays beside the new one, so a caller can tell which rows
    // were changed.
    EXPECT_FALSE(dialog.items()[1]->initialChecked);
    frameClick(named(route, app::CheckListDialog::submitName));
    EXPECT_EQ(submits, 1);
    settle();
    EXPECT_FALSE(route);
  }
}

TEST(CheckListDialog, SelectAllUnderAFilterTicksOnlyTheMatchingRows) {
  FrameBed bed;
  app::CheckListDialog dialog(rowsOf({"Ali", "Reza", "ali", "Alireza", "Sara", "Mina", "Nima", "Omid"}),
                              QStringLiteral("مشاوران"), QString(), true, false, {});
  QPointer<ModalRoute> route = dialog.show(bed.window());
  auto* search = named<app::FSearchBar>(route, app::BaseDialog::searchName);
  // The check list compares letters exactly, unlike the menu's search. "Ali" and "Alireza" match,
  // at 0 and 3, and "ali" does not.
  QTest::keyClicks(search->lineEdit(), "Ali");  // as typed: not "ali"
  settle();
  EXPECT_EQ(dialog.shownItems().size(), 2);
  auto* all = named(route, app::CheckListDialog::selectAllName);
  ASSERT_NE(all, nullptr);
  frameClick(all);
  settle();
  // The tick for all reached the two matching rows and left the six hidden ones alone.
  EXPECT_EQ(ticks(dialog.items()), (QList<bool>{true, false, false, true, false, false, false, false}));
  EXPECT_TRUE(dialog.allShownChecked());
  // Looked up afresh after the click, so the check reads the row that is on screen now even if the
  // body has been rebuilt.
  EXPECT_TRUE(named(route, app::CheckListDialog::selectAllName)->findChild<app::FCheckBox*>()->value());

  search->clear();
  // No row matches. A plain test of all shown rows would be true for none, so the empty case is
  // checked on its own: the box must not be ticked.
  QTest::keyClicks(search->lineEdit(), "zzz");
  settle();
  EXPECT_FALSE(dialog.allShownChecked());
  EXPECT_FALSE(named(route, app::CheckListDialog::selectAllName)->findChild<app::FCheckBox*>()->value());
}

TEST(CheckListDialog, SingleChoiceLeavesOneRowTickedEvenWhenTheOldOneIsHidden) {
  app::CheckListDialog dialog(rowsOf({"Ali", "Reza", "Sara"}, {true, false, false}), QStringLiteral("x"), QString(),
                              true, true, {});
  // Search and ticks work on the items without the dialog being shown. Sara is the one row left,
  // and ticking her must also clear the hidden Ali.
  dialog.search(QStringLiteral("Sa"));
  dialog.toggle(dialog.shownItems()[0], true);
  EXPECT_EQ(ticks(dialog.items()), (QList<bool>{false, false, true}));

  FrameBed bed;
  QPointer<ModalRoute> route = dialog.show(bed.window());
  EXPECT_EQ(named(route, app::CheckListDialog::selectAllName), nullptr);  // none in single-choice mode
}

TEST(CheckListDialog, UserRowsCarryTheirTicksToTheUsers) {
  // These two are handed over by address, so they have to outlive the items; the third user is
  // held by a shared pointer. Ticks must reach users of both kinds.
  localdb::User ali, reza;
  auto shared = std::make_shared<localdb::User>();
  app::CheckListItems items = {std::make_shared<app::CheckListItem>(QStringLiteral("Ali"), false, &ali),
                               std::make_shared<app::CheckListItem>(QStringLiteral("Reza"), false, &reza),
                               std::make_shared<app::CheckListItem>(QStringLiteral("Sara"), false, shared)};
  app::CheckListDialog multi(items, QStringLiteral("x"), QString(), true, false, {});
  // Ticks all rows and, through them, the users behind them. The single untick that follows
  // reaches just the one user.
  multi.toggleAll(true);
  EXPECT_TRUE(ali.checked && reza.checked && shared->checked);
  multi.toggle(items[1], false);
  EXPECT_FALSE(reza.checked);
  // Works on the same items, which still carry the ticks of the first dialog: Ali and Sara on,
  // Reza off. Choosing Reza has to clear the other two, in the users as well.
  app::CheckListDialog single(items, QStringLiteral("x"), QString(), false, true, {});
  single.toggle(items[1], true);
  EXPECT_FALSE(ali.checked);
  EXPECT_TRUE(reza.checked);
  EXPECT_FALSE(shared->checked);
}

TEST(CheckListDialog, TheBodyIsAsTallAsAllRowsUpToSixtyPercentOfTheWindow) {
  FrameBed bed(nullptr, {1000, 700});
  // Three rows of 55 and 70 for the rest make 235. Twenty rows would need 1170 and are held to
  // 420, which is 60 percent of the 700 high window.
  for (auto [count, height] : {std::pair{3, 3 * 55 + 70}, std::pair{20, 420}}) {
    QStringList titles;
    for (int i = 0; i < count; ++i) titles << QStringLiteral("ردیف %1").arg(i);
    app::CheckListDialog dialog(rowsOf(titles), QStringLiteral("x"), QString(), false, false, {});
    QPointer<ModalRoute> route = dialog.show(bed.window());
    EXPECT_EQ(named(route, app::BaseDialog::bodyName)->height(), height) << count;
    route->pop();
  }
}

// ---- Lookups ----

TEST(FrameLookups, WallpapersByIdAndTheDefaultAvatar) {
  // The assets root, the night flag and the deployment are global, so each is saved here and put
  // back after its checks.
  const QString assets = app::UtilityLookups::assetsRoot();
  app::UtilityLookups::setAssetsRoot(QStringLiteral("/assets"));
  const std::vector<localdb::Wallpapers> wallpapers = {
      {1, std::string("sea"), 2}, {2, std::string("wood"), 3}, {1, std::string("forest"), 4}};
  // An id that is not in the list gives type 0. The id 1 is there twice, and the later entry wins:
  // type 4, with the forest picture.
  EXPECT_EQ(app::Utility::getWallpaperType(9, wallpapers), 0);
  EXPECT_EQ(app::Utility::getWallpaperType(1, wallpapers), 4);
  const bool night = app::FColors::nightMode;
  app::FColors::nightMode = false;
  EXPECT_EQ(app::Utility::getWallpaperDrawable(1, wallpapers), "/assets/image/wallpaper/forest.webp");
  // An unknown id still gives a path, with "null" in the place of the name.
  EXPECT_EQ(app::Utility::getWallpaperDrawable(9, wallpapers), "/assets/image/wallpaper/null.webp");
  app::FColors::nightMode = night;
  app::UtilityLookups::setAssetsRoot(assets);

  // A copy with another file host is made current, so the default avatar's address is known to the
  // test.
  platform::Deployment deployment = platform::Deployment::current();
  const platform::Deployment saved = deployment;
  deployment.fileHost = QUrl(QStringLiteral("https://files.example.org"));
  platform::Deployment::setCurrent(deployment);
  const QString avatar = QStringLiteral("https://files.example.org/profile.webp");
  localdb::User user;
  // An empty image and a missing one are treated alike: both give the default avatar on the file
  // host.
  user.image = std::string();
  EXPECT_EQ(app::UserUtil::imagePreview(user), avatar);
  user.image.reset();
  EXPECT_EQ(app::UserUtil::imagePreview(user), avatar);
  user.image = std::string("https://files.example.org/u/1.webp");
  EXPECT_EQ(app::UserUtil::imagePreview(user), "https://files.example.org/u/1.webp");
  // The second class also takes a null pointer or an empty optional for the user and gives the
  // default avatar. With a user it returns the same address as the first.
  EXPECT_EQ(app::UserUtil2::imagePreview(nullptr), avatar);
  EXPECT_EQ(app::UserUtil2::imagePreview(std::optional<localdb::User>()), avatar);
  EXPECT_EQ(app::UserUtil2::imagePreview(&user), "https://files.example.org/u/1.webp");
  platform::Deployment::setCurrent(saved);
}
