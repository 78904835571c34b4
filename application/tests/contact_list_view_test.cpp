// The phone book's screen: an entry's menu opens where it was asked for (at the pointer, at the
// entry's start for the menu key), as a file's row does, and its entries reach the contact they
// were asked for; the misc column asks straight for the removal.

#include <QContextMenuEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include "app/common/overlay/modal_route.h"
#include "app/contact/contact_list_view.h"
#include "app/file/list/widget/file_item_overlay.h"
#include "contact_test_bed.h"

#include <gtest/gtest.h>

namespace {

using namespace contacttest;
using app::ContactItem;
using app::FileItemOverlay;
using app::ModalRoute;

class ContactListViewTest : public ContactListFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ContactListFixture::SetUp());
    FileItemOverlay::animate = false;
    ModalRoute::animate = false;
  }
  void TearDown() override {
    closeAll();
    delete page.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    FileItemOverlay::animate = true;
    ModalRoute::animate = true;
    ContactListFixture::TearDown();
  }
  void closeAll() {
    if (FileItemOverlay* overlay = FileItemOverlay::shownIn(window.get())) overlay->dismiss();
    while (ModalRoute* route = ModalRoute::top()) {
      route->pop();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      if (ModalRoute::top() == route) break;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  void openPage() {
    page = new app::ContactListPage(*app, window.get());
    page->setGeometry(window->rect());
    page->show();
    ASSERT_TRUE(repotest::waitFor([&] { return !page->view()->list(0)->shownItems().empty(); }));
  }
  ContactItem* entry(int column, int at) const { return page->view()->list(column)->shownItems().at(std::size_t(at)); }

  QPointer<app::ContactListPage> page;
};

enum class Ask { rightClick, longPress, menuKey };

TEST_F(ContactListViewTest, AnEntrysMenuOpensWhereItWasAskedForAndActsOnItsContact) {
  for (int i = 0; i < 8; ++i) store(numbered("فروشنده ", i), {1}, "0912000000" + std::to_string(i));
  store("نگهبان", {17});
  openPage();

  struct Case {
    const char* what;
    int column;  // 0 sellers, 4 guards (both with the menu)
    int row;
    Ask ask;
    QPoint pointer;  // in the entry; unused for the menu key
  };
  const Case cases[] = {
      {"a right click in a seller's middle", 0, 2, Ask::rightClick, {60, 20}},
      {"a long press near a seller's end", 0, 5, Ask::longPress, {8, 30}},
      {"the menu key on a seller", 0, 1, Ask::menuKey, {}},
      {"a right click on a guard", 4, 0, Ask::rightClick, {100, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ContactItem* item = entry(c.column, c.row);
    const std::string name = item->model().fullName.value_or("");
    // The menu key has no pointer: 16 inside the entry's reading start (its right end), halfway down.
    const QPoint anchor = item->mapToGlobal(c.ask == Ask::menuKey ? QPoint(item->width() - 16, item->height() / 2)
                                                                   : c.pointer);
    switch (c.ask) {
      case Ask::rightClick:
        QTest::mouseClick(item, Qt::RightButton, {}, c.pointer);
        break;
      case Ask::longPress:
        QTest::mousePress(item, Qt::LeftButton, {}, c.pointer);
        ASSERT_TRUE(repotest::waitFor([&] { return FileItemOverlay::shownIn(window.get()) != nullptr; }));
        QTest::mouseRelease(item, Qt::LeftButton, {}, c.pointer);
        break;
      case Ask::menuKey: {
        QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(0, 0));
        QCoreApplication::sendEvent(item, &key);
        break;
      }
    }
    FileItemOverlay* menu = FileItemOverlay::shownIn(window.get());
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->entries().size(), 2);
    EXPECT_EQ(menu->entries()[0].title, "ویرایش");
    EXPECT_EQ(menu->entries()[1].title, "حذف");
    EXPECT_TRUE(menu->labelRowRect().isEmpty()) << "a contact has no label";
    // Right to left, the card's right edge at the point asked for, hanging down from it; the
    // entry lifted at its own place.
    EXPECT_EQ(menu->mapToGlobal(menu->cardRect().topRight()).toPoint(), anchor);
    EXPECT_EQ(menu->itemRect().toRect(), QRect(item->mapTo(window.get(), QPoint(0, 0)), item->size()));
    EXPECT_FALSE(ModalRoute::top()) << "no dialog in the middle of the window";

    // Its entries reach the contact it was opened for: edit shows it in the edit dialog.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->entryRect(0).center().toPoint());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(FileItemOverlay::shownIn(window.get()));
    ASSERT_TRUE(ModalRoute::top());
    ASSERT_TRUE(ModalRoute::top()->findChild<QWidget*>(QStringLiteral("contactCreateBody")));
    bool named = false;
    for (QLineEdit* box : ModalRoute::top()->findChildren<QLineEdit*>()) named |= box->text().toStdString() == name;
    EXPECT_TRUE(named) << name;
    closeAll();
  }

  // Remove asks for the confirmation.
  ContactItem* seller = entry(0, 0);
  QTest::mouseClick(seller, Qt::RightButton, {}, QPoint(30, 10));
  FileItemOverlay* menu = FileItemOverlay::shownIn(window.get());
  ASSERT_TRUE(menu);
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->entryRect(1).center().toPoint());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(ModalRoute::top());
  EXPECT_TRUE(ModalRoute::top()->findChild<QWidget*>(QStringLiteral("confirmSheet")));
  closeAll();
}

TEST_F(ContactListViewTest, AMiscEntryAsksStraightForItsRemovalWithoutAMenu) {
  store("فروشنده", {1});
  store("متفرقه", {18});
  openPage();
  ASSERT_TRUE(repotest::waitFor([&] { return !page->view()->list(5)->shownItems().empty(); }));
  ContactItem* misc = entry(5, 0);
  for (const bool key : {false, true}) {
    SCOPED_TRACE(key ? "menu key" : "right click");
    if (key) {
      QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(0, 0));
      QCoreApplication::sendEvent(misc, &event);
    } else {
      QTest::mouseClick(misc, Qt::RightButton, {}, QPoint(40, 10));
    }
    EXPECT_FALSE(FileItemOverlay::shownIn(window.get()));
    ASSERT_TRUE(ModalRoute::top());
    EXPECT_TRUE(ModalRoute::top()->findChild<QWidget*>(QStringLiteral("confirmSheet")));
    closeAll();
  }
}

}  // namespace
