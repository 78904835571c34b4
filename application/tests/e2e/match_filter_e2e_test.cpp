// The match filter on the demo agency: from the main screen the rent shelf, a binder with files,
// a file's counterparts from its menu, and the list's filter control opens the match filter.
// Ticking the rooms row and saving searches again with it; opening it once more, unticking the
// row and saving searches again without it.

#include <QJsonObject>
#include <QTest>

#include <algorithm>

#include "app/app/bootstrap.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_check_box.h"
#include "app/file/list/view/file_list_view.h"
#include "app/file/list/widget/file_item_overlay.h"
#include "app/file/list/widget/file_widget.h"
#include "app/file/match_filter/view/input_filter.h"
#include "app/file/match_filter/view/match_filter_page.h"
#include "app/main/shelf_wall.h"
#include "e2e_harness.h"
#include "local_database/entities/entities.h"
#include "local_database/folvan_database.h"
#include "local_database/model/query_handles.h"
#include "repository/application_repository.h"

#include <gtest/gtest.h>

namespace {

using app::FileListPageType;
using app::FileListView;

// The shown match page that has loaded.
FileListView* matchPage(e2e::E2eApp& app) {
  // Other file lists carry the same object name, so the page type tells the match page from the
  // binder's list it was reached from. A page whose status is still open is passed over, which
  // lets callers use the result directly as a waiting condition.
  for (FileListView* page : app.window().findChildren<FileListView*>(QStringLiteral("page_file_list")))
    if (page->isVisible() && page->bloc().state().pageType == FileListPageType::match &&
        page->bloc().state().status != app::FileListStatus::open)
      return page;
  return nullptr;
}

// A page without rows is passed over, so a caller can search the rows at once. The null result has
// a second use: after saving, the test takes it as the sign that the filter page has gone.
app::MatchFilterPage* filterPage(e2e::E2eApp& app) {
  for (auto* page : app.window().findChildren<app::MatchFilterPage*>())
    if (page->isVisible() && !page->rows().isEmpty()) return page;
  return nullptr;
}

// The part of the object name after "matchFilterRow_" is the same key, info.room, that holdsRoom
// looks for among the applied filters. Null means that the page offers no such row.
app::InputFilter* roomRow(app::MatchFilterPage* page) {
  for (app::InputFilter* row : page->rows())
    if (row->objectName() == QLatin1String("matchFilterRow_info.room")) return row;
  return nullptr;
}

// Reads the filters applied in the list's own state, not the check box on the filter page, so the
// answer changes only once a saved filter has reached the list.
bool holdsRoom(const FileListView* page) {
  const auto& filters = page->bloc().state().filters;
  return std::any_of(filters.begin(), filters.end(), [](const auto& f) { return f.key() == "info.room"; });
}

}  // namespace

// The test first picks a property type that has rent files, because the rest of the path needs a
// binder with a card in it. It then walks from shelf to binder to card to counterparts, and keeps
// the resulting list in `matches` for both filter rounds. Each round opens the filter from that
// list, flips the rooms row, saves, and checks that the same list object now holds the filter or
// has lost it.
TEST(MatchFilterE2e, ARowTickedAndUntickedOnTheMatchFilterReshapesTheMatchPage) {
  e2e::E2eApp app(QStringLiteral("demo"), 300);
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signInThroughPage(app.logins().at(0).toObject()));
  ASSERT_NE(app.openMainScreen(), nullptr);

  // A kind of property with rent files in the store; its binder on the rent shelf.
  repository::ApplicationRepository* repository = app::rootRepository();
  ASSERT_TRUE(repository);
  const std::vector<std::pair<std::int64_t, QString>> kinds = {
      {50, QStringLiteral("آپارتمان")}, {51, QStringLiteral("ویلا")}, {53, QStringLiteral("زمین")},
      {55, QStringLiteral("مغازه")}, {54, QStringLiteral("دفترکار")}};
  QString kindName;
  // The kinds are tried in the order listed and the first with a file wins. If 50 had no rent
  // files and 51 had three, the villa name would be taken and 53 never queried.
  for (const auto& [kind, name] : kinds) {
    // The conditions are joined into one query: rent (trade type 2), this property type, and not
    // in the recycle bin, so deleted files alone do not get a kind chosen.
    const auto found = repository->folvanDatabase()
                           .obxStore()
                           .box<localdb::File>()
                           .query(localdb::File_.tradeType.equals(2) & localdb::File_.propertyType.equals(kind) &
                                  localdb::File_.recycleBin.equals(false))
                           .build()
                           .count();
    if (found > 0) {
      kindName = name;
      break;
    }
  }
  // Also guards the binder search below, where contains() with an empty name would be true for
  // every binder.
  ASSERT_FALSE(kindName.isEmpty());

  QWidget* shelf = nullptr;
  ASSERT_TRUE(app.waitFor([&] {
    for (QWidget* w : app.window().findChildren<QWidget*>(QLatin1String(app::ShelfWall::shelfName)))
      if (w->isVisible() && w->accessibleName() == QStringLiteral("اجاره")) shelf = w;
    return shelf != nullptr;
  }, 10000));
  QTest::mouseClick(shelf, Qt::LeftButton, {}, shelf->rect().center());
  QWidget* binder = nullptr;
  ASSERT_TRUE(app.waitFor([&] {
    for (QWidget* w : app.window().findChildren<QWidget*>(QStringLiteral("folvanItem")))
      if (w->isVisible() && w->accessibleName().contains(kindName)) binder = w;
    return binder != nullptr;
  }, 10000));
  QTest::mouseClick(binder, Qt::LeftButton, {}, binder->rect().center());
  app::FileWidget* card = nullptr;
  ASSERT_TRUE(app.waitFor([&] {
    // The trade type is checked as well as visibility, so a sale card shown elsewhere in the
    // window is not taken for one from the rent binder.
    for (auto* c : app.window().findChildren<app::FileWidget*>())
      if (c->isVisible() && c->model().file()->tradeType == 2) card = c;
    return card != nullptr;
  }, 15000));

  // The card's menu: "متقاضیان مرتبط" opens the file's counterparts.
  QTest::mouseClick(card, Qt::RightButton, {}, card->rect().center());
  app::FileItemOverlay* menu = nullptr;
  ASSERT_TRUE(app.waitFor([&] { return (menu = app::FileItemOverlay::shownIn(&app.window())) != nullptr; }));
  // The entry is found by its value rather than by its place or its text. The click then goes to
  // the overlay itself, at the centre of that entry's rectangle; an index left at -1 stops the
  // test before it is used.
  int match = -1;
  for (int i = 0; i < menu->entries().size(); ++i)
    if (menu->entries()[i].value == QStringLiteral("match")) match = i;
  ASSERT_GE(match, 0);
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->entryRect(match).center().toPoint());
  FileListView* matches = nullptr;
  ASSERT_TRUE(app.waitFor([&] { return (matches = matchPage(app)) != nullptr; }, 15000));
  // The starting point for both rounds: without it, finding the filter after the first save would
  // not prove that the save put it there.
  ASSERT_FALSE(holdsRoom(matches));

  // Its filter control: the match filter, on the same window's router.
  const auto openFilter = [&]() -> app::MatchFilterPage* {
    // Searched inside `matches`, not the whole window, so that an icon of the same name on another
    // page is not clicked.
    QWidget* control = nullptr;
    for (QWidget* w : matches->findChildren<QWidget*>(QStringLiteral("actionBarPageIcon")))
      if (w->isVisible()) control = w;
    if (!control) return nullptr;
    QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
    app::MatchFilterPage* page = nullptr;
    // The wait's result is not needed: on a timeout `page` is still null and the caller's
    // assertion reports it. An ASSERT cannot stand here, since it needs a function returning void.
    app.waitFor([&] { return (page = filterPage(app)) != nullptr; }, 10000);
    return page;
  };
  app::MatchFilterPage* page = openFilter();
  ASSERT_TRUE(page);
  app::InputFilter* rooms = roomRow(page);
  ASSERT_TRUE(rooms) << "the demo's rent files all have rooms";
  EXPECT_FALSE(rooms->checkBox()->value());
  QTest::mouseClick(rooms->checkBox(), Qt::LeftButton);
  // Confirms the tick before saving, so that a click that missed fails here and not later as a
  // filter that never arrived.
  ASSERT_TRUE(rooms->checkBox()->value());
  app.shot(QStringLiteral("match_filter"));
  QTest::mouseClick(page->saveButton(), Qt::LeftButton);
  // Comparing with `matches` shows that saving went back to the list already open, loaded again,
  // and did not put a second match page in its place.
  ASSERT_TRUE(app.waitFor([&] { return filterPage(app) == nullptr && matchPage(app) == matches; }, 10000));
  ASSERT_TRUE(app.waitFor([&] { return holdsRoom(matches); }));
  const std::int64_t room = std::stoll(matches->bloc().state().matchFile->get(&rooms->input()));
  for (const auto& file : matches->bloc().state().files) {
    // Counterparts may differ by one room either way: for a file with 2 rooms, 1 to 3 pass. A
    // counterpart with no room count becomes -100, which falls outside such a range and is
    // reported.
    const std::int64_t r = file.file()->room.value_or(-100);
    EXPECT_TRUE(r >= room - 1 && r <= room + 1) << "a counterpart with " << r << " rooms";
  }

  // Once more: the row shows ticked; unticked and saved, the search goes without it.
  page = openFilter();
  ASSERT_TRUE(page);
  rooms = roomRow(page);
  ASSERT_TRUE(rooms);
  EXPECT_TRUE(rooms->checkBox()->value());
  QTest::mouseClick(rooms->checkBox(), Qt::LeftButton);
  ASSERT_FALSE(rooms->checkBox()->value());
  QTest::mouseClick(page->saveButton(), Qt::LeftButton);
  // The closed page alone proves little, as the list may still hold the old filters; both
  // conditions must be true at the same moment.
  ASSERT_TRUE(app.waitFor([&] { return filterPage(app) == nullptr && !holdsRoom(matches); }, 10000));
  EXPECT_EQ(matchPage(app), matches);
}
