#pragma once

// The road from the main screen of the demo world to a shelf's binder list and its add tile's
// menu, for the end-to-end tests of the pages that menu opens.

#include <QTest>

#include "app/navigation/router.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/folvan/folvan_bloc.h"
#include "app/folvan/folvan_item.h"
#include "app/folvan/folvan_overlay.h"
#include "app/folvan/folvan_page.h"
#include "app/main/shelf_wall.h"
#include "e2e_harness.h"

namespace e2e {

template <class T>
T* shownPage(E2eApp& app, const QString& name) {
  for (T* w : app.window().findChildren<T*>(name))
    if (w->isVisible()) return w;
  return nullptr;
}

// Signs the demo's manager in through the pages, opens the main screen and then the shelf
// titled `shelf`; its binder list once loaded, or nullptr.
inline app::FolvanPage* openShelf(E2eApp& app, const QString& shelf) {
  if (!app.start() || !app.signInThroughPage(app.logins().at(0).toObject()) || !app.openMainScreen()) return nullptr;
  app::Router* desktop = app::WindowManagerTaskbar::instance().desktop()->router();
  // A manager without a place of business may be sent to his profile first.
  app.waitFor([&] { return desktop->location().startsWith(QStringLiteral("/profile")); }, 1500);
  while (desktop->depth() > 1 && !desktop->location().startsWith(QStringLiteral("/main"))) desktop->pop();
  QWidget* cell = nullptr;
  app.waitFor(
      [&] {
        for (QWidget* w : app.window().findChildren<QWidget*>(QLatin1String(app::ShelfWall::shelfName)))
          if (w->isVisible() && w->accessibleName() == shelf) cell = w;
        return cell != nullptr;
      },
      15000);
  if (!cell) return nullptr;
  QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
  app::FolvanPage* list = nullptr;
  app.waitFor(
      [&] {
        list = shownPage<app::FolvanPage>(app, QStringLiteral("page_folvan"));
        return list && list->bloc().state().status == app::FolvanStatus::normal;
      },
      15000);
  return list;
}

// Taps the list's add tile and the row of its menu (0 "افزودن فولوان به کمد", 1 "ایجاد فولوان جدید").
inline bool chooseFromAddTile(E2eApp& app, app::FolvanPage* list, int row) {
  app::FolvanItem* add = nullptr;
  for (app::FolvanItem* tile : list->tiles())
    if (tile->model().folvan.color == app::FolvanBloc::kAddColor) add = tile;
  if (!add) return false;
  QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
  if (!app.waitFor([&] { return app::FolvanOverlay::current() != nullptr; })) return false;
  app::FolvanOverlay* overlay = app::FolvanOverlay::current();
  if (!app.waitFor([&] { return overlay->rect().contains(overlay->rowRect(row).center().toPoint()); })) return false;
  QTest::mouseClick(overlay, Qt::LeftButton, {}, overlay->rowRect(row).center().toPoint());
  return true;
}

}  // namespace e2e
