#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWindow>

#include "app/common/overlay/modal_route.h"
#include "app/common/util/history_list.h"
#include "app/common/util/search_history.h"
#include "app/common/widget/fab_menu.h"
#include "local_database/config.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using app::FabMenu;
using app::SearchHistory;

// A page of 800 × 600 with the menu over it and its searches recorded.
class FabMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config.load(dir.path());
    SearchHistory::usePreferences(&config);
    app::ModalRoute::animate = false;
    page.resize(800, 600);
    items = {{QStringLiteral("فایل جدید"), QStringLiteral("plus"), [this] { ++itemTaps; }},
             {QStringLiteral("نقشه"), QStringLiteral("magnify"), {}}};
    menu = new FabMenu(items, [this](const QString& q) { searches.append(q); }, &page);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  }
  void TearDown() override {
    SearchHistory::usePreferences(nullptr);
    app::ModalRoute::animate = true;
  }
  void openMenu() {
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->collapsedRect().center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu->boxRect() == menu->expandedRect(); }));
    ASSERT_NE(menu->panel(), nullptr);
  }
  QWidget* sheet() const { return page.findChild<QWidget*>(QStringLiteral("historySheet")); }

  testsupport::TempDir dir;
  localdb::Config config;
  QWidget page;
  QList<app::MenuItem> items;
  FabMenu* menu = nullptr;
  QStringList searches;
  int itemTaps = 0;
};

TEST_F(FabMenuTest, TheButtonOpensThePanelAndTheFillerOrEscapeClosesIt) {
  // The round button at the start side (the right), 25 from the bottom and the edge.
  EXPECT_EQ(menu->collapsedRect(), QRect(800 - 25 - 60, 600 - 25 - 60, 60, 60));
  EXPECT_EQ(menu->boxRect(), menu->collapsedRect());
  EXPECT_EQ(menu->geometry(), page.rect());
  // Collapsed, the page beside the button gets its own clicks.
  EXPECT_FALSE(menu->mask().contains(QPoint(400, 300)));
  EXPECT_TRUE(menu->mask().contains(menu->collapsedRect().center()));
  // Content the page adds afterwards stays under the button.
  auto* late = new QLabel(QStringLiteral("محتوا"), &page);
  late->setGeometry(page.rect());
  late->show();
  EXPECT_EQ(page.childAt(menu->collapsedRect().center()), menu);
  EXPECT_EQ(page.childAt(QPoint(400, 300)), late);

  openMenu();
  EXPECT_TRUE(menu->isExpanded());
  EXPECT_EQ(menu->expandedRect(), QRect(0, 600 - 130, 800, 130));
  EXPECT_EQ(menu->panel()->geometry(), menu->expandedRect());
  EXPECT_TRUE(menu->mask().isEmpty());

  // A click on the filler above the panel collapses it; the panel goes with its field.
  QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(400, 200));
  EXPECT_FALSE(menu->isExpanded());
  EXPECT_TRUE(QTest::qWaitFor([&] { return menu->panel() == nullptr; }));
  EXPECT_TRUE(QTest::qWaitFor([&] { return menu->boxRect() == menu->collapsedRect(); }));

  openMenu();
  // A click on the panel itself keeps it open; Escape is the back request.
  QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(400, 590));
  EXPECT_TRUE(menu->isExpanded());
  menu->panel()->searchField()->setFocus();
  QTest::keyClick(menu->panel()->searchField(), Qt::Key_Escape);
  EXPECT_FALSE(menu->isExpanded());
  EXPECT_TRUE(QTest::qWaitFor([&] { return menu->panel() == nullptr; }));
  // Collapsed, Escape is let through to the page.
  bool pageGotEscape = false;
  struct Watch : QObject {
    bool* seen;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::KeyPress) *seen = true;
      return false;
    }
  } watch;
  watch.seen = &pageGotEscape;
  page.installEventFilter(&watch);
  QTest::keyClick(&page, Qt::Key_Escape);
  EXPECT_TRUE(pageGotEscape);
}

TEST_F(FabMenuTest, SubmittingSearchesTheTrimmedTextAndPutsItFirst) {
  SearchHistory::addQuery(QStringLiteral("ونک"));
  openMenu();
  EXPECT_EQ(menu->panel()->history(), QStringList{QStringLiteral("ونک")});
  QLineEdit* field = menu->panel()->searchField();
  EXPECT_EQ(field->placeholderText(), QStringLiteral("دنبال چه فایلی هستی؟"));

  QTest::keyClicks(field, QStringLiteral("   "));
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_TRUE(searches.isEmpty());
  EXPECT_EQ(SearchHistory::loadHistory(), QStringList{QStringLiteral("ونک")});

  field->setText(QStringLiteral("  ویلا  "));
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(searches, QStringList{QStringLiteral("ویلا")});
  EXPECT_EQ(SearchHistory::loadHistory(), (QStringList{"ویلا", "ونک"}));
  EXPECT_EQ(menu->panel()->history(), (QStringList{"ویلا", "ونک"}));
  // A search does not collapse the menu.
  EXPECT_TRUE(menu->isExpanded());

  const auto shortcuts = menu->panel()->findChildren<QAbstractButton*>(QStringLiteral("fabMenuItem"));
  ASSERT_EQ(shortcuts.size(), 2);
  QTest::mouseClick(shortcuts[0], Qt::LeftButton);
  QTest::mouseClick(shortcuts[1], Qt::LeftButton);  // an item without an action does nothing
  EXPECT_EQ(itemTaps, 1);
}

TEST_F(FabMenuTest, ChoosingAnOlderEntryInTheSheetSearchesItAgain) {
  for (const char* q : {"الف", "ب", "پ"}) SearchHistory::addQuery(QString::fromUtf8(q));
  openMenu();
  QTest::mouseClick(menu->panel()->findChild<QAbstractButton*>(QStringLiteral("fabHistoryButton")), Qt::LeftButton);
  QWidget* shown = sheet();
  ASSERT_NE(shown, nullptr);
  // Escape belongs to the sheet while it is open, not to the menu.
  const auto rows = shown->findChildren<app::HistoryRow*>();
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[2]->text(), QStringLiteral("الف"));
  QTest::mouseClick(rows[2], Qt::LeftButton);
  EXPECT_EQ(searches, QStringList{QStringLiteral("الف")});
  EXPECT_EQ(menu->panel()->searchField()->text(), QStringLiteral("الف"));
  EXPECT_EQ(menu->panel()->searchField()->cursorPosition(), 3);
  EXPECT_EQ(SearchHistory::loadHistory(), (QStringList{"الف", "پ", "ب"}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return sheet() == nullptr; }));
  EXPECT_TRUE(menu->isExpanded());

  // Open again and leave with Escape: the sheet goes, the menu stays open.
  QTest::mouseClick(menu->panel()->findChild<QAbstractButton*>(QStringLiteral("fabHistoryButton")), Qt::LeftButton);
  ASSERT_NE(sheet(), nullptr);
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet(), Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return sheet() == nullptr; }));
  EXPECT_TRUE(menu->isExpanded());
}

TEST_F(FabMenuTest, AnEmptyHistorySheetSaysSoAndStaysWithinItsHeight) {
  QWidget* empty = SearchHistory::showHistorySheet(&page, [](const QString&) {});
  ASSERT_NE(empty, nullptr);
  auto* text = empty->findChild<QLabel*>(QStringLiteral("historyEmpty"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), QStringLiteral("تاریخچهای برای نمایش وجود ندارد."));
  SearchHistory::closeHistorySheet(empty);
  EXPECT_TRUE(QTest::qWaitFor([&] { return sheet() == nullptr; }));

  QStringList many;
  for (int i = 0; i < 30; ++i) many.append(QString::number(i));
  QString chosen;
  QWidget* tall = SearchHistory::showHistorySheet(&page, [&](const QString& e) { chosen = e; }, many);
  ASSERT_NE(tall, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return tall->height() == 350; }));
  // A row answers without closing the sheet: the caller closes it.
  QTest::mouseClick(tall->findChildren<app::HistoryRow*>().first(), Qt::LeftButton);
  EXPECT_EQ(chosen, "0");
  EXPECT_NE(sheet(), nullptr);
  SearchHistory::closeHistorySheet(tall);
}

}  // namespace
