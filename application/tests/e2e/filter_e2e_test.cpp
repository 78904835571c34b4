// The filter editor on the demo agency: from the main screen the taskbar's filter entry opens
// the window "فیلتر"; a sale, a flat and a range of rooms are chosen from their lists, and saving
// opens the file list of the matching files titled with their count. (The demo form's money
// inputs stand on a titled card without options, which the form leaves out of every page, so the
// range is one of the inputs it does serve.)

#include <QCoreApplication>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include "app/app/bootstrap.h"
#include "app/navigation/router.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/widget/f_input_view.h"
#include "app/common/widget/simple_menu_widget.h"
#include "app/file/filter/bloc/filter_submission.h"
#include "app/file/filter/filter_page.h"
#include "app/file/filter/view/filter_input_card.h"
#include "app/file/list/view/file_list_body.h"
#include "app/file/list/view/file_list_view.h"
#include "app/main/main_view.h"
#include "e2e_harness.h"
#include "repository/application_repository.h"
#include "repository/file_repository.h"

#include <gtest/gtest.h>

namespace {

// Clicks the row with that title of the menu on top.
bool chooseRow(e2e::E2eApp& app, const QString& title) {
  app::SimpleMenuWidget* row = nullptr;
  app.waitFor([&] {
    app::ModalRoute* top = app::ModalRoute::top();
    if (!top) return false;
    for (auto* r : top->content()->findChildren<app::SimpleMenuWidget*>())
      if (r->model().title == title && r->isVisible()) row = r;
    return row != nullptr;
  });
  if (!row) return false;
  QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
  return app.waitFor([] { return app::ModalRoute::top() == nullptr; });
}

// Picks the row with that label in the list a range field opens.
bool pick(e2e::E2eApp& app, app::FilterInputCard* card, bool lower, const QString& label) {
  QTest::mouseClick(card->field(lower)->lineEdit(), Qt::LeftButton);
  QListWidget* rows = nullptr;
  app.waitFor([&] {
    app::ModalRoute* top = app::ModalRoute::top();
    rows = top ? top->content()->findChild<QListWidget*>(QLatin1String(app::FilterInputCard::optionsName)) : nullptr;
    return rows != nullptr;
  });
  if (!rows) return false;
  const auto found = rows->findItems(label, Qt::MatchExactly);
  if (found.isEmpty()) return false;
  rows->scrollToItem(found.first());
  QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualItemRect(found.first()).center());
  return app.waitFor([] { return app::ModalRoute::top() == nullptr; });
}

}  // namespace

TEST(FilterE2e, TheTaskbarFilterOpensTheFileListOfItsCount) {
  e2e::E2eApp app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signInThroughPage(app.logins().at(0).toObject()));
  app::Main* main = app.openMainScreen();
  ASSERT_TRUE(main);
  app::Router* desktop = app::WindowManagerTaskbar::instance().desktop()->router();
  // A manager without a place of business may be sent to his profile first.
  app.waitFor([&] { return desktop->location().startsWith(QStringLiteral("/profile")); }, 1500);
  while (desktop->depth() > 1 && !desktop->location().startsWith(QStringLiteral("/main"))) desktop->pop();

  ASSERT_TRUE(app.waitFor([&] { return app.find("taskbarFilter") != nullptr; }));
  ASSERT_TRUE(app.click("taskbarFilter"));
  app::FilterPage* page = nullptr;
  ASSERT_TRUE(app.waitFor([&] {
    page = app.find<app::FilterPage>("page_filter");
    return page && page->bloc().state().status != app::FilterStatus::open;
  }));
  bool titled = false;
  for (const auto& entry : app::WindowManagerTaskbar::instance().windows())
    titled = titled || entry->title == QStringLiteral("فیلتر");
  EXPECT_TRUE(titled) << "the window is titled فیلتر";
  EXPECT_FALSE(page->view()->buttonRow()->isVisible());
  app.shot(QStringLiteral("filter_e2e_open"));

  ASSERT_TRUE(app.click("filterTrade"));
  ASSERT_TRUE(chooseRow(app, QStringLiteral("فروش")));
  ASSERT_TRUE(app.waitFor([&] { return app.find("filterProperty") != nullptr; }));
  ASSERT_TRUE(app.click("filterProperty"));
  ASSERT_TRUE(chooseRow(app, QStringLiteral("آپارتمان")));
  app::FilterInputCard* rooms = nullptr;
  ASSERT_TRUE(app.waitFor([&] {
    rooms = app.find<app::FilterInputCard>("filterInput_info.room");
    return rooms != nullptr;
  }));
  ASSERT_TRUE(pick(app, rooms, true, QStringLiteral("2 اتاق")));
  ASSERT_TRUE(pick(app, rooms, false, QStringLiteral("4 اتاق")));
  EXPECT_EQ(rooms->field(false)->text(), QStringLiteral("4 اتاق"));
  const app::FilterState state = page->bloc().state();
  ASSERT_EQ(state.filters.size(), 1u);
  EXPECT_EQ(state.filters[0].key(), "info.room");
  EXPECT_EQ(state.filters[0].value().value1(), "2");
  EXPECT_EQ(state.filters[0].value().value2(), "4");
  app.shot(QStringLiteral("filter_e2e_chosen"));

  // The manager's count is that of every stored file of the conditions.
  const std::int64_t count =
      app::rootRepository()->fileRepository().getFileCount(app::FilterSubmission::searchFilters(state), std::nullopt, 50, 1);
  ASSERT_GT(count, 0) << "the demo has two-to-four-room flats for sale";
  const QString title = QStringLiteral("تعداد %1 فایل پیدا شد").arg(count);
  ASSERT_TRUE(app.click("filterSave"));
  app::FileListView* list = nullptr;
  ASSERT_TRUE(app.waitFor(
      [&] {
        for (auto* view : app.window().findChildren<app::FileListView*>(QStringLiteral("page_file_list")))
          if (view->isVisible() && view->bloc().state().status != app::FileListStatus::open) list = view;
        return list != nullptr;
      },
      15000));
  EXPECT_EQ(QString::fromStdString(list->bloc().state().basePageTitle), title);
  EXPECT_EQ(list->bloc().state().pageType, app::FileListPageType::search);
  EXPECT_EQ(std::int64_t(list->body()->files().size()), std::min<std::int64_t>(count, 100));
  for (const auto& file : list->body()->files()) {
    EXPECT_EQ(file.file()->tradeType, 1);
    EXPECT_EQ(file.file()->propertyType, 50);
  }
  EXPECT_FALSE(app::ModalRoute::top()) << "the searching dialog has gone";
  app.shot(QStringLiteral("filter_e2e_results"));
}
