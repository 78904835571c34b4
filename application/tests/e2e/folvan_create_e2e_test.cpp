// The binder editor on the demo agency: from the main screen the shelf "خریدار", its add tile and
// "ایجاد فولوان جدید"; a colour, a request trade, a property type and a district make a binder
// that stands on the shelf's wall and, stored, on the same shelf after the program has ended.

#include <QAbstractButton>
#include <QTest>

#include "app/common/dialog/common_dialogs.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/widget/simple_menu_widget.h"
#include "app/folvan/folvan_color_list.h"
#include "app/folvan/folvan_create.h"
#include "folvan_road.h"
#include "local_database/api/folvan_db_api.h"
#include "local_database/api/shelves_db_api.h"
#include "local_database/folvan_database.h"

#include <gtest/gtest.h>

namespace {

// Taps the row of the menu dialog on top whose title, or else whose value, is `key`.
bool pickMenuRow(e2e::E2eApp& app, const QString& key) {
  app::SimpleMenuWidget* row = nullptr;
  app.waitFor([&] {
    app::ModalRoute* top = app::ModalRoute::top();
    if (!top) return false;
    for (auto* r : top->findChildren<app::SimpleMenuWidget*>())
      if (r->model().title == key || r->model().value == key) row = r;
    return row != nullptr;
  });
  if (!row) return false;
  QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
  return true;
}

// The first row of the menu dialog on top.
bool pickFirstRow(e2e::E2eApp& app) {
  app::SimpleMenuWidget* row = nullptr;
  app.waitFor([&] {
    app::ModalRoute* top = app::ModalRoute::top();
    const auto rows = top ? top->findChildren<app::SimpleMenuWidget*>() : QList<app::SimpleMenuWidget*>();
    if (!rows.isEmpty()) row = rows.first();
    return row != nullptr;
  });
  if (!row) return false;
  QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
  return true;
}

QWidget* formRow(app::FolvanCreate* page, const QString& name, int index = 0) {
  const auto rows = page->form()->findChildren<QWidget*>(name);
  return index < rows.size() ? rows.at(index) : nullptr;
}

}  // namespace

TEST(FolvanCreateE2e, ABinderWithADistrictStandsOnTheShelfAndStaysThere) {
  e2e::E2eApp app;
  app::FolvanPage* list = e2e::openShelf(app, QStringLiteral("خریدار"));
  ASSERT_TRUE(list);
  const std::string shelf = list->bloc().state().shelvesServerId;
  const int before = list->bloc().state().storedCount();
  ASSERT_TRUE(e2e::chooseFromAddTile(app, list, 1));

  app::FolvanCreate* page = nullptr;
  ASSERT_TRUE(app.waitFor([&] {
    page = e2e::shownPage<app::FolvanCreate>(app, QStringLiteral("page_folvan_create"));
    return page && page->colorList() && page->colorList()->isVisible();
  }));
  // Colour 7 on the colour list.
  app::FolvanColorList* colours = page->colorList();
  QTest::mouseClick(colours->content(), Qt::LeftButton, {}, colours->binderRect(7).center().toPoint());
  ASSERT_TRUE(app.waitFor([&] { return page->form()->isVisible(); }));
  EXPECT_EQ(page->bloc().state().color, 7);

  const auto tapRow = [&](int index) {
    QWidget* row = formRow(page, QStringLiteral("folvanCreateFilterRow"), index);
    if (row) QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    return row != nullptr;
  };
  ASSERT_TRUE(tapRow(0));
  ASSERT_TRUE(pickMenuRow(app, QStringLiteral("متقاضی خرید")));
  ASSERT_TRUE(app.waitFor([&] { return page->bloc().state().filters.size() == 2; }));
  ASSERT_TRUE(app.waitFor([&] { return formRow(page, QStringLiteral("folvanCreateFilterRow"), 1) != nullptr; }));
  ASSERT_TRUE(tapRow(1));
  ASSERT_TRUE(pickMenuRow(app, QStringLiteral("آپارتمان")));
  ASSERT_TRUE(app.waitFor([&] { return page->bloc().state().propertyAdded; }));

  QWidget* select = nullptr;
  ASSERT_TRUE(app.waitFor([&] { return (select = formRow(page, QStringLiteral("folvanCreateSelectFilter"))); }));
  QTest::mouseClick(select, Qt::LeftButton, {}, select->rect().center());
  ASSERT_TRUE(pickMenuRow(app, QStringLiteral("card#-1")));
  ASSERT_TRUE(pickFirstRow(app));
  ASSERT_TRUE(app.waitFor([&] { return page->bloc().state().filters.size() == 3; }));
  EXPECT_EQ(page->bloc().state().filters[2].key(), "district_ref");
  app.shot(QStringLiteral("folvan_create_e2e"));

  QWidget* submit = nullptr;
  ASSERT_TRUE(app.waitFor([&] { return (submit = formRow(page, QStringLiteral("folvanCreateSubmit"))); }));
  QTest::mouseClick(submit, Qt::LeftButton, {}, submit->rect().center());
  QAbstractButton* confirm = nullptr;
  ASSERT_TRUE(app.waitFor([&] {
    app::ModalRoute* top = app::ModalRoute::top();
    confirm = top ? top->findChild<QAbstractButton*>(QLatin1String(app::CheckListDialog::submitName)) : nullptr;
    return confirm != nullptr;
  }));
  QTest::mouseClick(confirm, Qt::LeftButton, {}, confirm->rect().center());

  // Back on the binder list: the new binder stands last before the virtual tiles.
  ASSERT_TRUE(app.waitFor(
      [&] {
        if (e2e::shownPage<app::FolvanCreate>(app, QStringLiteral("page_folvan_create")) || !list->isVisible())
          return false;
        const app::FolvanState& state = list->bloc().state();
        if (state.storedCount() != before + 1) return false;
        const localdb::Folvan& last = state.folvans[state.storedCount() - 1].folvan;
        return last.tradeType == 5 && last.propertyType == 50 && last.color == 7;
      },
      10000));
  const std::string created =
      list->bloc().state().folvans[list->bloc().state().storedCount() - 1].folvan.serverId.value_or("");
  ASSERT_FALSE(created.empty());

  // The program ends; the store keeps the binder on the same shelf.
  app.stop();
  localdb::FolvanDatabase db(app.dataDir());
  db.init();
  std::int64_t shelfId = 0;
  for (const auto& s : localdb::ShelvesDbApi(db).getShelves())
    if (s.serverId == shelf) shelfId = s.id;
  ASSERT_NE(shelfId, 0);
  bool stored = false;
  for (const auto& folvan : localdb::FolvanDbApi(db).getShelvesFolvans(shelfId)) stored |= folvan.serverId == created;
  EXPECT_TRUE(stored);
}
