/*
 * Drives the taskbar window manager without showing any window. Windows are opened, minimised,
 * activated and closed by id, and after each step the tests compare the list, the active id and
 * the application-wide current window, which have to move together. The desktop is the fixed first
 * entry: it cannot be closed, and activity falls back to it when the active window goes. Each
 * window also has a router of its own, whose moves are reflected in the window's entry.
 */
#include <QSignalSpy>

#include "app/navigation/window_manager_taskbar.h"

#include <gtest/gtest.h>

using app::WindowManagerTaskbar;

namespace {
// Keeps the manager's own order, so comparisons with this list check the order as well as the
// members.
QStringList ids(const WindowManagerTaskbar& m) {
  QStringList list;
  for (const auto& w : m.windows()) list << w->id;
  return list;
}
}  // namespace

TEST(WindowManager, StartsWithTheDesktopWindowAloneActiveAndCurrent) {
  WindowManagerTaskbar m;
  EXPECT_EQ(ids(m), QStringList{"desktop"});
  EXPECT_EQ(m.activeWindowId(), "desktop");
  EXPECT_FALSE(m.isTaskbarVisible());
  EXPECT_EQ(app::currentWindow(), m.desktop());
  EXPECT_EQ(m.desktop()->title, "دسکتاپ");
  EXPECT_EQ(m.desktop()->initialRoute, "/main");
  EXPECT_EQ(m.desktop()->router()->path(), "/");
}

TEST(WindowManager, WindowsAreNumberedByOneCounterAndTheCallbackRunsAtOnceWithoutAValue) {
  WindowManagerTaskbar m;
  QSignalSpy changed(&m, &WindowManagerTaskbar::changed);
  bool called = false;
  // Starts as a valid value, so the isValid check below can only pass if the callback replaced it
  // with an empty one.
  QVariant value = 1;
  bool returned = false;
  m.openWindow("notes", "یادداشت", "/notes", "icon", "note", {}, [&](const QVariant& v) {
    called = true;
    value = v;
    EXPECT_FALSE(returned);
  });
  // Set only after openWindow is back. The callback expects it to be still false, which proves
  // that it ran inside the call.
  returned = true;
  EXPECT_TRUE(called);
  EXPECT_FALSE(value.isValid());
  m.openWindow("notes", "یادداشت", "/notes", "icon", "note");
  m.openWindow("map", "نقشه", "/map?query=%7B%7D", "icon", "map");
  // The number counts openings of whatever kind: the first map is map_3, not map_1, because two
  // notes came before it.
  EXPECT_EQ(ids(m), (QStringList{"desktop", "notes_1", "notes_2", "map_3"}));
  EXPECT_EQ(changed.count(), 3);
  EXPECT_EQ(m.activeWindowId(), "map_3");
  EXPECT_EQ(app::currentWindow()->id, "map_3");
  // The route's query is percent-encoded: %7B%7D reaches the page as {}.
  EXPECT_EQ(m.window("map_3")->router()->current()->argumentText(), "{}");

  // The taskbar index leaves the desktop out: map_3 is fourth in the list but has index 2, and 1
  // once notes_1 is gone. The desktop and unknown ids give -1.
  EXPECT_EQ(m.getTaskbarIndex("map_3"), 2);
  m.closeWindow("notes_1");
  EXPECT_EQ(m.getTaskbarIndex("map_3"), 1);
  EXPECT_EQ(m.getTaskbarIndex("desktop"), -1);
  EXPECT_EQ(m.getTaskbarIndex("nothing"), -1);
  EXPECT_EQ(m.activeWindowId(), "map_3");  // an inactive window closed

  m.closeWindow("map_3");
  EXPECT_EQ(m.activeWindowId(), "desktop");
  EXPECT_EQ(app::currentWindow(), m.desktop());

  m.closeAllWindow();
  EXPECT_EQ(ids(m), QStringList{"desktop"});
  // Closing all windows does not restart the counter: after three openings the next id ends in 4,
  // so an old id is not given out twice.
  m.openWindow("map", "نقشه", "/map", "icon", "map");
  EXPECT_EQ(m.activeWindowId(), "map_4");
}

TEST(WindowManager, TheDesktopAndUnknownIdsAreLeftAloneWithoutNotice) {
  WindowManagerTaskbar m;
  QSignalSpy changed(&m, &WindowManagerTaskbar::changed);
  m.closeWindow("desktop");
  m.startMinimizeWindow("desktop", {1, 1});
  m.completeMinimizeWindow("desktop");
  m.updateWindowTitle("nothing", "t", "n", "icon");
  m.activateWindow("nothing");
  m.closeWindow("nothing");
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(ids(m), QStringList{"desktop"});
}

TEST(WindowManager, AMinimisedWindowStaysActiveUntilTheAnimationEndsAndComesBackWhenActivated) {
  WindowManagerTaskbar m;
  m.openWindow("file", "فایل", "/file?query=null", "image", "3");
  const QPointF anchor = WindowManagerTaskbar::taskbarAnchor(m.getTaskbarIndex("file_1"), 600);
  EXPECT_EQ(anchor, QPointF(70, 577.5));  // the middle of the first button when no bar is shown
  m.startMinimizeWindow("file_1", anchor);
  EXPECT_EQ(m.activeWindowId(), "file_1");
  EXPECT_TRUE(m.window("file_1")->trackingPaused);
  // Minimising takes two calls. The first pauses tracking and leaves the window active; this one
  // hands activity to the desktop. isMinimizing stays true until the window is activated again.
  m.completeMinimizeWindow("file_1");
  EXPECT_EQ(m.activeWindowId(), "desktop");
  EXPECT_TRUE(m.window("file_1")->isMinimizing);
  m.activateWindow("file_1");
  EXPECT_FALSE(m.window("file_1")->isMinimizing);
  EXPECT_EQ(app::currentWindow()->id, "file_1");
}

TEST(WindowManager, TheWindowFollowsItsRouterAndKnowsWhenItIsOnItsFirstPage) {
  WindowManagerTaskbar m;
  app::WindowEntry* w = m.openWindow("file_list", "فایل ها", "/file_list?query=", "icon", "list");
  EXPECT_TRUE(w->isOnInitialPage);
  w->router()->pushNamed("file_details", {{"params", "{}"}});
  // currentPath holds the route's path alone, without the arguments it was pushed with.
  EXPECT_EQ(w->currentPath, "/file_details");
  EXPECT_FALSE(w->isOnInitialPage);
  w->router()->pop();
  EXPECT_TRUE(w->isOnInitialPage);
  m.updateWindowTitle(w->id, "دفتر", "4", "folvan");
  EXPECT_EQ(w->title, "دفتر");
  EXPECT_EQ(w->iconKind, "folvan");
  // A page can find the window it stands in, here starting from the router's current page.
  EXPECT_EQ(app::WindowScope::of(w->router()->currentPage()), w);
}
