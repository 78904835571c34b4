// The binder page's tools on the demo agency: from the main screen a binder's files are narrowed
// by a search for one of its customers; the taskbar's code search opens a file's details; and
// the binder, scrolled, closed and opened again, comes back where it was.

#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <cmath>

#include "app/navigation/router.h"
#include "app/app/taskbar.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/common/widget/f_input_view.h"
#include "app/file/details/file_details_page.h"
#include "app/file/details/state/file_details_bloc.h"
#include "app/file/details/state/file_details_state.h"
#include "app/file/list/action_bar/file_list_action_bar.h"
#include "app/file/list/view/file_list_body.h"
#include "app/file/list/view/file_list_view.h"
#include "app/main/main_view.h"
#include "app/main/shelf_wall.h"
#include "e2e_harness.h"
#include "local_database/entities/file.h"

#include <gtest/gtest.h>

namespace {

using app::FileListStatus;
using app::FileListView;

const QString kBinder = QStringLiteral("آپارتمان فروش");

// The shown binder page whose first page is loaded, or nullptr.
FileListView* shownBinder(e2e::E2eApp& app) {
  for (FileListView* view : app.window().findChildren<FileListView*>(QStringLiteral("page_file_list"))) {
    const app::FileListState& state = view->bloc().state();
    if (view->isVisible() && state.status != FileListStatus::open &&
        QString::fromStdString(state.basePageTitle) == kBinder && view->tools())
      return view;
  }
  return nullptr;
}

// Waits for the binder page to show.
FileListView* binderPage(e2e::E2eApp& app) {
  FileListView* page = nullptr;
  app.waitFor([&] { return (page = shownBinder(app)) != nullptr; }, 15000);
  return page;
}

// The window that holds the widget.
app::WindowEntry* windowOf(QWidget* widget) {
  for (const auto& window : app::WindowManagerTaskbar::instance().windows())
    if (window->router() && window->router()->isAncestorOf(widget)) return window.get();
  return nullptr;
}

}  // namespace

TEST(FileListToolsE2e, SearchCodeSearchAndTheBinderReopensWhereItWasScrolled) {
  // The whole demo: only it has a binder long enough to scroll far.
  e2e::E2eApp app(QStringLiteral("demo"), e2e::kWholeDemo);
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signInThroughPage(app.logins().at(0).toObject()));
  ASSERT_TRUE(app.openMainScreen());
  app::Router* desktop = app::WindowManagerTaskbar::instance().desktop()->router();
  app.waitFor([&] { return desktop->location().startsWith(QStringLiteral("/profile")); }, 1500);
  while (desktop->depth() > 1 && !desktop->location().startsWith(QStringLiteral("/main"))) desktop->pop();

  // The first shelf, then its first binder.
  ASSERT_TRUE(app.waitFor([&] { return app.find(QLatin1String(app::ShelfWall::shelfName)) != nullptr; }, 15000));
  ASSERT_TRUE(app.click(QLatin1String(app::ShelfWall::shelfName)));
  ASSERT_TRUE(app.waitFor([&] { return app.find("folvanItem") != nullptr; }, 15000));
  ASSERT_TRUE(app.click("folvanItem"));
  FileListView* binder = binderPage(app);
  ASSERT_TRUE(binder);
  const auto everything = binder->bloc().state().files;
  ASSERT_GT(everything.size(), 10u);

  // A search for the customer of one of its files narrows it to that customer's files.
  const auto named = std::find_if(everything.begin(), everything.end(),
                                  [](const localdb::FileModel& f) { return !f.getCustomerName().empty(); });
  ASSERT_NE(named, everything.end()) << "a binder file with a customer";
  const QString customer = QString::fromStdString(named->getCustomerName());
  ASSERT_TRUE(app.click(QStringLiteral("fileListTool_search")));
  ASSERT_TRUE(app.waitFor([&] { return binder->tools()->layerShown(app::FileListActionBar::Layer::search); }));
  QLineEdit* field = binder->tools()->searchField()->lineEdit();
  field->setFocus();
  // Typed whole: the test keyboard knows no Persian keys.
  field->setText(customer);
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_TRUE(app.waitFor([&] { return binder->bloc().state().searchKeyword == customer.toStdString(); }, 15000));
  const auto& found = binder->bloc().state().files;
  ASSERT_FALSE(found.empty());
  EXPECT_LT(found.size(), everything.size());
  for (const auto& file : found)
    EXPECT_NE(QString::fromStdString(file.getCustomerName()).indexOf(customer), -1) << file.getCustomerName();
  ASSERT_TRUE(app.waitFor([&] { return binder->body()->files().size() == found.size(); }));
  // The list that gave way has faded out.
  QTest::qWait(app::FileListBody::kSwitchMs + 100);
  app.shot(QStringLiteral("file_list_tools_search"));
  ASSERT_TRUE(app.click(QLatin1String(app::FileListActionBar::cancelSearchName)));
  ASSERT_TRUE(app.waitFor([&] { return !binder->bloc().state().isSearchMode; }, 15000));
  ASSERT_TRUE(app.waitFor([&] { return binder->bloc().state().files.size() == everything.size(); }, 15000));

  // The taskbar's code search opens the file of that code.
  const localdb::File& wanted = *everything[3].file();
  auto* taskbar = app.find<app::Taskbar>("taskbar");
  ASSERT_TRUE(taskbar);
  taskbar->setSearchMode(app::Taskbar::modes().at(1));
  auto* search = app.find<QLineEdit>("taskbarSearch");
  ASSERT_TRUE(search);
  search->setFocus();
  search->setText(QString::number(wanted.autoCode));
  QTest::keyClick(search, Qt::Key_Return);
  app::FileDetailsPage* details = nullptr;
  ASSERT_TRUE(app.waitFor([&] {
    details = app.find<app::FileDetailsPage>(QStringLiteral("page_file_details"));
    return details && details->bloc().state().status == app::FileDetailsStatus::normal &&
           !details->bloc().state().files.empty();
  }, 15000));
  EXPECT_EQ(details->bloc().state().files.front().file()->id, wanted.id);
  app.shot(QStringLiteral("file_list_tools_code_search"));
  app::WindowEntry* detailsWindow = windowOf(details);
  ASSERT_TRUE(detailsWindow);
  app::WindowManagerTaskbar::instance().closeWindow(detailsWindow->id);

  // Scrolled, closed and opened again: the binder comes back where it was.
  app::WindowEntry* binderWindow = windowOf(binder);
  ASSERT_TRUE(binderWindow);
  app::WindowManagerTaskbar::instance().activateWindow(binderWindow->id);
  ASSERT_TRUE(app.waitFor([&] { return binder->isVisible() && binder->body()->maximumOffset() > 1500; }));
  const double card = binder->body()->itemInfo().height;
  ASSERT_GT(card, 0);
  // Well inside the first page, on a whole line.
  const double offset = std::floor(std::min(binder->body()->maximumOffset(), 4.0 * card) / card) * card;
  binder->body()->verticalScrollBar()->setValue(int(offset));
  QCoreApplication::processEvents();
  const QString binderId = binderWindow->id;
  app::WindowManagerTaskbar::instance().closeWindow(binderId);
  ASSERT_TRUE(app.waitFor([&] { return shownBinder(app) == nullptr; }));
  // The shelf's window went with the binder's: the shelf is opened again from the main screen.
  if (!app.find("folvanItem")) {
    app::WindowManagerTaskbar::instance().activateWindow(QStringLiteral("desktop"));
    ASSERT_TRUE(app.waitFor([&] { return app.find(QLatin1String(app::ShelfWall::shelfName)) != nullptr; }, 15000));
    ASSERT_TRUE(app.click(QLatin1String(app::ShelfWall::shelfName)));
  }
  ASSERT_TRUE(app.waitFor([&] { return app.find("folvanItem") != nullptr; }, 15000));
  ASSERT_TRUE(app.click("folvanItem"));
  FileListView* again = binderPage(app);
  ASSERT_TRUE(again);
  ASSERT_TRUE(app.waitFor([&] { return std::abs(again->body()->offset() - offset) < 1; }, 15000))
      << again->body()->offset() << " instead of " << offset;
  app.shot(QStringLiteral("file_list_tools_reopened"));
}
