// A file's context menu on the demo agency: from the main screen to a binder's list, a right
// click on a card, "سنجاق", and the card shows the pin mark while the server double has the
// pin.

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <algorithm>

#include "app/file/list/widget/file_item_overlay.h"
#include "app/file/list/widget/file_widget.h"
#include "app/main/shelf_wall.h"
#include "e2e_harness.h"

#include <gtest/gtest.h>

namespace {

// A fileId of 0 matches any file, so the call without an id returns the first visible card the
// search meets; nullptr means that no visible card matches.
app::FileWidget* shownCard(e2e::E2eApp& app, std::int64_t fileId = 0) {
  for (auto* card : app.window().findChildren<app::FileWidget*>())
    if (card->isVisible() && (!fileId || card->model().file()->id == fileId)) return card;
  return nullptr;
}

// Asks for the status elements computed from the card's list state, model and row mode, and looks
// for the "pin" icon among them, so no pixels are compared.
bool showsPin(const app::FileWidget* card) {
  const auto elements = app::FileWidget::statusElements(card->listState(), card->model(), card->isRow());
  return std::any_of(elements.begin(), elements.end(),
                     [](const app::FileWidget::StatusElement& e) { return e.icon == QLatin1String("pin"); });
}

}  // namespace

TEST(FileMenuE2e, PinningACardFromItsMenuMarksItAndTellsTheServer) {
  e2e::E2eApp app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signInThroughPage(app.logins().at(0).toObject()));
  ASSERT_NE(app.openMainScreen(), nullptr);

  // The sales shelf, then its first binder.
  QWidget* shelf = nullptr;
  // Shelves are searched by a shared object name, so the accessible name picks out the sales one;
  // the lambda leaves it in shelf for the click below.
  ASSERT_TRUE(app.waitFor([&] {
    for (QWidget* w : app.window().findChildren<QWidget*>(QLatin1String(app::ShelfWall::shelfName)))
      if (w->isVisible() && w->accessibleName() == QStringLiteral("فروش")) shelf = w;
    return shelf != nullptr;
  }, 10000));
  QTest::mouseClick(shelf, Qt::LeftButton, {}, shelf->rect().center());
  ASSERT_TRUE(app.waitFor([&] { return app.find("folvanItem") != nullptr; }, 10000));
  ASSERT_TRUE(app.click("folvanItem"));
  ASSERT_TRUE(app.waitFor([&] { return shownCard(app) != nullptr; }, 15000));

  app::FileWidget* card = shownCard(app);
  // The id is kept by value because the check after pinning looks the card up afresh rather than
  // relying on this pointer.
  const std::int64_t fileId = card->model().file()->id;
  // Taken before the menu opens, so that the request lookups below can start from this moment.
  const qint64 since = QDateTime::currentMSecsSinceEpoch();
  QTest::mouseClick(card, Qt::RightButton, {}, card->rect().center());
  app::FileItemOverlay* menu = app::FileItemOverlay::shownIn(&app.window());
  ASSERT_TRUE(menu);
  // Stays -1 when no entry has the value "pin", and the assertion then ends the test before the
  // index is used.
  int pin = -1;
  for (int i = 0; i < menu->entries().size(); ++i)
    if (menu->entries()[i].value == QStringLiteral("pin")) pin = i;
  ASSERT_GE(pin, 0);
  EXPECT_EQ(menu->entries()[pin].title, QStringLiteral("سنجاق"));
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->entryRect(pin).center().toPoint());

  ASSERT_TRUE(app.waitFor([&] { return !app.world().requests(since, QStringLiteral("property/pin")).isEmpty(); }, 10000));
  EXPECT_EQ(app.world().requests(since, QStringLiteral("property/pin")).at(0).toObject().value("method").toString(),
            QStringLiteral("PUT"));
  // Each poll finds the card again by its file id, so a card widget rebuilt after the pin still
  // counts.
  EXPECT_TRUE(app.waitFor([&] {
    app::FileWidget* shown = shownCard(app, fileId);
    return shown && showsPin(shown);
  }, 10000));
  app.shot(QStringLiteral("file_menu_pinned"));
  app.stop();
}
