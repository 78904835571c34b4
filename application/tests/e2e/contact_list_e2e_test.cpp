// The phone book on the demo agency: from the main screen a shelf's phone-book tile opens the
// window "دفترچه تلفن" with the six role columns; a search narrows them, a contact created by
// hand ends the misc column, and an owner's entry opens the files that name the contact. An
// agent without the phone-book right who opens the route by name gets the refusal.

#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include "app/app/bootstrap.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/utility.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_input_view.h"
#include "app/common/widget/f_search_bar.h"
#include "app/contact/contact_create_dialog.h"
#include "app/contact/contact_list_view.h"
#include "app/file/list/view/file_list_view.h"
#include "app/folvan/folvan_bloc.h"
#include "app/folvan/folvan_item.h"
#include "app/main/main_view.h"
#include "app/main/shelf_wall.h"
#include "e2e_harness.h"

#include <gtest/gtest.h>

namespace {

template <class T>
T* shown(e2e::E2eApp& app) {
  for (T* page : app.window().findChildren<T*>())
    if (page->isVisible()) return page;
  return nullptr;
}

app::FolvanItem* phoneBookTile(e2e::E2eApp& app) {
  for (app::FolvanItem* item : app.window().findChildren<app::FolvanItem*>())
    if (item->isVisible() && item->model().folvan.color == app::FolvanBloc::kPhoneBookColor) return item;
  return nullptr;
}

// Types text a key event at a time, as the keyboard sends Persian letters.
void typeText(QWidget* target, const QString& text) {
  for (const QChar c : text) {
    QKeyEvent down(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(target, &up);
  }
}

void press(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

}  // namespace

TEST(ContactListE2e, AShelfsPhoneBookTileOpensTheColumnsWhichSearchCreateAndOpenAContactsFiles) {
  e2e::E2eApp app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signInThroughPage(app.logins().at(0).toObject()));
  app::Main* main = app.openMainScreen();
  ASSERT_TRUE(main);

  ASSERT_TRUE(app.waitFor([&] { return app.find(QLatin1String(app::ShelfWall::shelfName)) != nullptr; }, 15000));
  ASSERT_TRUE(app.click(QLatin1String(app::ShelfWall::shelfName)));
  app::FolvanItem* tile = nullptr;
  ASSERT_TRUE(app.waitFor([&] { return (tile = phoneBookTile(app)) != nullptr; }, 15000));
  QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
  app::ContactListPage* page = nullptr;
  ASSERT_TRUE(app.waitFor([&] {
    page = shown<app::ContactListPage>(app);
    return page && page->bloc().state().searchController != nullptr;
  }, 15000));
  const auto& state = page->bloc().state();
  ASSERT_FALSE(state.others.empty());
  app.shot(QStringLiteral("contact_list_demo"));

  // Search a demo name: every column narrows to the contacts holding it.
  const std::string name = state.others.front().fullName.value_or("");
  const std::size_t before = state.others.size();
  typeText(page->view()->searchBar()->lineEdit(), QString::fromStdString(name));
  ASSERT_TRUE(app.waitFor([&] { return page->bloc().state().searchController->text == QString::fromStdString(name); }));
  const auto& narrowed = page->bloc().state().others;
  EXPECT_LT(narrowed.size(), before);
  for (const auto& c : narrowed) EXPECT_NE(c.fullName.value_or("").find(name), std::string::npos);
  for (app::ContactItem* item : page->view()->list(5)->shownItems())
    EXPECT_NE(item->model().fullName.value_or("").find(name), std::string::npos);

  // Create a misc contact: it ends the misc column.
  ASSERT_TRUE(app.click(QString::fromLatin1(app::ContactListDesktopView::kAddName)));
  ASSERT_TRUE(app.waitFor([] { return app::ModalRoute::top() != nullptr; }));
  auto* mobile = app::ModalRoute::top()->findChild<app::FInputView2*>(QLatin1String(app::ContactCreateDialog::kMobileName));
  auto* fullName = app::ModalRoute::top()->findChild<app::FInputView2*>(QLatin1String(app::ContactCreateDialog::kNameName));
  ASSERT_TRUE(mobile && fullName);
  typeText(fullName->lineEdit(), QStringLiteral("آرش آزمایشی"));
  typeText(mobile->lineEdit(), QStringLiteral("۰۹۱۲۳۴۵۶۷۸۹"));
  press(app::ModalRoute::top()->findChild<app::FButton*>(QLatin1String(app::ContactCreateDialog::kSubmitName)));
  ASSERT_TRUE(app.waitFor([&] {
    const auto& others = page->bloc().state().others;
    return !others.empty() && others.back().fullName == std::string("آرش آزمایشی");
  }, 15000));
  EXPECT_EQ(page->bloc().state().others.back().mobile, std::string("09123456789"));
  app.shot(QStringLiteral("contact_list_created"));

  // An owner's entry opens the files that name the contact.
  page->view()->searchBar()->clear();
  ASSERT_TRUE(app.waitFor([&] { return page->bloc().state().searchController->text.isEmpty(); }));
  int column = -1;
  for (int i = 0; i < 5 && column < 0; ++i)
    if (!page->bloc().state().column(i).empty()) column = i;
  ASSERT_GE(column, 0);
  app::ContactItem* entry = nullptr;
  ASSERT_TRUE(app.waitFor([&] {
    const auto items = page->view()->list(column)->shownItems();
    entry = items.empty() ? nullptr : items.front();
    return entry != nullptr;
  }));
  const std::string owner = entry->model().fullName.value_or("");
  QTest::mouseClick(entry, Qt::LeftButton, {}, QPoint(entry->width() / 2, entry->height() / 2));
  app::FileListView* list = nullptr;
  ASSERT_TRUE(app.waitFor([&] {
    list = shown<app::FileListView>(app);
    return list && list->bloc().state().status != app::FileListStatus::open;
  }, 15000));
  EXPECT_EQ(list->bloc().state().basePageTitle, "فایل های " + owner);
  app.shot(QStringLiteral("contact_files"));
  app.stop();
}

TEST(ContactListE2e, AnAgentWithoutThePhoneBookRightIsRefusedAndThePageCloses) {
  e2e::E2eApp app;
  ASSERT_TRUE(app.start());
  // The demo's fourth agent: files only, no phone-book bit.
  ASSERT_TRUE(app.signInThroughPage(app.logins().at(4).toObject()));
  app::Main* main = app.openMainScreen();
  ASSERT_TRUE(main);
  EXPECT_EQ(phoneBookTile(app), nullptr);
  app::Utility::pushPage2(main, QStringLiteral("دفترچه تلفن"), QStringLiteral("contact_list"), QStringLiteral("contact"),
                          QStringLiteral("contact"));
  ASSERT_TRUE(app.waitFor([&] {
    for (QWidget* toast : app.window().findChildren<QWidget*>(QStringLiteral("toast")))
      if (toast->accessibleName() == app::ContactListBloc::deniedMessage()) return true;
    return false;
  }, 10000));
  EXPECT_TRUE(app.waitFor([&] { return shown<app::ContactListPage>(app) == nullptr; }, 10000));
  app.stop();
}
