// The binder selection on the demo agency: from the main screen the shelf "فروش", its add tile
// and "افزودن فولوان به کمد"; a binder ticked on the requests tab and saved stands on the
// shelf's binder list, sent in one request.

#include <QJsonObject>
#include <QTest>

#include "app/app/router.h"
#include "app/app/window_manager_taskbar.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_tab_view.h"
#include "app/folvan/folvan_bloc.h"
#include "app/folvan/folvan_item.h"
#include "app/folvan/folvan_overlay.h"
#include "app/folvan/folvan_page.h"
#include "app/folvan/folvan_select.h"
#include "app/folvan/folvan_select_item.h"
#include "app/main/main_view.h"
#include "app/main/shelf_wall.h"
#include "e2e_harness.h"

#include <gtest/gtest.h>

namespace {

template <class T>
T* shown(e2e::E2eApp& app, const QString& name) {
  for (T* w : app.window().findChildren<T*>(name))
    if (w->isVisible()) return w;
  return nullptr;
}

}  // namespace

TEST(FolvanSelectE2e, ABinderTickedOnTheRequestsTabStandsOnTheShelfAfterSaving) {
  e2e::E2eApp app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signInThroughPage(app.logins().at(0).toObject()));
  ASSERT_TRUE(app.openMainScreen());
  app::Router* desktop = app::WindowManagerTaskbar::instance().desktop()->router();
  // A manager without a place of business may be sent to his profile first.
  app.waitFor([&] { return desktop->location().startsWith(QStringLiteral("/profile")); }, 1500);
  while (desktop->depth() > 1 && !desktop->location().startsWith(QStringLiteral("/main"))) desktop->pop();

  // The shelf "فروش".
  QWidget* sale = nullptr;
  ASSERT_TRUE(app.waitFor(
      [&] {
        for (QWidget* w : app.window().findChildren<QWidget*>(QLatin1String(app::ShelfWall::shelfName)))
          if (w->isVisible() && w->accessibleName() == QStringLiteral("فروش")) sale = w;
        return sale != nullptr;
      },
      15000));
  QTest::mouseClick(sale, Qt::LeftButton, {}, sale->rect().center());
  app::FolvanPage* list = nullptr;
  ASSERT_TRUE(app.waitFor(
      [&] {
        list = shown<app::FolvanPage>(app, QStringLiteral("page_folvan"));
        return list && list->bloc().state().status == app::FolvanStatus::normal;
      },
      15000));
  const std::string shelf = list->bloc().state().shelvesServerId;
  ASSERT_FALSE(shelf.empty());
  const int before = list->bloc().state().storedCount();

  // The add tile's menu, its first entry.
  app::FolvanItem* add = nullptr;
  for (app::FolvanItem* tile : list->tiles())
    if (tile->model().folvan.color == app::FolvanBloc::kAddColor) add = tile;
  ASSERT_TRUE(add);
  QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
  ASSERT_TRUE(app.waitFor([&] { return app::FolvanOverlay::current() != nullptr; }));
  app::FolvanOverlay* overlay = app::FolvanOverlay::current();
  ASSERT_TRUE(app.waitFor([&] { return overlay->rect().contains(overlay->rowRect(0).center().toPoint()); }));
  QTest::mouseClick(overlay, Qt::LeftButton, {}, overlay->rowRect(0).center().toPoint());

  app::FolvanSelect* select = nullptr;
  ASSERT_TRUE(app.waitFor(
      [&] {
        select = shown<app::FolvanSelect>(app, QStringLiteral("page_folvan_select"));
        return select && select->bloc().state().status == app::FolvanSelectStatus::normal;
      },
      10000));
  app::FTabView* tabs = select->tabs();
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center().toPoint());
  ASSERT_TRUE(app.waitFor([&] { return select->bloc().state().selectedTab == 1 && !select->tiles().isEmpty(); }));
  app::folvan_select::FolvanItem* first = select->tiles().first();
  ASSERT_TRUE(app.waitFor([&] { return first->isVisible(); }));
  const localdb::Folvan chosen = first->model().folvan;
  EXPECT_GE(chosen.tradeType, 5);
  EXPECT_LE(chosen.tradeType, 8);
  EXPECT_FALSE(chosen.checked);
  QTest::mouseClick(first, Qt::LeftButton, {}, first->rect().center());
  ASSERT_TRUE(app.waitFor([&] { return select->tiles().first()->model().folvan.checked; }));
  app.shot(QStringLiteral("folvan_select_e2e"));

  const qint64 since = 0;
  QTest::mouseClick(select->submitButton(), Qt::LeftButton, {}, select->submitButton()->rect().center());
  // The page goes back to the binder list, which shows the new binder before the virtual tiles.
  ASSERT_TRUE(app.waitFor([&] { return shown<app::FolvanSelect>(app, QStringLiteral("page_folvan_select")) == nullptr; },
                          10000));
  ASSERT_TRUE(app.waitFor(
      [&] {
        if (!list->isVisible()) return false;
        const app::FolvanState& state = list->bloc().state();
        if (state.storedCount() != before + 1) return false;
        const localdb::Folvan& last = state.folvans[state.storedCount() - 1].folvan;
        return last.tradeType == chosen.tradeType && last.propertyType == chosen.propertyType;
      },
      10000));
  int puts = 0;
  const QString path = QStringLiteral("folvan/shelf/") + QString::fromStdString(shelf) + QStringLiteral("/folvan");
  for (const QJsonValue& entry : app.world().requests(since, path))
    puts += entry.toObject().value(QStringLiteral("method")).toString() == QLatin1String("PUT");
  EXPECT_EQ(puts, 1);
}
