/*
 * Checks the route table and the router built over it: names, paths, the argument a page gets from
 * its query parameters, and the stack of pages. The table comes in two variants, chosen by a
 * boolean, with the same names but partly different paths. A router looks a pushed name up in its
 * table, creates the page and moves its location, and popping goes back one page.
 */
#include <QSignalSpy>

#include "app/navigation/router.h"
#include "app/app/routes.h"

#include <gtest/gtest.h>

using app::PageArgument;
using app::QueryParams;
using app::Router;

namespace {

// The expected texts "null", "(none)" and the empty string are three different outcomes, so a case
// must name the right one.
struct ArgCase {
  const char* route;
  QueryParams params;
  const char* expectedPath;
  QString expectedArgument;  // RouteMatch::argumentText
};

}  // namespace

TEST(Routes, TheFortyRoutesKeepTheirNamesInOrderAndSomePathsDifferInAWindow) {
  const auto single = app::routeTable(false);
  const auto window = app::routeTable(true);
  ASSERT_EQ(single.size(), 40u);
  ASSERT_EQ(window.size(), 40u);
  int differ = 0;
  // The tables are compared by position, so a route added to one variant must stand at the same
  // index in the other. Where paths differ, the window's path is just the name: "/notes" against
  // "/main/notes".
  for (size_t i = 0; i < single.size(); ++i) {
    EXPECT_EQ(single[i].name, window[i].name);
    if (single[i].path != window[i].path) {
      ++differ;
      EXPECT_EQ(window[i].path, "/" + window[i].name);
    }
  }
  EXPECT_EQ(differ, 17);
  EXPECT_EQ(single.front().name, "splash");
  EXPECT_EQ(single.back().path, "/chat_list/message_list");
}

TEST(Routes, PagesGetTheirArgumentByTheRuleOfTheirRoute) {
  // For openDoor just the text "true" counts, in lower case, while for login the presence of
  // add_account is enough, even with the value "false". A shelves_id of "1x" gives no argument
  // rather than 1.
  const QList<ArgCase> cases = {
      {"main", {{"openDoor", "yes"}}, "/main", "false"},
      {"main", {{"openDoor", "TRUE"}}, "/main", "false"},
      {"main", {{"openDoor", "true"}}, "/main", "true"},
      {"login", {{"add_account", ""}}, "/login", "true"},
      {"login", {{"add_account", "false"}}, "/login", "true"},
      {"login", {}, "/login", "false"},
      {"folvan", {{"shelves_id", "1x"}}, "/main/folvan", "(none)"},
      {"folvan", {{"shelves_id", "12"}}, "/main/folvan", "12"},
      {"folvan_create", {}, "/main/folvan_create", "null"},
      {"file", {}, "/main/file", "null"},
      {"file_list", {}, "/main/file_list", ""},
      {"filter", {}, "/main/filter", "(none)"},
      {"notes", {}, "/main/notes", "(none)"},
      {"file_details", {{"params", R"({"file_id":5,"t":"a&b=c #d+e فایل"})"}}, "/main/file_list/file_details",
       R"({"file_id":5,"t":"a&b=c #d+e فایل"})"},
  };
  for (const ArgCase& c : cases) {
    Router router(app::routeTable(false), "/", "single");
    ASSERT_TRUE(router.pushNamed(c.route, c.params)) << c.route;
    EXPECT_EQ(router.path(), c.expectedPath) << c.route;
    EXPECT_EQ(router.current()->argumentText(), c.expectedArgument) << c.route;
    auto* page = qobject_cast<app::PlaceholderPage*>(router.currentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->objectName(), QStringLiteral("page_") + c.route);
  }
}

TEST(Routes, AWindowUsesItsOwnPathsAndTheDesktopStartsAtTheSplash) {
  std::unique_ptr<Router> notes(app::createWindowRouter("/notes", "notes_1"));
  EXPECT_EQ(notes->current()->name, "notes");
  EXPECT_EQ(notes->path(), "/notes");
  std::unique_ptr<Router> single(new Router(app::routeTable(false), "/", "single"));
  single->pushNamed("notes");
  EXPECT_EQ(single->path(), "/main/notes");
  // The desktop starts at "/" although it was asked for "/main", unlike the other windows here,
  // which start at the path they are given.
  std::unique_ptr<Router> desktop(app::createWindowRouter("/main", "desktop"));
  EXPECT_EQ(desktop->path(), "/");
  EXPECT_EQ(desktop->current()->name, "splash");
  std::unique_ptr<Router> cropper(app::createWindowRouter("/main/image_cropper?image_path=%2Ftmp%2Fa.png", "x_2"));
  EXPECT_EQ(cropper->current()->argumentText(), "/tmp/a.png");
}

TEST(Router, UnknownNamesChangeNothingAndPoppedPagesHandBackTheirResult) {
  Router router(app::routeTable(false), "/", "single");
  QSignalSpy changed(&router, &Router::locationChanged);
  EXPECT_FALSE(router.pushNamed("nowhere"));
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(router.location(), "/");

  QVariant result;
  bool called = false;
  router.pushNamed("shelves", {{"query", "{}"}}, [&](const QVariant& r) {
    called = true;
    result = r;
  });
  router.pushNamed("notes");
  EXPECT_EQ(router.depth(), 3);
  // The depth of 3 is the first page, shelves and notes. This pop removes notes, so the callback
  // given with shelves stays silent until the next pop removes shelves and hands it 42.
  EXPECT_TRUE(router.pop());
  EXPECT_FALSE(called);
  EXPECT_TRUE(router.pop(QVariant(42)));
  EXPECT_TRUE(called);
  EXPECT_EQ(result.toInt(), 42);
  // The last page cannot be popped.
  EXPECT_FALSE(router.pop());
  EXPECT_EQ(router.location(), "/");

  router.replaceNamed("main", {{"openDoor", "true"}});
  EXPECT_EQ(router.locations(), QStringList{"/main?openDoor=true"});
  EXPECT_EQ(router.depth(), 1);
}
