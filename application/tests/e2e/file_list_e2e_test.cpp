// The file list on the demo agency: from the main screen a shelf and its first binder open the
// binder's files as cards; the drawer's pinned files and the taskbar's quick search open their
// own lists, and scrolling the search results to the end brings their second page.

#include <QJsonObject>

#include <algorithm>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include "app/navigation/router.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/common/widget/f_scaffold.h"
#include "app/file/list/view/file_list_body.h"
#include "app/file/list/view/file_list_view.h"
#include "app/file/list/widget/file_widget.h"
#include "app/main/main_view.h"
#include "app/main/shelf_wall.h"
#include "e2e_harness.h"

#include <gtest/gtest.h>

namespace {

using app::FileListPageType;
using app::FileListStatus;
using app::FileListView;

// A shown file list page whose state holder has loaded, by its title.
FileListView* listTitled(e2e::E2eApp& app, const QString& title) {
  for (FileListView* page : app.window().findChildren<FileListView*>(QStringLiteral("page_file_list"))) {
    const app::FileListState& state = page->bloc().state();
    if (page->isVisible() && state.status != FileListStatus::open &&
        QString::fromStdString(state.basePageTitle) == title)
      return page;
  }
  return nullptr;
}

// Waits for that list to open.
FileListView* waitForList(e2e::E2eApp& app, const QString& title) {
  FileListView* page = nullptr;
  app.waitFor(
      [&] {
        page = listTitled(app, title);
        return page != nullptr;
      },
      15000);
  return page;
}

}  // namespace

TEST(FileListE2e, ABinderThePinsAndAQuickSearchOpenTheirLists) {
  // The whole demo: the results list one property kind at a time, and only the whole demo has
  // more than a page of one kind.
  e2e::E2eApp app(QStringLiteral("demo"), e2e::kWholeDemo);
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signInThroughPage(app.logins().at(0).toObject()));
  app::Main* main = app.openMainScreen();
  ASSERT_TRUE(main);
  app::Router* desktop = app::WindowManagerTaskbar::instance().desktop()->router();
  // A manager without a place of business may be sent to his profile first.
  app.waitFor([&] { return desktop->location().startsWith(QStringLiteral("/profile")); }, 1500);
  while (desktop->depth() > 1 && !desktop->location().startsWith(QStringLiteral("/main"))) desktop->pop();

  // The first shelf ("فروش"), then its first binder.
  ASSERT_TRUE(app.waitFor([&] { return app.find(QLatin1String(app::ShelfWall::shelfName)) != nullptr; }, 15000));
  ASSERT_TRUE(app.click(QLatin1String(app::ShelfWall::shelfName)));
  ASSERT_TRUE(app.waitFor([&] { return app.find("folvanItem") != nullptr; }, 15000));
  ASSERT_TRUE(app.click("folvanItem"));
  FileListView* binder = waitForList(app, QStringLiteral("آپارتمان فروش"));
  ASSERT_TRUE(binder);
  EXPECT_EQ(binder->bloc().state().pageType, FileListPageType::folvan);
  ASSERT_FALSE(binder->body()->files().empty());
  ASSERT_TRUE(app.waitFor([&] { return !binder->body()->shownItems().empty(); }));
  for (const auto& [index, item] : binder->body()->shownItems()) {
    EXPECT_TRUE(item->isVisible());
    EXPECT_EQ(item->model().file()->tradeType, 1) << index;
    EXPECT_EQ(item->model().file()->propertyType, 50) << index;
  }
  app.shot(QStringLiteral("file_list_binder"));

  // The drawer's pinned files: none pinned in the demo, so the pin list is empty.
  ASSERT_TRUE(app.click("mainAvatar"));
  ASSERT_TRUE(app.waitFor([&] { return main->body()->frame()->isDrawerOpen() && app.find("mainDrawerItem_5"); }));
  ASSERT_TRUE(app.click("mainDrawerItem_5"));
  FileListView* pins = waitForList(app, QStringLiteral("فایل های سنجاق شده"));
  ASSERT_TRUE(pins);
  EXPECT_TRUE(pins->body()->files().empty());
  EXPECT_TRUE(pins->emptyPicture()->isVisible());

  // The taskbar's quick search: every demo file stands on a "خیابان".
  auto* search = app.find<QLineEdit>("taskbarSearch");
  ASSERT_TRUE(search);
  search->setFocus();
  // Typed whole: the test keyboard knows no Persian keys.
  search->setText(QStringLiteral("خیابان"));
  QTest::keyClick(search, Qt::Key_Return);
  FileListView* results = waitForList(app, QStringLiteral("نتایج جستجو \"خیابان\""));
  ASSERT_TRUE(results);
  // The kind with the most files.
  const auto& tabs = results->bloc().state().tabs;
  ASSERT_FALSE(tabs.empty());
  const auto most = std::max_element(tabs.begin(), tabs.end(), [](const auto& a, const auto& b) { return a.count < b.count; });
  ASSERT_GT(most->count, 100);
  const std::int64_t kind = most->code;
  if (!most->selected) {
    ASSERT_TRUE(app.click(QStringLiteral("fileListTab_%1").arg(kind)));
    ASSERT_TRUE(app.waitFor([&] { return results->bloc().state().propertyType == kind; }, 15000));
  }
  ASSERT_EQ(results->body()->files().size(), 100u);
  ASSERT_TRUE(results->bloc().state().loadMore);
  ASSERT_TRUE(app.waitFor([&] { return results->body()->maximumOffset() > 0; }));
  results->body()->verticalScrollBar()->setValue(results->body()->verticalScrollBar()->maximum());
  ASSERT_TRUE(app.waitFor([&] { return results->body()->files().size() > 100; }, 15000));
  EXPECT_EQ(results->bloc().state().page, 2);
  // After the switch animation: mid-way the earlier list still fades out over the new one.
  ASSERT_TRUE(app.waitFor([&] { return !results->body()->switching(); }));
  app.shot(QStringLiteral("file_list_search_scrolled"));
}
