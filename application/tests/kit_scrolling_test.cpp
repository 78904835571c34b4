#include <QApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include "app/common/widget/clippers.h"
#include "app/common/widget/f_scroll_physics.h"
#include "app/common/widget/improved_scrolling.h"

#include <gtest/gtest.h>

namespace {

using app::FScrollPhysics;

TEST(Clippers, DiagonalCornersForEachSlant) {
  const double t = 18.198;  // tan 20° × 50
  const struct {
    bool right, top;
    QPolygonF points;
  } cases[] = {
      {true, true, {{0, 0}, {0, 50}, {100 - t, 50}, {100, 0}}},
      {true, false, {{0, 50}, {0, 0}, {100 - t, 0}, {100, 50}}},
      {false, true, {{100, 0}, {100, 50}, {t, 50}, {0, 0}}},
      {false, false, {{100, 50}, {100, 0}, {t, 0}, {0, 50}}},
  };
  for (const auto& c : cases) {
    const app::DiagonalClipper clipper{c.right, c.top, 100, 50};
    const QPolygonF got = clipper.points();
    ASSERT_EQ(got.size(), 4);
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(got[i].x(), c.points[i].x(), 0.01) << c.right << c.top << i;
      EXPECT_NEAR(got[i].y(), c.points[i].y(), 0.01) << c.right << c.top << i;
    }
  }
  // The slanted corner of the first case, as the templates lay it out.
  const app::DiagonalClipper templatePanel{true, true, 100, 50};
  EXPECT_NEAR(templatePanel.points()[2].x(), 81.8, 0.05);
}

TEST(Clippers, CircularRevealOrTheWholeView) {
  const app::CircularClipper reveal{10, {50, 40}, true};
  const QPainterPath circle = reveal.getClip({200, 100});
  EXPECT_EQ(circle.boundingRect(), QRectF(40, 30, 20, 20));
  EXPECT_TRUE(circle.contains(QPointF(50, 40)));
  EXPECT_FALSE(circle.contains(QPointF(58, 48)));
  const QPainterPath whole = app::CircularClipper{10, {50, 40}, false}.getClip({200, 100});
  EXPECT_EQ(whole.boundingRect(), QRectF(0, 0, 200, 100));
}

TEST(ScrollPhysics, PicksThePageOnRelease) {
  const struct {
    double page, velocity;
    int count, target;
  } cases[] = {
      {1.3, 0, 5, 1},     {1.4, 300, 5, 2},  {1.6, -300, 5, 1},  {0.35, 300, 5, 1}, {0.25, 300, 5, 0},
      {0.6, 0, 5, 1},     {1.5, 0, 5, 2},    // halves go up
      {1.4, 20, 5, 1},    {1.4, 21, 5, 2},   // the fling tolerance is 20 px/s
      {1.6, -20, 5, 2},   {1.6, -21, 5, 1},
      {0, -500, 5, 0},    {-0.1, 0, 5, 0},   {0, 0, 5, 0},  // first page: backwards or still stays
      {0, 500, 5, 0},     {0.1, 500, 5, 0},  {0.35, 500, 5, 1},  // 0.3 is still page 0
      {4, 500, 5, 4},     {4.2, 0, 5, 4},    {3.9, 500, 5, 4},  // last page
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FScrollPhysics::targetPage(c.page, c.velocity, c.count), c.target)
        << "page " << c.page << " velocity " << c.velocity;
  }
}

TEST(ScrollPhysics, SpringComesToRestOnItsTarget) {
  for (double velocity : {0.0, 2000.0, -2000.0}) {
    app::SpringSimulation spring(1, 250, 40, 130, 200, velocity);
    EXPECT_DOUBLE_EQ(spring.x(0), 130);
    EXPECT_NEAR(spring.dx(0), velocity, 1e-9);
    double t = 0;
    while (!spring.isDone(t) && t < 5) t += 0.016;
    EXPECT_LT(t, 1.5) << velocity;
    EXPECT_NEAR(spring.x(t), 200, 0.5);
  }
  // Over-damped (damping 40 against a stiffness of 250): from rest it never passes the target.
  app::SpringSimulation still(1, 250, 40, 0, 100, 0);
  for (double t = 0; t < 2; t += 0.01) EXPECT_LE(still.x(t), 100.0 + 1e-9);
}

// Five pages of 200 × 100 side by side, each a button.
struct PagedArea {
  PagedArea() {
    area.resize(200, 100);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setFrameShape(QFrame::NoFrame);
    auto* strip = new QWidget;
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < 5; ++i) {
      auto* page = new QPushButton(QString::number(i));
      page->setFixedSize(200, 100);
      QObject::connect(page, &QPushButton::clicked, [this, i] { clicked = i; });
      row->addWidget(page);
    }
    strip->setFixedSize(1000, 100);
    area.setWidget(strip);
    area.setLayoutDirection(Qt::LeftToRight);
    area.show();
    (void)QTest::qWaitForWindowExposed(&area);
  }
  QScrollBar* bar() { return area.horizontalScrollBar(); }
  QScrollArea area;
  int clicked = -1;
};

TEST(ScrollPhysics, ReleaseDrivesTheOffsetToThePage) {
  PagedArea paged;
  FScrollPhysics physics(&paged.area);
  EXPECT_EQ(physics.pageCount(), 5);
  QSignalSpy settled(&physics, &FScrollPhysics::settled);

  paged.bar()->setValue(260);  // page 1.3
  physics.release(0);
  EXPECT_TRUE(physics.isSettling());
  ASSERT_TRUE(settled.wait(2000));
  EXPECT_EQ(settled.takeFirst().at(0).toInt(), 1);
  EXPECT_EQ(paged.bar()->value(), 200);

  paged.bar()->setValue(280);  // page 1.4, flung forwards
  physics.release(400);
  ASSERT_TRUE(settled.wait(2000));
  EXPECT_EQ(paged.bar()->value(), 400);

  paged.bar()->setValue(320);  // page 1.6, flung backwards
  physics.release(-400);
  ASSERT_TRUE(settled.wait(2000));
  EXPECT_EQ(paged.bar()->value(), 200);

  paged.bar()->setValue(0);  // the first page, flung backwards: it stays
  physics.release(-800);
  ASSERT_TRUE(settled.wait(2000));
  EXPECT_EQ(paged.bar()->value(), 0);
}

TEST(ScrollPhysics, ADragMovesThePagesAndTheReleaseSnaps) {
  PagedArea paged;
  FScrollPhysics physics(&paged.area);
  QSignalSpy settled(&physics, &FScrollPhysics::settled);
  // The pointer is placed on the window, which stays put while the pages move under it, and
  // reaches the page under it as a real one does.
  QWindow* area = paged.area.windowHandle();
  ASSERT_NE(area, nullptr);

  // Slowly 70 pixels to the left (0.35 of a page), a pause, and let go: back to page 0.
  QTest::mousePress(area, Qt::LeftButton, {}, QPoint(150, 50));
  for (int x = 140; x >= 80; x -= 10) {
    QTest::mouseMove(area, QPoint(x, 50));
    QTest::qWait(5);
  }
  EXPECT_EQ(paged.bar()->value(), 70);
  QTest::qWait(150);
  QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(80, 50));
  ASSERT_TRUE(settled.wait(2000));
  EXPECT_EQ(paged.bar()->value(), 0);
  EXPECT_EQ(paged.clicked, -1);  // a drag is no click

  // A click without a move still reaches the page.
  QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(100, 50));
  EXPECT_EQ(paged.clicked, 0);

  // A quick flick of 90 pixels (under half a page) still turns to the next page.
  QTest::mousePress(area, Qt::LeftButton, {}, QPoint(150, 50));
  for (int x = 135; x >= 60; x -= 15) {
    QTest::mouseMove(area, QPoint(x, 50));
    QTest::qWait(8);
  }
  QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(60, 50));
  ASSERT_TRUE(settled.wait(2000));
  EXPECT_EQ(paged.bar()->value(), 200);
}

TEST(ScrollPhysics, RightToLeftPagesComeInFromTheLeft) {
  PagedArea paged;
  paged.area.setLayoutDirection(Qt::RightToLeft);
  FScrollPhysics physics(&paged.area);
  QSignalSpy settled(&physics, &FScrollPhysics::settled);
  QWindow* area = paged.area.windowHandle();
  // Dragging to the right brings the second page in from the left.
  QTest::mousePress(area, Qt::LeftButton, {}, QPoint(40, 50));
  for (int x = 55; x <= 160; x += 15) {
    QTest::mouseMove(area, QPoint(x, 50));
    QTest::qWait(5);
  }
  EXPECT_EQ(paged.bar()->value(), 120);
  QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(160, 50));
  ASSERT_TRUE(settled.wait(2000));
  EXPECT_EQ(paged.bar()->value(), 200);
  EXPECT_EQ(settled.takeFirst().at(0).toInt(), 1);
  // The second page stands where the first stood: at the right end of the strip.
  EXPECT_EQ(paged.area.widget()->childAt(paged.area.widget()->mapFrom(&paged.area, QPoint(100, 50)))->property("text"),
            QStringLiteral("1"));
}

TEST(ScrollBehavior, MouseDragScrollsAndAStillClickReachesTheItem) {
  QListWidget list;
  for (int i = 0; i < 200; ++i) list.addItem(QStringLiteral("ردیف %1").arg(i));
  list.resize(200, 300);
  app::FCustomScrollBehavior::apply(&list);
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  QWidget* viewport = list.viewport();

  QTest::mouseClick(viewport, Qt::LeftButton, {}, list.visualItemRect(list.item(2)).center());
  EXPECT_TRUE(QTest::qWaitFor([&] { return list.currentRow() == 2; }));

  const int before = list.verticalScrollBar()->value();
  QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(100, 250));
  for (int y = 240; y >= 50; y -= 10) {
    QTest::mouseMove(viewport, QPoint(100, y));
    QTest::qWait(10);
  }
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(100, 50));
  EXPECT_TRUE(QTest::qWaitFor([&] { return list.verticalScrollBar()->value() > before; }));
}

void wheel(QWidget* target, int delta) {
  const QPoint pos = target->rect().center();
  QWheelEvent event(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(target, &event);
}

TEST(ImprovedScrolling, TheWrappedGridScrollsExactlyAsTheBareOne) {
  auto fill = [](QListWidget* list) {
    list->setViewMode(QListView::IconMode);
    list->setGridSize(QSize(60, 40));
    list->setResizeMode(QListView::Adjust);
    for (int i = 0; i < 300; ++i) list->addItem(QStringLiteral("محله %1").arg(i));
  };
  QWidget window;
  auto* row = new QHBoxLayout(&window);
  auto* bare = new QListWidget;
  auto* inner = new QListWidget;
  fill(bare);
  fill(inner);
  auto* wrapped = new app::ImprovedScrolling(inner);
  EXPECT_EQ(wrapped->scrollController(), inner);
  row->addWidget(bare);
  row->addWidget(wrapped);
  window.resize(600, 300);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_EQ(bare->size(), inner->size());

  wheel(bare->viewport(), -120);
  wheel(inner->viewport(), -120);
  EXPECT_GT(bare->verticalScrollBar()->value(), 0);
  EXPECT_EQ(inner->verticalScrollBar()->value(), bare->verticalScrollBar()->value());

  // Focus given to the wrapper lands on the grid, and the keys scroll it the same.
  wrapped->setFocus();
  EXPECT_TRUE(inner->hasFocus());
  bare->setFocus();
  QTest::keyClick(bare, Qt::Key_PageDown);
  wrapped->setFocus();
  QTest::keyClick(inner, Qt::Key_PageDown);
  EXPECT_EQ(inner->verticalScrollBar()->value(), bare->verticalScrollBar()->value());
}

}  // namespace
