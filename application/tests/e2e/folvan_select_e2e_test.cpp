// The binder selection on the demo agency: from the main screen the shelf "فروش", its add tile
// and "افزودن فولوان به کمد"; a binder ticked on the requests tab and saved stands on the
// shelf's binder list, sent in one request.

#include <QJsonObject>
#include <QTest>

#include "app/navigation/router.h"
#include "app/navigation/window_manager_taskbar.h"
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
#include "folvan_road.h"

#include <gtest/gtest.h>

// The test saves twice: first from the page the shelf's add tile opens, with one binder ticked,
// then from a window of its own with nothing new ticked. The first save is judged by the binder
// list and the request log, the second by which windows remain.
TEST(FolvanSelectE2e, ABinderTickedOnTheRequestsTabStandsOnTheShelfAfterSaving) {
  e2e::E2eApp app;
  app::FolvanPage* list = e2e::openShelf(app, QStringLiteral("فروش"));
  ASSERT_TRUE(list);
  const std::string shelf = list->bloc().state().shelvesServerId;
  ASSERT_FALSE(shelf.empty());
  // Taken before the selection opens, because the save is later proved by exactly one more stored
  // binder.
  const int before = list->bloc().state().storedCount();
  ASSERT_TRUE(e2e::chooseFromAddTile(app, list, 0));

  app::FolvanSelect* select = nullptr;
  ASSERT_TRUE(app.waitFor(
      [&] {
        select = e2e::shownPage<app::FolvanSelect>(app, QStringLiteral("page_folvan_select"));
        return select && select->bloc().state().status == app::FolvanSelectStatus::normal;
      },
      10000));
  app::FTabView* tabs = select->tabs();
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center().toPoint());
  // The tiles must be there as well as the tab, since the next line takes the first of them.
  ASSERT_TRUE(app.waitFor([&] { return select->bloc().state().selectedTab == 1 && !select->tiles().isEmpty(); }));
  app::folvan_select::FolvanItem* first = select->tiles().first();
  ASSERT_TRUE(app.waitFor([&] { return first->isVisible(); }));
  // A copy, not a reference: it is compared with the shelf's last binder after the selection page
  // has gone.
  const localdb::Folvan chosen = first->model().folvan;
  // Trade types 5 to 8 mark the binder as one of the requests tab, so a tile left over from
  // another tab would fail here.
  EXPECT_GE(chosen.tradeType, 5);
  EXPECT_LE(chosen.tradeType, 8);
  EXPECT_FALSE(chosen.checked);
  QTest::mouseClick(first, Qt::LeftButton, {}, first->rect().center());
  // The tile is asked for again instead of reading `first`, so the check also holds if the tick
  // makes the tiles anew.
  ASSERT_TRUE(app.waitFor([&] { return select->tiles().first()->model().folvan.checked; }));
  app.shot(QStringLiteral("folvan_select_e2e"));

  const qint64 since = 0;
  QTest::mouseClick(select->submitButton(), Qt::LeftButton, {}, select->submitButton()->rect().center());
  // The page goes back to the binder list, which shows the new binder before the virtual tiles.
  ASSERT_TRUE(app.waitFor([&] { return e2e::shownPage<app::FolvanSelect>(app, QStringLiteral("page_folvan_select")) == nullptr; },
                          10000));
  ASSERT_TRUE(app.waitFor(
      [&] {
        if (!list->isVisible()) return false;
        const app::FolvanState& state = list->bloc().state();
        if (state.storedCount() != before + 1) return false;
        // Stored binders come before the virtual tiles, so the last one is at storedCount() - 1:
        // with 3 before, the count must be 4 and index 3 is read.
        const localdb::Folvan& last = state.folvans[state.storedCount() - 1].folvan;
        return last.tradeType == chosen.tradeType && last.propertyType == chosen.propertyType;
      },
      10000));
  int puts = 0;
  // The request names the shelf by its server id, while the window's route further down takes the
  // local id.
  const QString path = QStringLiteral("folvan/shelf/") + QString::fromStdString(shelf) + QStringLiteral("/folvan");
  for (const QJsonValue& entry : app.world().requests(since, path))
    puts += entry.toObject().value(QStringLiteral("method")).toString() == QLatin1String("PUT");
  EXPECT_EQ(puts, 1);

  // Opened as a window of its own, a save closes the window; the binder list's window stays.
  const QString listWindow = app::WindowScope::of(list)->id;
  const qint64 shelfLocal = list->bloc().state().shelvesId;
  app::WindowEntry* own = app::WindowManagerTaskbar::instance().openWindow(
      QStringLiteral("folvan_select"), QStringLiteral("انتخاب فولوان های کمد"),
      QStringLiteral("/folvan_select?shelves_id=%1").arg(shelfLocal), QStringLiteral("icon"), QStringLiteral("wardrobe"));
  ASSERT_TRUE(own);
  // Copied while the entry exists; after the save the window is looked up by this id and `own` is
  // not touched again.
  const QString ownId = own->id;
  app::FolvanSelect* alone = nullptr;
  ASSERT_TRUE(app.waitFor([&] {
    alone = e2e::shownPage<app::FolvanSelect>(app, QStringLiteral("page_folvan_select"));
    return alone && alone->bloc().state().status == app::FolvanSelectStatus::normal;
  }));
  // No tile is ticked here, so a save without a change must close the window too.
  QTest::mouseClick(alone->submitButton(), Qt::LeftButton, {}, alone->submitButton()->rect().center());
  ASSERT_TRUE(app.waitFor([&] { return app::WindowManagerTaskbar::instance().window(ownId) == nullptr; }, 10000));
  EXPECT_NE(app::WindowManagerTaskbar::instance().window(listWindow), nullptr);
}
