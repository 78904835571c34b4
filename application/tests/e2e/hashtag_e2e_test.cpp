// Hashtags on the demo agency: from the main screen the drawer's "برچسب ها" opens the hashtag
// manager in a window of its own with the demo's hashtags and their file counts; a hashtag is
// created, renamed and deleted through the server, one hashtag's files open in the file list,
// and a file's context menu there opens its change history.

#include <QJsonArray>
#include <QDateTime>
#include <QJsonObject>
#include <QTest>

#include <algorithm>
#include <map>

#include "app/app/bootstrap.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/dialog/common_dialogs.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/widget/f_animated_icon.h"
#include "app/common/widget/f_scaffold.h"
#include "app/common/widget/f_text_field.h"
#include "app/file/list/view/file_list_body.h"
#include "app/file/list/view/file_list_view.h"
#include "app/file/list/widget/file_item_overlay.h"
#include "app/file/list/widget/file_widget.h"
#include "app/file/log/view/file_log_view.h"
#include "app/hashtag/view/hashtag_view.h"
#include "app/main/main_view.h"
#include "e2e_harness.h"
#include "local_database/folvan_database.h"
#include "repository/application_repository.h"

#include <gtest/gtest.h>

namespace {

using app::HashtagItem;
using app::HashtagPage;

// Finds a page by its type alone and skips hidden ones, so a page that is built but not yet in
// front counts as absent. Callers poll it inside waitFor and must expect nullptr.
template <class T>
T* shown(e2e::E2eApp& app) {
  for (T* page : app.window().findChildren<T*>())
    if (page->isVisible()) return page;
  return nullptr;
}

// Goes by the accessible name, and the first match wins. The test also uses nullptr as the sign
// that a renamed or deleted hashtag has left the list.
HashtagItem* itemTitled(HashtagPage* page, const QString& title) {
  for (HashtagItem* item : page->view()->list()->items())
    if (item->accessibleName() == title) return item;
  return nullptr;
}

// A route that is closing counts as none, so a dialog on its way out is not taken for the next
// one.
app::ModalRoute* topRoute() {
  app::ModalRoute* route = app::ModalRoute::top();
  return route && !route->isClosing() ? route : nullptr;
}

void press(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

// Types into the open hashtag dialog and submits it.
bool submitDialog(e2e::E2eApp& app, const QString& text) {
  // True means only that the text was entered and submit pressed; the caller still has to wait for
  // the list to change. A dialog that never opens, or one without the field or the button, gives
  // false.
  if (!app.waitFor([] { return topRoute() != nullptr; })) return false;
  auto* field = topRoute()->findChild<app::FTextField*>(QString::fromLatin1(app::InputDialog::fieldName));
  auto* submit = topRoute()->findChild<QWidget*>(QString::fromLatin1(app::InputDialog::submitName));
  if (!field || !submit) return false;
  field->setText(text);
  press(submit);
  return true;
}

// Opens an item's edit controls and waits for them to have slid in.
bool editMode(e2e::E2eApp& app, HashtagItem* item) {
  press(item->findChild<QWidget*>(QString::fromLatin1(HashtagItem::kMenuName)));
  auto* remove = item->findChild<QWidget*>(QString::fromLatin1(HashtagItem::kRemoveName));
  // The remove button's width is the measure of the slide: once it equals the icon's full side,
  // the controls can be pressed at their centres.
  return app.waitFor([&] { return remove->width() == app::FAnimatedIcon::kSide; });
}

// Picks the logged requests of one method whose path contains "/hashtag", which covers both the
// creation and the paths that end in a hashtag's id. Each step can then assert that it sent
// exactly one request.
std::vector<QJsonObject> sent(e2e::E2eApp& app, qint64 since, const QString& method) {
  std::vector<QJsonObject> out;
  for (const QJsonValue& entry : app.world().requests(since)) {
    const QJsonObject e = entry.toObject();
    if (e.value("method").toString() == method && e.value("path").toString().contains(QStringLiteral("/hashtag")))
      out.push_back(e);
  }
  return out;
}

}  // namespace

// The expected counts are worked out from the server's own answer before the manager opens, then
// compared with what the items show. The list goes from 6 hashtags to 7 and back to 6, and each
// change is awaited in the list before the request log is read. The untouched hashtag "فوری" then
// leads on to the file list and the history.
TEST(HashtagE2e, TheDrawerOpensTheHashtagsWhichAreCreatedRenamedDeletedAndOpenTheirFilesAndHistory) {
  e2e::E2eApp app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signInThroughPage(app.logins().at(0).toObject()));
  app::Main* main = app.openMainScreen();
  ASSERT_TRUE(main);

  // The demo's live files per hashtag, as the server lists them (a binned file is not counted).
  repository::ApplicationRepository* root = app::rootRepository();
  ASSERT_TRUE(root);
  // The direct call to the server needs the signed-in user's token, so it can only be made after
  // the sign-in above.
  const auto token = QByteArray::fromStdString(root->folvanDatabase().currentUser()->accessToken.value_or(""));
  const auto reply = app.world().call("GET", QStringLiteral("v1/initial/property?page=1"), {}, token);
  ASSERT_EQ(reply.status, 200);
  // Files per hashtag server id. A file that carries two hashtags adds one to each of them.
  std::map<QString, int> carried;
  for (const QJsonValue& file : reply.json().toObject().value("data").toArray()) {
    if (file.toObject().value("status").toObject().value("delete").toBool()) continue;
    for (const QJsonValue& id : file.toObject().value("hashtag").toArray()) ++carried[id.toString()];
  }

  ASSERT_TRUE(app.click("mainAvatar"));
  // The drawer being open is not enough; its item must also be found before it can be clicked.
  ASSERT_TRUE(app.waitFor([&] { return main->body()->frame()->isDrawerOpen() && app.find("mainDrawerItem_2"); }));
  ASSERT_TRUE(app.click("mainDrawerItem_2"));
  HashtagPage* page = nullptr;
  ASSERT_TRUE(app.waitFor([&] {
    page = shown<HashtagPage>(app);
    return page && page->bloc().state().status == app::HashtagStatus::normal;
  }, 10000));
  const auto& hashtags = page->bloc().state().hashtags;
  ASSERT_EQ(hashtags.size(), 6u);
  EXPECT_EQ(QString::fromStdString(hashtags[0].title.value_or("")), QStringLiteral("فوری"));
  ASSERT_TRUE(app.waitFor([&] {
    const auto items = page->view()->list()->items();
    // An item that still needs its count has no number to compare yet, so all six must have theirs
    // before the loop below.
    return items.size() == 6 && std::none_of(items.begin(), items.end(), [](HashtagItem* i) { return i->countNeeded(); });
  }));
  for (HashtagItem* item : page->view()->list()->items()) {
    const QString id = QString::fromStdString(item->hashtag().serverId.value_or(""));
    // A hashtag no file carries is missing from the map, and the lookup then gives 0, which is the
    // count its item should show.
    EXPECT_EQ(item->count(), carried[id]) << item->accessibleName().toStdString();
  }
  app.shot(QStringLiteral("hashtag_demo"));

  // Create.
  const qint64 since = 0;  // the world is fresh: every hashtag request is this test's
  ASSERT_TRUE(app.click(QString::fromLatin1(app::HashtagView::kAddName)));
  ASSERT_TRUE(submitDialog(app, QStringLiteral("برچسب آزمایشی")));
  ASSERT_TRUE(app.waitFor([&] { return itemTitled(page, QStringLiteral("برچسب آزمایشی")) != nullptr; }, 10000));
  ASSERT_EQ(sent(app, since, QStringLiteral("POST")).size(), 1u);
  // The new hashtag is expected last in the state; its server id is kept to check the path of the
  // rename.
  const std::string created = page->bloc().state().hashtags.back().serverId.value_or("");

  // Rename.
  HashtagItem* item = itemTitled(page, QStringLiteral("برچسب آزمایشی"));
  ASSERT_TRUE(editMode(app, item));
  press(item->findChild<QWidget*>(QString::fromLatin1(HashtagItem::kEditName)));
  ASSERT_TRUE(submitDialog(app, QStringLiteral("برچسب تازه")));
  ASSERT_TRUE(app.waitFor([&] { return itemTitled(page, QStringLiteral("برچسب تازه")) != nullptr; }, 10000));
  const auto puts = sent(app, since, QStringLiteral("PUT"));
  ASSERT_EQ(puts.size(), 1u);
  // The id in the path proves that the rename went to the hashtag just created.
  EXPECT_EQ(puts[0].value("path").toString(), QStringLiteral("/v1/hashtag/") + QString::fromStdString(created));
  // The old title must be gone, otherwise the rename would have added an item instead of changing
  // one.
  EXPECT_EQ(itemTitled(page, QStringLiteral("برچسب آزمایشی")), nullptr);

  // Delete.
  item = itemTitled(page, QStringLiteral("برچسب تازه"));
  // The edit controls are opened again for this item, as the remove button is pressed only after
  // it has slid to its full width.
  ASSERT_TRUE(editMode(app, item));
  press(item->findChild<QWidget*>(QString::fromLatin1(HashtagItem::kRemoveName)));
  ASSERT_TRUE(app.waitFor([&] { return app.find(QString::fromLatin1(app::ConfirmBottomSheet::confirmName)) != nullptr; }));
  QTest::qWait(400);  // the sheet has risen
  ASSERT_TRUE(app.click(QString::fromLatin1(app::ConfirmBottomSheet::confirmName)));
  ASSERT_TRUE(app.waitFor([&] { return itemTitled(page, QStringLiteral("برچسب تازه")) == nullptr; }, 10000));
  EXPECT_EQ(sent(app, since, QStringLiteral("DELETE")).size(), 1u);
  EXPECT_EQ(page->bloc().state().hashtags.size(), 6u);

  // A hashtag's files.
  HashtagItem* urgent = itemTitled(page, QStringLiteral("فوری"));
  ASSERT_TRUE(urgent);
  QTest::mouseClick(urgent, Qt::LeftButton, {}, QPoint(urgent->width() / 2, urgent->height() / 2));
  app::FileListView* list = nullptr;
  ASSERT_TRUE(app.waitFor([&] {
    list = shown<app::FileListView>(app);
    // Both conditions are needed: the tabs are read right below, and an empty list of them would
    // make the total 0.
    return list && list->bloc().state().status != app::FileListStatus::open && !list->bloc().state().tabs.empty();
  }, 15000));
  EXPECT_EQ(QString::fromStdString(list->bloc().state().basePageTitle), QStringLiteral("فایل های برچسب فوری"));
  // One property kind at a time: the counts of the kinds add up to the hashtag's files.
  const QString urgentId = QString::fromStdString(urgent->hashtag().serverId.value_or(""));
  // For tabs with the counts 0, 2 and 1 the total becomes 3, and `kind` takes the code of the
  // second tab, the first with files. It stays -1 if every tab is empty, which the assertion below
  // catches.
  std::int64_t total = 0;
  std::int64_t kind = -1;
  for (const auto& tab : list->bloc().state().tabs) {
    total += tab.count;
    if (kind < 0 && tab.count > 0) kind = tab.code;
  }
  EXPECT_EQ(total, carried[urgentId]);
  ASSERT_GE(kind, 0);
  // The tab is clicked only when another kind is shown; otherwise the list already stands on the
  // right one.
  if (list->bloc().state().propertyType != kind) {
    ASSERT_TRUE(app.click(QStringLiteral("fileListTab_%1").arg(kind)));
    ASSERT_TRUE(app.waitFor([&] { return list->bloc().state().propertyType == kind; }, 15000));
  }
  // The card is taken from the first shown item below, so there must be at least one.
  ASSERT_TRUE(app.waitFor([&] { return !list->body()->shownItems().empty(); }, 15000));
  app.shot(QStringLiteral("hashtag_files"));

  // A file's change history from its context menu.
  app::FileWidget* card = list->body()->shownItems().begin()->second;
  QTest::mouseClick(card, Qt::RightButton, {}, card->rect().center());
  // Asked for without a wait: the menu has to be there as soon as the right click has been
  // handled.
  app::FileItemOverlay* menu = app::FileItemOverlay::shownIn(&app.window());
  ASSERT_TRUE(menu);
  // The entry is found by its value, not by a fixed position, so the test does not depend on the
  // menu's order. The index then serves for both the title and the rectangle to click.
  int history = -1;
  for (int i = 0; i < menu->entries().size(); ++i)
    if (menu->entries()[i].value == QStringLiteral("file_log")) history = i;
  ASSERT_GE(history, 0);
  EXPECT_EQ(menu->entries()[history].title, QStringLiteral("تاریخچه فایل"));
  const qint64 asked = 0;
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->entryRect(history).center().toPoint());
  app::FileLogPage* log = nullptr;
  ASSERT_TRUE(app.waitFor([&] {
    log = shown<app::FileLogPage>(app);
    // The log page may be visible before its entries are, so the wait is for the view to say that
    // it shows them.
    return log && log->view()->shown() == QStringLiteral("entries");
  }, 10000));
  const auto entries = log->view()->entries();
  ASSERT_EQ(entries.size(), 3);
  EXPECT_TRUE(entries[0]->plainText().startsWith(QStringLiteral("فایل ثبت شد\n"))) << entries[0]->plainText().toStdString();
  QJsonArray logs;
  for (const QJsonValue& entry : app.world().requests(asked))
    if (entry.toObject().value("path").toString().contains(QStringLiteral("property/logs"))) logs.append(entry);
  // Opening the history must ask the server once, and the path must end in the server id of the
  // very file whose card was clicked.
  ASSERT_EQ(logs.size(), 1);
  EXPECT_EQ(logs.at(0).toObject().value("path").toString(),
            QStringLiteral("/v1/property/logs/") + QString::fromStdString(card->model().file()->serverId.value_or("")));
  app.shot(QStringLiteral("file_log_demo"));
  app.stop();
}
