// The file item overlay: where its card stands, its label row, and what a click reports.

#include <QApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "app/common/values/f_colors.h"
#include "app/file/list/widget/file_item_overlay.h"

#include <gtest/gtest.h>

namespace {

using app::FileItemOverlay;
using app::MenuModel;

// An entry takes 56 of height. Nine make 9 x 56 = 504 and fit on this 600 high screen. Ten would
// make 560, so the card stops at 535, 65 less than the screen, and the entries scroll inside it.
TEST(FileItemOverlayPlace, HeightAndScrollingFromTheEntryCount) {
  const QSizeF screen(1000, 600);
  const auto nine = FileItemOverlay::place(screen, {400, 100}, {200, 300}, 9, false);
  EXPECT_FALSE(nine.scrolls);
  EXPECT_EQ(nine.card.height(), 504);
  const auto ten = FileItemOverlay::place(screen, {400, 100}, {200, 300}, 10, false);
  EXPECT_TRUE(ten.scrolls);
  EXPECT_EQ(ten.card.height(), 535);
  EXPECT_EQ(ten.card.width(), 180);
}

TEST(FileItemOverlayPlace, HorizontalAndVerticalRules) {
  struct Case {
    const char* what;
    QSizeF screen;
    QPointF offset;
    QSizeF item;
    int entries;
    bool isRow;
    QPointF expected;
  };
  // Four entries make a card 180 x 224, and the expected corners follow from that. Left of the
  // item: 400 - 180 - 2 = 218. Right of it: 100 + 200 + 2 = 302. Against the right edge: 400 - 180
  // - 5 = 215. A hanging card starts 3 below the item's top. One that ends at the item's bottom
  // starts at 320 - 224 = 96 or 580 - 224 = 356, and one held 5 above the screen's bottom starts
  // at 600 - 224 - 5 = 371.
  const Case cases[] = {
      {"room on the left: ends 2 before the item", {1000, 800}, {400, 100}, {200, 300}, 4, false, {218, 103}},
      {"near the left edge: on the right side", {1000, 800}, {100, 100}, {200, 300}, 4, false, {302, 103}},
      {"right side too narrow: 5 before the right edge", {400, 800}, {100, 100}, {200, 300}, 4, false, {215, 103}},
      {"item past the right edge: at 5", {250, 800}, {100, 100}, {200, 300}, 4, false, {5, 103}},
      {"a row on a large screen: at 5", {1200, 800}, {0, 300}, {1200, 64}, 4, true, {5, 303}},
      {"a row on a small portrait screen: at 5", {400, 580}, {0, 300}, {400, 64}, 2, true, {5, 303}},
      {"a row on a small landscape screen follows the item", {580, 400}, {300, 100}, {200, 64}, 2, true, {118, 103}},
      {"within 50 of the top: ends at the item's bottom", {1000, 800}, {400, 20}, {200, 300}, 4, false, {218, 96}},
      {"too low to hang: ends at its bottom, top at least 50", {1000, 600}, {400, 500}, {200, 80}, 4, false, {218, 356}},
      {"bottom past the screen: 5 above the bottom", {1000, 600}, {400, 500}, {200, 300}, 4, false, {218, 371}},
      {"never above 50", {1000, 300}, {400, 200}, {200, 20}, 4, false, {218, 50}},
  };
  for (const Case& c : cases) {
    const auto placed = FileItemOverlay::place(c.screen, c.offset, c.item, c.entries, c.isRow);
    EXPECT_EQ(placed.card.topLeft(), c.expected) << c.what;
  }
}

TEST(FileItemOverlayPlace, AContextMenuHangsFromItsAnchorInsideTheWindow) {
  struct Case {
    const char* what;
    QSizeF screen;
    QPointF anchor;
    int entries;
    bool labelRow;
    QPointF expected;
  };
  // Worked with the same 180 x 224 card: 700 - 180 = 520 puts the right edge at the anchor, and a
  // label row pushes the card down by 45, from 330 to 375. At 760 the card would end at 984 on an
  // 800 high screen, so it turns upwards to 760 - 224 = 536, with or without the label row.
  const Case cases[] = {
      {"room everywhere: right edge at the anchor, top at it", {1200, 800}, {700, 330}, 4, false, {520, 330}},
      {"with a label row: the row at the anchor, the card under it", {1200, 800}, {700, 330}, 4, true, {520, 375}},
      {"no room to the left: left edge at the anchor", {1200, 800}, {100, 330}, 4, false, {100, 330}},
      {"no room either side: 5 before the right edge", {300, 800}, {150, 330}, 4, false, {115, 330}},
      {"no room below: bottom edge at the anchor", {1200, 800}, {700, 760}, 4, false, {520, 536}},
      {"no room below, with a label row: bottom edge at the anchor", {1200, 800}, {700, 760}, 4, true, {520, 536}},
      {"close to the top: 50 down, for the label row", {1200, 800}, {700, 10}, 4, false, {520, 50}},
      {"scrolling: as high as the window allows", {1200, 600}, {700, 300}, 20, false, {520, 50}},
  };
  for (const Case& c : cases) {
    // The item's own place plays no part.
    for (const bool isRow : {true, false}) {
      // The item is passed as a full-width strip and with both values of isRow. The result must
      // not change, because a given anchor replaces the placement rules of the test above.
      const auto placed =
          FileItemOverlay::place(c.screen, {0, 300}, {c.screen.width(), 64}, c.entries, isRow, c.anchor, c.labelRow);
      EXPECT_EQ(placed.card.topLeft(), c.expected) << c.what;
      EXPECT_EQ(placed.card.width(), 180) << c.what;
    }
  }
}

class FileItemOverlayShown : public ::testing::Test {
 protected:
  // The item is created before the window is shown, so it becomes visible together with its
  // parent. A child added later would need its own show().
  void SetUp() override {
    app::FColors::setColors();
    FileItemOverlay::animate = false;
    window.resize(1000, 600);
    item = new QWidget(&window);
    item->setGeometry(400, 100, 200, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  // The animate flag is static and would carry over into later tests, so it is put back here. A
  // leftover overlay is deleted now because window, declared first, is destroyed after reports and
  // hidden, which the overlay's callbacks write to.
  void TearDown() override {
    FileItemOverlay::animate = true;
    delete FileItemOverlay::shownIn(&window);
  }
  // Entry i gets the key "e<i>", which is what reports receives when it is clicked. A label of -1
  // opens the overlay without a label row.
  FileItemOverlay* open(int entries, int label) {
    QList<MenuModel> menu;
    for (int i = 0; i < entries; ++i) {
      MenuModel entry(QStringLiteral("entry %1").arg(i), std::nullopt, QStringLiteral("e%1").arg(i));
      entry.icon = QStringLiteral("eye");
      menu.append(entry);
    }
    return FileItemOverlay::show(
        item, item->grab(), menu, false, label, [this](const QString& key) { reports << key; },
        [this] { ++hidden; });
  }
  // No event loop runs between these calls, so deletions queued with deleteLater are delivered by
  // hand.
  void click(FileItemOverlay* overlay, QPointF at, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(overlay, button, {}, at.toPoint());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  QWidget window;
  QWidget* item = nullptr;
  QStringList reports;
  int hidden = 0;
};

TEST_F(FileItemOverlayShown, EntryAndLabelReportTheirKeysAfterClosing) {
  FileItemOverlay* overlay = open(4, 2);
  ASSERT_TRUE(overlay);
  // The label row is 40 high and starts 45 above the card, which leaves a gap of 5 between them.
  EXPECT_EQ(overlay->labelRowRect(), QRectF(overlay->cardRect().left(), overlay->cardRect().top() - 45, 180, 40));
  click(overlay, overlay->labelCircleRect(3).center());
  EXPECT_EQ(reports, QStringList{QStringLiteral("label_3")});
  EXPECT_EQ(hidden, 1);
  EXPECT_FALSE(FileItemOverlay::shownIn(&window));

  overlay = open(4, -1);
  EXPECT_TRUE(overlay->labelRowRect().isEmpty()) << "the match menu has no label row";
  click(overlay, overlay->entryRect(2).center());
  EXPECT_EQ(reports.last(), QStringLiteral("e2"));
  EXPECT_EQ(hidden, 2);
}

TEST_F(FileItemOverlayShown, OutsideClickEscapeAndASecondOverlayCloseWithoutReport) {
  FileItemOverlay* overlay = open(3, 0);
  // The point lies outside: the item at (400, 100) puts the card at x 218 to 398, and three
  // entries reach from 103 down to 271.
  click(overlay, {20, 580});
  EXPECT_FALSE(FileItemOverlay::shownIn(&window));
  overlay = open(3, 0);
  click(overlay, {20, 580}, Qt::RightButton);
  EXPECT_FALSE(FileItemOverlay::shownIn(&window));
  overlay = open(3, 0);
  QTest::keyClick(overlay, Qt::Key_Escape);
  EXPECT_FALSE(FileItemOverlay::shownIn(&window));
  // A QPointer turns null when its object is destroyed, so it can tell that the first overlay is
  // really gone, where a plain pointer would dangle.
  QPointer<FileItemOverlay> first = open(3, 0);
  FileItemOverlay* second = open(3, 0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());
  EXPECT_EQ(FileItemOverlay::shownIn(&window), second);
  EXPECT_TRUE(reports.isEmpty());
  // One for the left click, one for the right click, one for Escape and one for the overlay that
  // the second replaced. The second is still open and has not counted.
  EXPECT_EQ(hidden, 4);
}

TEST_F(FileItemOverlayShown, TheReportWaitsForTheFadeOut) {
  FileItemOverlay::animate = true;
  FileItemOverlay* overlay = open(3, -1);
  ASSERT_TRUE(overlay);
  // Clicked directly and not through click(), so that nothing but the fade-out stands between the
  // click and the report.
  QTest::mouseClick(overlay, Qt::LeftButton, {}, overlay->entryRect(0).center().toPoint());
  EXPECT_TRUE(reports.isEmpty()) << "reported before the layer is gone";
  EXPECT_TRUE(QTest::qWaitFor([&] { return !reports.isEmpty(); }, 5000));
  EXPECT_EQ(reports, QStringList{QStringLiteral("e0")});
  EXPECT_FALSE(FileItemOverlay::shownIn(&window));
}

TEST_F(FileItemOverlayShown, ManyEntriesScrollInsideTheCard) {
  FileItemOverlay* overlay = open(10, -1);
  ASSERT_TRUE(overlay->scrolls());
  EXPECT_EQ(overlay->cardRect().height(), 535);
  const double before = overlay->entryRect(9).top();
  // The wheel turns by -1200, ten notches of 120, far more than the list can move. Ten entries are
  // 560 high in a card of 535, so scrolling must stop after 25.
  QWheelEvent wheel(overlay->cardRect().center(), overlay->mapToGlobal(overlay->cardRect().center()), {}, {0, -1200},
                    Qt::NoButton, {}, Qt::NoScrollPhase, false);
  QApplication::sendEvent(overlay, &wheel);
  EXPECT_EQ(overlay->entryRect(9).bottom(), overlay->cardRect().bottom()) << "scrolled to the end, no further";
  EXPECT_LT(overlay->entryRect(9).top(), before);
}

}  // namespace
