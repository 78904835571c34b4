// The flat design on the demo agency's main screen: with the design stored on, the manager's
// shelves show drawn binders; on "فروش" the add tile's overlay puts a binder on the shelf, a
// binder opens its files in a window of its own, and "تغییر رنگ" gives a binder colour 5,
// which the store keeps over a restart.

#include <QContextMenuEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include "app/app/bootstrap.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/common/util/statics.h"
#include "app/common/widget/f_check_box.h"
#include "app/folvan/folvan_bloc.h"
#include "app/folvan/folvan_overlay.h"
#include "app/main/folvan_item_flat.h"
#include "app/main/main_view.h"
#include "app/main/shelf_wall.h"
#include "e2e_harness.h"
#include "repository/application_repository.h"
#include "repository/folvan_repository.h"
#include "repository/settings_repository.h"
#include "repository/shelves_repository.h"

#include <gtest/gtest.h>

namespace {

QWidget* shelf(e2e::E2eApp& app, const QString& title) {
  for (QWidget* w : app.window().findChildren<QWidget*>(QLatin1String(app::ShelfWall::shelfName)))
    if (w->isVisible() && w->accessibleName() == title) return w;
  return nullptr;
}

QList<app::FolvanItemFlat*> tiles(QWidget* slot) {
  QList<app::FolvanItemFlat*> shown;
  if (!slot) return shown;
  for (auto* tile : slot->findChildren<app::FolvanItemFlat*>())
    if (tile->isVisible()) shown << tile;
  return shown;
}

std::int64_t shelfId(const QString& title) {
  for (const auto& entry : app::rootRepository()->shelvesRepository().getShelves())
    if (entry.shelf.title && QString::fromStdString(*entry.shelf.title) == title) return entry.shelf.id;
  return 0;
}

void rightClick(QWidget* w) {
  const QPoint at = w->rect().center();
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::RightButton,
                    Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
}

// The requests that put binders on a shelf or take them off.
int shelfPuts(e2e::E2eApp& app) {
  int n = 0;
  for (const auto& entry : app.world().requests())
    if (entry.toObject().value("path").toString().contains(QStringLiteral("folvan/shelf/"))) ++n;
  return n;
}

void clickAt(QWidget* w, QPointF at) {
  QTest::mouseClick(w, Qt::LeftButton, {}, at.toPoint());
}

}  // namespace

TEST(FlatShelvesE2e, TheManagerAddsABinderOpensOneAndRecoloursItAndTheColourOutlivesARestart) {
  e2e::E2eApp app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signInThroughPage(app.logins().at(0).toObject()));
  app::Main* page = app.openMainScreen();
  ASSERT_TRUE(page);
  // The flat design stored on: the settings reload the main screen in that design.
  ASSERT_TRUE(repository::SettingsRepository(*app::rootRepository()).setFlatDesign(true));
  const QString sale = QStringLiteral("فروش");
  ASSERT_TRUE(app.waitFor([&] { return tiles(shelf(app, sale)).size() >= 2; }, 15000));
  app.shot("flat_shelves_e2e_main");
  const std::int64_t saleId = shelfId(sale);
  ASSERT_GT(saleId, 0);
  const std::size_t before = app::rootRepository()->folvanRepository().getShelvesFolvans(saleId).size();

  // The add tile's "افزودن فولوان به کمد": the overlay over the shelf, a binder not on it ticked.
  app::FolvanItemFlat* add = nullptr;
  for (auto* tile : tiles(shelf(app, sale)))
    if (tile->model().folvan.color == app::FolvanBloc::kAddColor) add = tile;
  ASSERT_TRUE(add);
  rightClick(add);
  ASSERT_TRUE(app.waitFor([] { return app::FolvanOverlay::current() != nullptr; }));
  app::FolvanOverlay* menu = app::FolvanOverlay::current();
  clickAt(menu, menu->rowRect(0).center());
  app::AddFolvanOverlay* overlay = nullptr;
  ASSERT_TRUE(app.waitFor([&] { return (overlay = app.find<app::AddFolvanOverlay>("addFolvanOverlay")) && !overlay->loading(); }));
  int row = -1;
  for (int i = 0; i < int(overlay->shown().size()); ++i)
    if (!overlay->all()[overlay->shown()[std::size_t(i)]].folvan.onShelf) {
      row = i;
      break;
    }
  ASSERT_GE(row, 0);
  overlay->toggle(row);
  app.shot("flat_shelves_e2e_add");
  const int sent = shelfPuts(app);
  ASSERT_TRUE(app.click(QStringLiteral("addFolvanSubmit")));
  ASSERT_TRUE(app.waitFor([&] { return shelfPuts(app) == sent + 1; }));
  ASSERT_TRUE(app.waitFor([&] { return app.find("addFolvanOverlay") == nullptr; }));
  ASSERT_TRUE(app.waitFor(
      [&] { return app::rootRepository()->folvanRepository().getShelvesFolvans(saleId).size() == before + 1; }, 10000));

  // "تغییر رنگ", then the fifth colour.
  QTest::qWait(1000);
  app::FolvanItemFlat* first = tiles(shelf(app, sale)).value(0);
  ASSERT_TRUE(first && first->model().folvan.color > 0);
  const std::int64_t binder = first->model().folvan.id;
  // A start's sync may store the binders afresh: after the restart it is known by its server id.
  const std::string binderServerId = first->model().folvan.serverId.value_or("");
  rightClick(first);
  ASSERT_TRUE(app.waitFor([] { return app::FolvanOverlay::current() != nullptr; }));
  menu = app::FolvanOverlay::current();
  int colourRow = -1;
  for (int i = 0; i < first->menu().size(); ++i)
    if (first->menu()[i].id == 1) colourRow = i;
  ASSERT_GE(colourRow, 0);
  clickAt(menu, menu->rowRect(colourRow).center());
  ASSERT_TRUE(app.waitFor([] { return app::FolvanOverlay::current() && app::FolvanOverlay::current()->isColorPicker(); }));
  app::FolvanOverlay* picker = app::FolvanOverlay::current();
  app.shot("flat_shelves_e2e_colours");
  clickAt(picker, picker->colorCell(4).center());
  ASSERT_TRUE(app.waitFor([&] {
    for (const auto& m : app::rootRepository()->folvanRepository().getShelvesFolvans(saleId))
      if (m.folvan.id == binder) return m.folvan.color == 5;
    return false;
  }, 10000));

  // A binder opens its files in a window of its own. The wall may still be reloading after the
  // change, which rebuilds its tiles: the tap is given again to the tile shown now.
  const auto windows = app::WindowManagerTaskbar::instance().windows().size();
  ASSERT_TRUE(app.waitFor([&] {
    app::FolvanItemFlat* tile = tiles(shelf(app, sale)).value(0);
    if (tile && app::WindowManagerTaskbar::instance().windows().size() == windows) {
      clickAt(tile, tile->rect().center());
      QTest::qWait(600);
    }
    return app::WindowManagerTaskbar::instance().windows().size() == windows + 1;
  }, 15000));
  ASSERT_TRUE(app.waitFor([&] { return app.find("page_file_list") != nullptr; }, 10000));

  app.stop();

  // Started again: the store keeps colour 5.
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.waitFor([&] {
    if (!app::rootRepository()) return false;
    const auto found = app::rootRepository()->folvanRepository().findByServerId(binderServerId);
    return found && found->folvan.color == 5;
  }, 30000));
  app.shot("flat_shelves_e2e_restart");
}
