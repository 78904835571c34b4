// The file details page on the demo agency: opened from the main screen over the files of a
// binder, paged with the arrow keys, and left with its back button.

#include <QKeyEvent>
#include <QTest>

#include "app/app/bootstrap.h"
#include "app/navigation/router.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/common/util/utility.h"
#include "app/file/details/file_details_page.h"
#include "app/file/details/model/file_details_open_model.h"
#include "app/file/list/model/file_list_open_model.h"
#include "app/file/list/widget/file_widget.h"
#include "app/main/main_view.h"
#include "e2e_harness.h"
#include "repository/application_repository.h"
#include "repository/folvan_model.h"
#include "repository/folvan_repository.h"

#include <gtest/gtest.h>

namespace {

// The desktop's router on the main screen (a manager without a place of business may have been
// sent to his profile first).
app::Router* mainRouter(e2e::E2eApp& app) {
  app::Router* desktop = app::WindowManagerTaskbar::instance().desktop()->router();
  app.waitFor([&] { return desktop->location().startsWith(QStringLiteral("/profile")); }, 1500);
  while (desktop->depth() > 1 && !desktop->location().startsWith(QStringLiteral("/main"))) desktop->pop();
  return desktop;
}

// The demo's manager signed in, on the main screen; nullptr when that fails.
app::Main* mainScreen(e2e::E2eApp& app) {
  if (!app.start() || !app.signIn()) return nullptr;
  return app.openMainScreen();
}

// The shown details page and its pager once its list is read.
app::FileDetailsPage* detailsPage(e2e::E2eApp& app) {
  app::FileDetailsPage* page = nullptr;
  app.waitFor([&] {
    page = app.find<app::FileDetailsPage>(QStringLiteral("page_file_details"));
    return page && page->bloc().state().status == app::FileDetailsStatus::normal && !page->pager()->cards().isEmpty();
  }, 15000);
  return page;
}

// Left brings the next file, then back closes the page.
void pageLeftAndBack(e2e::E2eApp& app, app::FileDetailsPage* page, app::Router* router, const QString& backTo) {
  const int count = int(page->bloc().state().files.size());
  ASSERT_GE(count, 2) << "a binder of the demo with two files at least";
  const int first = page->bloc().state().currentIndex;
  ASSERT_LT(first, count - 1);
  const std::int64_t next = page->bloc().state().files[std::size_t(first + 1)].file()->id;
  QTest::keyClick(page->pager(), Qt::Key_Left);
  ASSERT_TRUE(app.waitFor([&] {
    const auto& s = page->bloc().state();
    return s.currentIndex == first + 1 && s.files[std::size_t(s.currentIndex)].file()->id == next;
  }));
  app.shot(QStringLiteral("file_details_paged"));
  ASSERT_TRUE(app.click(QStringLiteral("detailsBack")));
  EXPECT_TRUE(app.waitFor([&] { return router->location().startsWith(backTo); }));
}

}  // namespace

TEST(FileDetailsE2e, FromTheMainScreenABindersFilesArePagedAndLeft) {
  e2e::E2eApp app;
  app::Main* main = mainScreen(app);
  ASSERT_NE(main, nullptr);
  app::Router* router = mainRouter(app);

  // The binder of sales of flats, as its list opens the details of its first file.
  app::FileDetailsOpenModel open;
  open.tradeType = 1;
  open.propertyType = 50;
  open.pageType = app::FileListPageType::folvan;
  open.requiresAccessCheck = false;
  open.folvanName = "فروش آپارتمان";
  app::Utility::pushPage(main, QStringLiteral("file_details"), {{QStringLiteral("params"), open.toJsonText()}});
  app::FileDetailsPage* page = detailsPage(app);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->bloc().state().currentIndex, 0);
  pageLeftAndBack(app, page, router, QStringLiteral("/main"));
  app.stop();
}

// A binder's list, a click on a card opens its details.
TEST(FileDetailsE2e, FromABindersListACardOpensItsDetailsAndBackReturns) {
  e2e::E2eApp app;
  app::Main* main = mainScreen(app);
  ASSERT_NE(main, nullptr);
  app::Router* router = mainRouter(app);

  repository::ApplicationRepository* root = app::rootRepository();
  ASSERT_NE(root, nullptr);
  const auto binders = root->folvanRepository().getUserFolvans();
  ASSERT_FALSE(binders.empty());
  const app::FileListOpenModel list = app::FileListOpenModel::fromFolvan(binders.front());
  app::Utility::pushPage(main, QStringLiteral("file_list"), {{QStringLiteral("query"), list.toJsonText()}});
  app::FileWidget* card = nullptr;
  ASSERT_TRUE(app.waitFor([&] {
    for (auto* w : app.window().findChildren<app::FileWidget*>())
      if (w->isVisible() && !card) card = w;
    return card != nullptr;
  }, 15000));
  const QString listLocation = router->location();
  QTest::mouseClick(card, Qt::LeftButton);
  app::FileDetailsPage* page = detailsPage(app);
  ASSERT_NE(page, nullptr);
  pageLeftAndBack(app, page, router, listLocation);
  app.stop();
}
