// The window host and the taskbar: windows stacked over the desktop, the minimise animation
// toward the window's button and back, the buttons that fit beside the fixed controls, the
// overflow menu, the colour steps, and the quick actions and searches against the server double.

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "app/app/app.h"
#include "app/navigation/router.h"
#include "app/app/taskbar.h"
#include "app/app/window_host.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/search_history.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/file/list/model/file_list_open_model.h"
#include "app/profile/profile_bloc.h"
#include "app/profile/profile_page.h"
#include "local_database/api/file_db_api.h"
#include "local_database/folvan_database.h"
#include "repository/account_repository.h"
#include "repository/file_repository.h"
#include "repository/initial_repository.h"
#include "testsupport/time_scale.h"
#include "common_typing.h"
#include "repository_test_bed.h"
#include "taskbar_test_bed.h"

namespace {

using app::Taskbar;
using app::WindowManagerTaskbar;
using app::WindowManagerWidget;
using Json = nlohmann::ordered_json;
using namespace taskbartest;

TEST(Taskbar, FitsAsManyButtonsAsWholeCellsBesideTheControls) {
  struct Case {
    // A cell is 140 wide and just whole cells count. (1120 - 560) / 140 gives 4; 699 - 560 leaves
    // 139, one short of a cell, so 0; 839.9 - 560 leaves 279.9, just under two cells, so 1.
    // Controls wider than the bar give 0 and not a negative count.
    double width, controls;
    int buttons;
  } cases[] = {{1120, 560, 4}, {1400, 700, 5}, {699, 560, 0}, {500, 600, 0}, {839.9, 560, 1}};
  for (const Case& c : cases) EXPECT_EQ(Taskbar::buttonCount(c.width, c.controls), c.buttons) << c.width;
}

TEST(Taskbar, TableGlyphsIncludeTheThreeStandInsAndNothingForUnknownNames) {
  EXPECT_EQ(app::taskbarGlyph("sms"), "message-text");
  EXPECT_EQ(app::taskbarGlyph("oldFiles"), "history");
  EXPECT_EQ(app::taskbarGlyph("profile"), "account-circle");
  EXPECT_EQ(app::taskbarGlyph("settings"), "application-settings-outline");
  EXPECT_EQ(app::taskbarGlyph("nothing"), "");
}

TEST(WindowHost, OnlyTheActiveWindowCoversTheDesktopAndAHiddenOneKeepsItsPages) {
  Frame f;
  app::WindowEntry* first = f.open("file_list", "فایل ها");
  const QString fileList1 = first->id;
  // A second page on the first window makes its depth 2, so the check after the window was hidden
  // and shown again can tell kept pages from a router started afresh.
  first->router()->pushNamed("file_details", {{"params", "{}"}});
  const QString map2 = f.open("map", "نقشه")->id;
  settle();
  EXPECT_TRUE(f.host->hostOf("desktop")->isVisible());
  EXPECT_FALSE(f.host->hostOf(fileList1)->isVisible());
  EXPECT_TRUE(f.host->hostOf(map2)->isVisible());
  EXPECT_EQ(f.host->hostOf(map2)->scale(), 1.0) << "a new window shows at full size at once";

  windows().activateWindow(fileList1);
  settle();
  EXPECT_FALSE(f.host->hostOf(map2)->isVisible());
  EXPECT_TRUE(f.host->hostOf(fileList1)->isVisible());
  EXPECT_EQ(first->router()->depth(), 2);
  EXPECT_TRUE(first->scope()->isVisible());
  // The taskbar lies over the bottom of the windows; the windows are not made shorter.
  EXPECT_EQ(f.host->hostOf(fileList1)->height(), 700);
  // The frame is 700 high and the bar 45, so the bar begins at 700 - 45 = 655.
  EXPECT_EQ(f.host->taskbar()->geometry(), QRect(0, 655, 1120, 45));
}

TEST(WindowHost, AClickOnTheActiveButtonShrinksTheWindowTowardItsButtonAndReportsTheEndOnce) {
  int toDesktop = 0;  // outlives the frame, whose closing still reports changes
  Frame f;
  const QString file1 = f.open("file", "فایل")->id;
  const QString map2 = f.open("map", "نقشه")->id;
  settle();
  // Counts the change reports that find the desktop active. A minimise that ends once gives 1, and
  // a second completion would raise it to 2.
  QObject::connect(&windows(), &WindowManagerTaskbar::changed, f.host,
                   [&] { toDesktop += windows().activeWindowId() == "desktop" ? 1 : 0; });
  app::WindowTaskbarButton* button = f.button(map2);
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  app::WindowEntry* map = windows().window(map2);
  // The click itself stores the point the window shrinks toward, so it can be read before the
  // animation has drawn a frame.
  ASSERT_TRUE(map->targetOffset.has_value());
  EXPECT_EQ(*map->targetOffset, button->anchor());
  // Each cell is 140 wide, so the middle of the second lies at 140 + 70 = 210. The bar is 45 high,
  // so its middle is 22.5 above the bottom edge, at 677.5.
  EXPECT_EQ(button->anchor(), QPointF(140 + 70, 700 - 22.5)) << "the middle of the second button";
  settle(120);
  EXPECT_EQ(windows().activeWindowId(), map2) << "still on top while it shrinks";
  const double midway = f.host->hostOf(map2)->scale();
  EXPECT_GT(midway, 0.0);
  EXPECT_LT(midway, 1.0);
  settle(400);
  EXPECT_EQ(windows().activeWindowId(), "desktop");
  // The flag stays set after the shrink has ended, so it marks a minimised window as well as one
  // on its way there. The click on its button further down clears it.
  EXPECT_TRUE(map->isMinimizing);
  EXPECT_EQ(toDesktop, 1);
  EXPECT_FALSE(f.host->hostOf(map2)->isVisible());
  settle(200);
  EXPECT_EQ(toDesktop, 1) << "no second completion";

  // Restored from its button, it grows back with its pages.
  QTest::mouseClick(f.button(map2), Qt::LeftButton);
  EXPECT_EQ(windows().activeWindowId(), map2);
  EXPECT_FALSE(map->isMinimizing);
  settle(450);
  EXPECT_EQ(f.host->hostOf(map2)->scale(), 1.0);
  EXPECT_TRUE(map->scope()->isVisible());
}

TEST(WindowHost, AClickDuringTheShrinkGrowsTheWindowBackWithoutACompletion) {
  int toDesktop = 0;  // outlives the frame, whose closing still reports changes
  Frame f;
  const QString file1 = f.open("file", "فایل")->id;
  settle();
  QObject::connect(&windows(), &WindowManagerTaskbar::changed, f.host,
                   [&] { toDesktop += windows().activeWindowId() == "desktop" ? 1 : 0; });
  QTest::mouseClick(f.button(file1), Qt::LeftButton);
  settle(150);
  // The scale must already be below 1 here, or the second click would meet a window at full size
  // and the test would say nothing about turning back.
  const double reached = f.host->hostOf(file1)->scale();
  ASSERT_LT(reached, 1.0);
  QTest::mouseClick(f.button(file1), Qt::LeftButton);  // minimising: brings it back
  EXPECT_FALSE(windows().window(file1)->isMinimizing);
  settle(20);
  EXPECT_LT(f.host->hostOf(file1)->scale(), 1.0) << "grows from where it stood, not from the start";
  settle(450);
  // The desktop never became active in a report, so the shrink that was turned round did not
  // announce an end, neither at the second click nor after the window had grown back.
  EXPECT_EQ(toDesktop, 0);
  EXPECT_EQ(windows().activeWindowId(), file1);
  EXPECT_EQ(f.host->hostOf(file1)->scale(), 1.0);
  EXPECT_TRUE(windows().window(file1)->scope()->isVisible());
}

TEST(WindowHost, AWindowWithoutATargetShrinksTowardTheTopLeftCorner) {
  Frame f;
  const QString file1 = f.open("file", "فایل")->id;
  settle();
  app::WindowRouterWidget* host = f.host->hostOf(file1);
  // Setting the flag by hand skips the click that would store a target point, and sync() then
  // makes the host act on the flag.
  windows().window(file1)->isMinimizing = true;  // as after a start without a point
  host->sync();
  settle(150);
  QImage picture(host->size(), QImage::Format_ARGB32_Premultiplied);
  // The picture starts fully transparent, so a pixel with an alpha above 0 must have been painted
  // by the host.
  picture.fill(Qt::transparent);
  // Empty flags replace the defaults of QWidget::render, which would also draw the window
  // background and the child widgets. A background over the whole widget would hide where the
  // shrinking picture lies.
  host->render(&picture, {}, {}, QWidget::RenderFlags());
  // The shrinking picture lies in the top-left part only.
  const QRect box = QRect(QPoint(0, 0), picture.size());
  bool paintedFar = false;
  // Samples every seventh pixel of the bottom right corner, a quarter of the width by a quarter of
  // the height. The loop further down does the same for the top left corner with a step of 3, so
  // that a small picture is not missed.
  for (int y = box.height() * 3 / 4; y < box.height(); y += 7)
    for (int x = box.width() * 3 / 4; x < box.width(); x += 7) paintedFar |= qAlpha(picture.pixel(x, y)) > 0;
  EXPECT_FALSE(paintedFar);
  bool paintedNear = false;
  for (int y = 0; y < box.height() / 4; y += 3)
    for (int x = 0; x < box.width() / 4; x += 3) paintedNear |= qAlpha(picture.pixel(x, y)) > 0;
  EXPECT_TRUE(paintedNear);
  // Brings the window back and gives it time to grow before the frame goes.
  windows().activateWindow(file1);
  settle(400);
}

TEST(WindowHost, MiddleButtonAndTheRightClickCardCloseAWindow) {
  Frame f;
  const QString file1 = f.open("file", "فایل")->id;
  const QString map2 = f.open("map", "نقشه")->id;
  settle();
  // The map window was opened last and is active, so closing the file window behind it must leave
  // the active window as it was.
  QTest::mouseClick(f.button(file1), Qt::MiddleButton);
  settle();
  EXPECT_EQ(windows().window(file1), nullptr);
  EXPECT_EQ(windows().activeWindowId(), map2);

  app::WindowTaskbarButton* button = f.button(map2);
  // The press alone opens the card, without a release.
  QTest::mousePress(button, Qt::RightButton);
  // The card slides up into place: waited for, as a loaded machine draws its frames late.
  const QRect place(button->mapTo(f.top.get(), QPoint(0, 0)).x(), 700 - 45 - 50, 130, 50);
  QWidget* card = nullptr;
  // The card is looked up anew on each try, because it may not exist at first and then still be
  // moving. The result of the wait is not used: the two checks after it tell a missing card from
  // one in the wrong place.
  QTest::qWaitFor([&] {
    card = f.top->findChild<QWidget*>("taskbarCloseCard");
    return card && card->geometry() == place;
  }, 5000 * testsupport::timeScale());
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->geometry(), place) << "over the button's left edge, just above the bar";
  QTest::mouseClick(card->findChild<QPushButton*>("taskbarCloseWindow"), Qt::LeftButton);
  settle();
  EXPECT_EQ(windows().window(map2), nullptr);
  // With its last window closed the host falls back to the desktop.
  EXPECT_EQ(windows().activeWindowId(), "desktop");
  EXPECT_EQ(f.top->findChild<QWidget*>("taskbarCloseCard"), nullptr);
}

TEST(WindowHost, WindowsThatDoNotFitGoToTheOverflowMenuWhichStaysOpenWhenOneCloses) {
  Frame f({600, 500});  // narrower than the fixed controls
  const QString file1 = f.open("file", "یک")->id;
  const QString map2 = f.open("map", "دو")->id;
  f.open("filter", "سه");
  settle();
  // No whole cell is left beside the controls, so the bar has no window buttons and all three
  // windows go to the overflow list.
  EXPECT_TRUE(f.bar()->buttons().isEmpty());
  EXPECT_EQ(f.bar()->overflowWindows().size(), 3);
  ASSERT_NE(f.bar()->findChild<QWidget*>("taskbarOverflow"), nullptr);

  QWidget* menu = f.bar()->showOverflowMenu();
  ASSERT_NE(menu, nullptr);
  settle();
  auto* row = menu->findChild<QWidget*>(QStringLiteral("overflowRow_") + map2);
  ASSERT_NE(row, nullptr);
  {
    // The title stands right beside its glyph at the right end, in the right half of the row.
    const QImage picture = menu->grab().toImage();
    // The picture is of the whole menu, so the row's corner is mapped into the menu's coordinates
    // before pixels are read.
    const QRect box(row->mapTo(menu, QPoint(0, 0)), row->size());
    // The row's own ground colour is taken from the middle of its top edge, one pixel in, above
    // the text. Pixels count as ink when their grey value differs from it by more than 60, which
    // leaves out faint edges of the letters.
    const QColor ground = picture.pixelColor(box.left() + box.width() / 2, box.top() + 1);
    int leftmostInk = box.right();
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right() - 30; ++x)  // the glyph's 26 pixels at the right end aside
        if (qAbs(qGray(picture.pixel(x, y)) - qGray(ground.rgb())) > 60) leftmostInk = std::min(leftmostInk, x);
    // In a row 200 wide, for example, the leftmost ink would have to lie more than 100 from the
    // left edge.
    EXPECT_GT(leftmostInk - box.left(), box.width() / 2) << "the title stands away from its glyph";
  }
  QToolButton* close = menu->findChild<QToolButton*>(QStringLiteral("overflowClose_") + map2);
  close->show();  // shown while the pointer is over the row
  QTest::mouseClick(close, Qt::LeftButton);
  settle();
  EXPECT_EQ(windows().window(map2), nullptr);
  // The open menu drops the row of the closed window while the other two rows stay, so the row
  // clicked next is still there.
  EXPECT_EQ(menu->findChild<QWidget*>(QStringLiteral("overflowRow_") + map2), nullptr);
  EXPECT_TRUE(menu->isVisible()) << "the menu stays open";
  EXPECT_EQ(f.bar()->overflowWindows().size(), 2);

  // Choosing a row, unlike closing one, brings its window to the front and takes the menu away.
  QTest::mouseClick(menu->findChild<QWidget*>(QStringLiteral("overflowRow_") + file1), Qt::LeftButton);
  settle();
  EXPECT_EQ(windows().activeWindowId(), file1);
  EXPECT_EQ(f.top->findChild<QWidget*>("taskbarOverflowMenu"), nullptr);
}

TEST(WindowHost, TheWidthOfTheControlsIsMeasuredAndTheButtonsFollowIt) {
  Frame f;
  for (int i = 0; i < 9; ++i) f.open("file", QStringLiteral("پنجره %1").arg(i));
  settle();
  const double controls = f.bar()->controlsWidth();
  EXPECT_GT(controls, 300.0);
  // The expected count comes from the measured width and not from a fixed number, since that width
  // depends on what the controls hold. If they took 560, 4 of the 9 windows would have buttons and
  // 5 would be in the overflow list.
  const int n = Taskbar::buttonCount(1120, controls);
  EXPECT_EQ(f.bar()->buttons().size(), n);
  EXPECT_EQ(f.bar()->overflowWindows().size(), 9 - n);
  // The buttons stand from the left edge on, one cell apart, none under the controls.
  for (int i = 0; i < n; ++i) {
    const QRect r(f.bar()->buttons().at(i)->mapTo(f.bar(), QPoint(0, 0)), QSize(130, 45));
    // A button is 130 wide in a cell of 140, which leaves 5 on each side: the first stands at 5,
    // the second at 145, the third at 285.
    EXPECT_EQ(r.x(), 140 * i + 5);
    EXPECT_LE(r.right(), 1120 - controls);
  }
}

TEST(Taskbar, ColoursStepRoundTwentyOne) {
  Frame f;
  app::Statics::taskbarColorIndex = 13;
  EXPECT_EQ(f.bar()->backgroundColor().rgba(), 0xFF988220u);
  app::Statics::taskbarColorIndex = 20;
  // The indices run from 0 to 20, so the step after 20 leads back to 0.
  f.bar()->cycleColor();
  EXPECT_EQ(app::Statics::taskbarColorIndex, 0);
  app::Statics::taskbarColorIndex = 18;
  for (int i = 0; i < 7; ++i) f.bar()->cycleColor();
  // Seven steps from 18 would reach 25, and 25 - 21 = 4.
  EXPECT_EQ(app::Statics::taskbarColorIndex, 4);

  // A right click on the bar steps it; one on a window button does not. Clicks, not presses alone:
  // a button left held would take the next test's presses elsewhere.
  const QString file1 = f.open("file", "فایل")->id;
  settle();
  // The click is meant for the bar itself and moves the index from 4 to 5.
  QTest::mouseClick(f.bar(), Qt::RightButton, {}, QPoint(300, 20));
  EXPECT_EQ(app::Statics::taskbarColorIndex, 5);
  QTest::mouseClick(f.bar()->findChild<QWidget*>("taskbarButtons"), Qt::RightButton, {}, QPoint(600, 20));
  EXPECT_EQ(app::Statics::taskbarColorIndex, 6) << "the empty part of the button row belongs to the bar";
  // The window's button keeps the right click for its own card, so the index stays at 6.
  QTest::mouseClick(f.button(file1), Qt::RightButton);
  EXPECT_EQ(app::Statics::taskbarColorIndex, 6);
  app::Statics::taskbarColorIndex = 0;
}

TEST(Taskbar, AFastLeftwardDragStepsTheColourAndASlowOneDoesNot) {
  Frame f;
  app::Statics::taskbarColorIndex = 2;
  QWidget* area = f.bar()->findChild<QWidget*>("taskbarButtons");
  // Presses at x 500, moves in five equal steps and releases at the end. The pause before each
  // step sets the speed: a dx of -200 with 10 ms passes 460, 420, 380 and 340 and ends at 300
  // after about 50 ms.
  const auto drag = [&](int dx, int stepMs) {
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(500, 20));
    for (int i = 1; i <= 5; ++i) {
      QTest::qWait(stepMs);
      QTest::mouseMove(area, QPoint(500 + dx * i / 5, 20));
    }
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(500 + dx, 20));
  };
  drag(-200, 10);  // about 4000 px/s to the left
  EXPECT_EQ(app::Statics::taskbarColorIndex, 3);
  // As fast as the drag before it, so the direction alone keeps the colour at 3.
  drag(200, 10);  // rightward
  EXPECT_EQ(app::Statics::taskbarColorIndex, 3);
  // Leftward again, but 20 pixels in about 300 ms, so here it is the speed that is too low.
  drag(-20, 60);  // about 70 px/s
  EXPECT_EQ(app::Statics::taskbarColorIndex, 3);
  app::Statics::taskbarColorIndex = 0;
}

TEST(Taskbar, TheCodeModeLetsOnlyAsciiDigitsInTypedOrPasted) {
  Frame f;
  QLineEdit* field = f.bar()->searchField();
  f.bar()->setSearchMode("کد");
  field->setFocus();
  // The letter and the Persian digit are dropped one by one while the ASCII digits around them
  // stay, so "1a۲3" leaves "13".
  app::testing::typeText(field, QStringLiteral("1a۲3"));
  EXPECT_EQ(field->text(), "13");
  // A paste is filtered and not refused as a whole: "x4٥6" loses the letter and the Arabic digit,
  // and the remaining "46" goes in after "13".
  QApplication::clipboard()->setText(QStringLiteral("x4٥6"));
  QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(field->text(), "1346");
  field->clear();
  // The limit belongs to the mode and not to the field: back in this mode, letters and Persian
  // digits stay as typed.
  f.bar()->setSearchMode("همه");
  app::testing::typeText(field, QStringLiteral("ab۱"));
  EXPECT_EQ(field->text(), QStringLiteral("ab۱"));
}

TEST(Taskbar, TheModeMenuOffersTheThreeModes) {
  Frame f;
  QWidget* menu = f.bar()->showModeMenu();
  settle();
  QStringList items;
  for (auto* item : menu->findChildren<QPushButton*>()) items << item->text();
  EXPECT_EQ(items, Taskbar::modes());
  EXPECT_EQ(menu->findChildren<QPushButton*>().front()->height(), 48);
  // Each mode's text stands at the right edge, where a right-to-left list begins.
  const QImage card = menu->grab().toImage();
  for (QPushButton* item : menu->findChildren<QPushButton*>()) {
    const QRect box = item->geometry();
    // The ground colour is read near the item's top left corner, away from the text at the right.
    const QRgb ground = card.pixel(box.left() + 2, box.top() + 2);
    // These start values stand for no ink found. If no pixel differs enough from the ground, right
    // stays at -1 and the first check stops the test instead of measuring an empty item.
    int left = box.right(), right = -1;
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x)
        if (std::abs(qGray(card.pixel(x, y)) - qGray(ground)) > 60) left = std::min(left, x), right = std::max(right, x);
    ASSERT_GE(right, 0) << item->text().toStdString();
    // The ink must end within 20 pixels of the item's right edge, and by the next check begin to
    // the right of its middle, so text that is centred or at the left fails.
    EXPECT_GE(right, box.right() - 16 - 4) << item->text().toStdString();
    EXPECT_GT(left, box.center().x()) << item->text().toStdString();
  }
  // The controls without words have names.
  EXPECT_EQ(f.bar()->findChild<QAction*>("taskbarHistory")->toolTip(), QStringLiteral("تاریخچه جستجو"));
  EXPECT_EQ(f.bar()->findChild<QWidget*>("taskbarModeBox")->accessibleName(), QStringLiteral("محدوده جستجو"));
  QTest::mouseClick(menu->findChild<QPushButton*>("taskbarMode_2"), Qt::LeftButton);
  settle();
  EXPECT_EQ(f.bar()->searchMode(), "شناسه");
}

// --- against the server double ---

class TaskbarWorld : public repotest::SignedInRepository {
 protected:
  // Signs in through the base fixture, then builds a frame and a second taskbar that is given the
  // signed-in application. The tests below use this bar, not the frame's own.
  void SetUp() override {
    // A fatal failure in the base returns from the base method alone, so it has to be passed on
    // here. Otherwise the lines below would go on without a signed-in application.
    ASSERT_NO_FATAL_FAILURE(SignedInRepository::SetUp());
    ASSERT_TRUE(repotest::await(app->initialRepository().getAgent(1)).succeeded());
    // The search history is pointed at this application's settings, which is why TearDown points
    // it at nothing before the base fixture ends.
    app::SearchHistory::usePreferences(&app->folvanDatabase().config());
    frame = std::make_unique<Frame>();
    // The frame's top widget is the parent and deletes the bar with it, so the fixture keeps a
    // plain pointer and does not delete it.
    bar = new Taskbar(windows(), frame->top.get(), app.get());
    bar->setGeometry(0, 200, 1120, 45);
    bar->show();
    settle();
  }
  void TearDown() override {
    // The frame goes first, taking the bar with it, while the application that the bar was given
    // still exists.
    frame.reset();
    app::SearchHistory::usePreferences(nullptr);
    SignedInRepository::TearDown();
  }

  // The agency's files, stored the way the first download stores them.
  void downloadFiles() {
    const std::string bearer = app->folvanDatabase().currentUser()->accessToken.value_or(std::string());
    // Asks the server double directly with the current user's token, so the records are stored
    // without going through the repository's own download.
    const auto reply = world.call("GET", QStringLiteral("v1/initial/property?page=1"), {},
                                  QByteArray::fromStdString(bearer));
    // A failure here leaves this helper and not the test, so the caller wraps the call in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(reply.status, 200);
    const Json page = repotest::toJson(reply.json());
    for (const Json& record : page.at("data")) localdb::FileDbApi(app->folvanDatabase()).saveFile(record);
  }

  // The tests read this right after an action and count on a new window standing at the end of the
  // list. The desktop is in that list too, so with no other window open this is the desktop.
  app::WindowEntry* last() const { return windows().windows().back().get(); }
  QStringList ids() const {
    QStringList list;
    for (const auto& w : windows().windows()) list << w->id;
    return list;
  }

  std::unique_ptr<Frame> frame;
  Taskbar* bar = nullptr;
};

TEST_F(TaskbarWorld, TheQuickActionsOpenTheirWindows) {
  ASSERT_NE(bar->findChild<QToolButton*>("taskbarNewShelf"), nullptr) << "a manager may add shelves";
  ASSERT_NE(bar->findChild<QToolButton*>("taskbarFilter"), nullptr);
  struct Case {
    const char* button;
    QString route, title, iconName, query;
  } cases[] = {
      {"taskbarNewFile", "file", "فایل ملکی", "notePlus", R"({"page_type":0})"},
      {"taskbarNewRequest", "file", "فایل متقاضی", "accountPlus", R"({"page_type":1})"},
      {"taskbarNewShelf", "shelves", "کمد جدید", "wardrobe", "{}"},
      {"taskbarFilter", "filter", "فیلتر", "filter", R"({"filters":[],"can_change_trade":true,"return_results":false})"},
      {"taskbarMap", "map", "نقشه", "map", "{}"},
  };
  for (const Case& c : cases) {
    // A glyph alone: its name, the window's title, is its tooltip and its accessible name.
    EXPECT_EQ(bar->findChild<QToolButton*>(c.button)->toolTip(), c.title);
    EXPECT_EQ(bar->findChild<QToolButton*>(c.button)->accessibleName(), c.title);
    QTest::mouseClick(bar->findChild<QToolButton*>(c.button), Qt::LeftButton);
    app::WindowEntry* w = last();
    // The id is the route name, an underscore and a further part, so just its beginning is
    // compared.
    EXPECT_TRUE(w->id.startsWith(c.route + "_")) << c.button;
    EXPECT_EQ(w->title, c.title);
    EXPECT_EQ(w->iconKind, "icon");
    EXPECT_EQ(w->iconName, c.iconName);
    // The query is compared as text, so the order of its keys is part of the check.
    EXPECT_EQ(windowQuery(w, "query"), c.query) << c.button;
    EXPECT_EQ(windows().activeWindowId(), w->id);
  }
}

// A page that must be completed first (the profile of a manager without a city, opened on the
// desktop) holds every way out: the taskbar's quick actions open no window over it and bring no
// other window to the front, and each says what is missing. Once complete, the way is open.
TEST_F(TaskbarWorld, AProfileToCompleteFirstHoldsTheTaskbarsWindows) {
  QTest::mouseClick(bar->findChild<QToolButton*>(QStringLiteral("taskbarMap")), Qt::LeftButton);
  const QString map = last()->id;
  windows().activateWindow(QStringLiteral("desktop"));
  ASSERT_TRUE(windows().desktop()->router());
  // The pointer turns null if something else deletes the page first, and the delete at the end of
  // the test then does nothing.
  QPointer<app::Profile> profile = new app::Profile(*app, windows().desktop()->router());
  profile->show();
  // The user model is read next, so the page must have finished loading.
  ASSERT_TRUE(repotest::waitFor([&] { return profile->bloc().state().status == app::ProfileStatus::normal; }));
  ASSERT_EQ(app::ProfileBloc::refusal(profile->bloc().state().userModel.get()), app::ProfileBloc::cityMissingMessage())
      << "the small world's manager has no city";

  const QStringList before = ids();
  for (const char* button : {"taskbarNewFile", "taskbarNewRequest", "taskbarNewShelf", "taskbarFilter", "taskbarMap"}) {
    SCOPED_TRACE(button);
    QTest::mouseClick(bar->findChild<QToolButton*>(QString::fromLatin1(button)), Qt::LeftButton);
    EXPECT_EQ(ids(), before);
    EXPECT_EQ(windows().activeWindowId(), QStringLiteral("desktop"));
  }
  // Asks the window manager directly, without a taskbar button, so the hold is shown to cover a
  // plain activation too.
  windows().activateWindow(map);
  EXPECT_EQ(windows().activeWindowId(), QStringLiteral("desktop")) << "another window came to the front";
  EXPECT_TRUE(toasts(frame->top.get()).join(QLatin1Char(';')).contains(app::ProfileBloc::cityMissingMessage()));

  ASSERT_TRUE(repotest::await(app->accountRepository().initCities()));
  const auto cities = app->accountRepository().getCities();
  ASSERT_FALSE(cities.empty());
  // The city is set in the page's own user model, the one the refusal is worked out from, so the
  // way opens without saving the profile.
  profile->bloc().state().userModel->user.city.setTarget(cities.front());
  QTest::mouseClick(bar->findChild<QToolButton*>(QStringLiteral("taskbarNewFile")), Qt::LeftButton);
  EXPECT_EQ(ids().size(), before.size() + 1);
  windows().activateWindow(map);
  EXPECT_EQ(windows().activeWindowId(), map);
  // The page was given the application by reference, so it is deleted before the fixture takes the
  // application down.
  delete profile;
}

// A window names what it shows: the map window, named after a file while that file's details
// stand over the map, is the map's again once they close, and the file's again when a page
// opened over the details closes; a name given on its first page (a binder renamed) is the one
// it comes back to.
TEST_F(TaskbarWorld, AWindowTakesItsFirstPagesNameBackWhenAPageOverItCloses) {
  QTest::mouseClick(bar->findChild<QToolButton*>(QStringLiteral("taskbarMap")), Qt::LeftButton);
  app::WindowEntry* map = last();
  ASSERT_TRUE(map->router());
  const QString title = map->title;
  const app::QueryParams query{{QStringLiteral("query"), QStringLiteral("{}")}};
  // The name belongs to the page on top when it is given. The stack grows to first page, "2048",
  // "چاپ 2048", and each pop below brings back the name of the page it uncovers, with its icon.
  ASSERT_TRUE(map->router()->pushNamed(QStringLiteral("map"), query));
  windows().updateWindowTitle(map->id, QStringLiteral("2048"), QStringLiteral("3"), QStringLiteral("file"));
  EXPECT_EQ(map->title, QStringLiteral("2048"));
  ASSERT_TRUE(map->router()->pushNamed(QStringLiteral("map"), query));
  windows().updateWindowTitle(map->id, QStringLiteral("چاپ 2048"), QStringLiteral("printer"), QStringLiteral("icon"));
  ASSERT_TRUE(map->router()->pop());
  EXPECT_EQ(map->title, QStringLiteral("2048"));
  EXPECT_EQ(map->iconName, QStringLiteral("3"));
  EXPECT_EQ(map->iconKind, QStringLiteral("file"));
  // Begins to count after the first pop, so the reports counted come from the return to the first
  // page.
  QSignalSpy changed(&windows(), &app::WindowManagerTaskbar::changed);
  ASSERT_TRUE(map->router()->pop());
  EXPECT_EQ(map->title, title);
  EXPECT_EQ(map->iconKind, QStringLiteral("icon"));
  EXPECT_GE(changed.count(), 1) << "the taskbar hears of it";
  // With the first page on top again this renames that page, and the push and pop that follow must
  // return to the new name and not to the title the window was opened with.
  windows().updateWindowTitle(map->id, QStringLiteral("نقشه ونک"), QStringLiteral("map"), QStringLiteral("icon"));
  ASSERT_TRUE(map->router()->pushNamed(QStringLiteral("map"), {{QStringLiteral("query"), QStringLiteral("{}")}}));
  ASSERT_TRUE(map->router()->pop());
  EXPECT_EQ(map->title, QStringLiteral("نقشه ونک"));
}

TEST_F(TaskbarWorld, TheThreeSearchModes) {
  ASSERT_NO_FATAL_FAILURE(downloadFiles());
  // "همه": the quick search list.
  bar->handleSearch(QStringLiteral("  ولیعصر "));
  // The blanks around the typed word are trimmed: the page title quotes it without them.
  EXPECT_EQ(last()->title, "نتایج جستجو");
  EXPECT_EQ(last()->iconName, "search");
  const Json all = Json::parse(windowQuery(last(), "query").toStdString());
  EXPECT_EQ(all.at("page_title"), "نتایج جستجو \"ولیعصر\"");
  EXPECT_EQ(all.at("filters").at(0).at("key"), "quick_search");
  EXPECT_EQ(all.at("filters").size(), 2u);
  // The window carries its query as text, so the text must also be readable by the model of the
  // list page, not just have the right keys.
  ASSERT_TRUE(app::FileListOpenModel::fromJsonText(windowQuery(last(), "query")));
  EXPECT_EQ(app::FileListOpenModel::fromJsonText(windowQuery(last(), "query"))->pageType(),
            app::FileListPageType::filtered);

  // "شناسه": the manual-code list.
  bar->setSearchMode("شناسه");
  bar->handleSearch("B7");
  EXPECT_TRUE(last()->id.startsWith("file_list_"));
  EXPECT_EQ(last()->title, "جستجوی B7");
  const Json manual = Json::parse(windowQuery(last(), "query").toStdString());
  EXPECT_EQ(manual.at("page_title"), "فایل های شناسه B7");
  EXPECT_EQ(manual.at("filters").size(), 3u);
  EXPECT_EQ(manual.at("filters").at(0).at("key"), "code.manual");
  EXPECT_EQ(manual.at("remove_when_delete"), false);
  ASSERT_TRUE(app::FileListOpenModel::fromJsonText(windowQuery(last(), "query")));

  // "کد": the file itself; Persian digits in the history find it too.
  bar->setSearchMode("کد");
  bar->handleSearch(" 1004 ");
  // The trimmed text is what the history stores, with the newest entry first.
  EXPECT_EQ(app::SearchHistory::loadHistory().value(0), "1004");
  ASSERT_TRUE(last()->id.startsWith("file_details_"));
  EXPECT_EQ(last()->title, "جستجوی 1004");
  EXPECT_EQ(last()->iconKind, "image");
  const Json details = Json::parse(windowQuery(last(), "params").toStdString());
  // The typed code is turned into the stored file's id, and the window's parameters carry that id,
  // not the code.
  const auto f4 = app->fileRepository().findByCode("1004");
  ASSERT_TRUE(f4.has_value());
  EXPECT_EQ(details.at("file_id"), f4->id);
  EXPECT_EQ(details.at("current_id"), -1);
  EXPECT_FALSE(details.contains("page_type"));
  const int before = int(windows().windows().size());
  // The same code in Persian digits finds the same file. It opens another window for it and does
  // not go back to the one already open.
  bar->handleSearch(QStringLiteral("۱۰۰۴"));
  EXPECT_EQ(int(windows().windows().size()), before + 1);
  EXPECT_EQ(Json::parse(windowQuery(last(), "params").toStdString()).at("file_id"), f4->id);

  // No match: the notice, no window; blank text: nothing at all.
  windows().activateWindow("desktop");
  const int count = int(windows().windows().size());
  bar->handleSearch("999999");
  settle(200);
  EXPECT_EQ(int(windows().windows().size()), count);
  EXPECT_TRUE(toasts(frame->top.get()).contains("فایلی با این کد پیدا نشد!"));
  // Read after the failed search, so the comparison below is about the blank text alone, whether
  // or not a search without a match is remembered.
  const QStringList history = app::SearchHistory::loadHistory();
  bar->handleSearch("   ");
  EXPECT_EQ(app::SearchHistory::loadHistory(), history);
  EXPECT_EQ(int(windows().windows().size()), count);
}

TEST_F(TaskbarWorld, AColourStepIsStored) {
  app::Statics::taskbarColorIndex = 7;
  // The step from 7 to 8 must reach the stored settings as well as the static index.
  bar->cycleColor();
  EXPECT_EQ(app->folvanDatabase().config().taskbarColor(), 8);
  app::Statics::taskbarColorIndex = 0;
}

// What one account typed in the quick search is gone once it signed out; while it stays signed in
// the box keeps its text through the bar's rebuilds.
TEST_F(TaskbarWorld, TheQuickSearchStartsEmptyAfterASignOut) {
  bar->searchField()->insert(QStringLiteral("جردن"));
  windows().closeAllWindow();
  settle();
  EXPECT_EQ(bar->searchField()->text(), QStringLiteral("جردن"));
  // The windows are closed in the same way before and after, so the sign-out is the one difference
  // between the kept text and the emptied field.
  app->accountRepository().logout();
  windows().closeAllWindow();
  settle();
  EXPECT_TRUE(bar->searchField()->text().isEmpty());
}

class TaskbarAgentAllRights : public TaskbarWorld {
 protected:
  // Signs in with another role, so the same set-up builds the bar for an agent instead of the
  // manager.
  QString role() const override { return QStringLiteral("agent-all-rights"); }
};

// The filter button is the advanced search right's: taken away and given back by the manager
// while the bar stands, it goes and comes back.
TEST_F(TaskbarAgentAllRights, TheFilterButtonFollowsTheAdvancedSearchRight) {
  // Goes through each button of that name and counts it if visible, so a hidden one that is still
  // a child of the bar does not pass for a shown one.
  const auto shown = [&] {
    for (QToolButton* b : bar->findChildren<QToolButton*>("taskbarFilter"))
      if (b->isVisible()) return true;
    return false;
  };
  ASSERT_TRUE(shown());
  constexpr int kAdvancedSearch = 2048;
  // Clears a single bit and leaves the other rights as they are, so a change in the bar can come
  // from this right alone.
  setAccess(repotest::kAgentAll, repotest::kAllRights & ~kAdvancedSearch);
  // The bar learns of the change some time after it is made, so the test polls in both directions
  // instead of looking once.
  EXPECT_TRUE(repotest::waitFor([&] { return !shown(); }));
  setAccess(repotest::kAgentAll, repotest::kAllRights);
  EXPECT_TRUE(repotest::waitFor([&] { return shown(); }));
}

class TaskbarAgent : public TaskbarWorld {
 protected:
  QString role() const override { return QStringLiteral("agent-no-rights"); }
};

TEST_F(TaskbarAgent, AnAgentWithoutRightsGetsNeitherShelfNorFilterAndIsRefusedANewFile) {
  EXPECT_EQ(bar->findChild<QToolButton*>("taskbarNewShelf"), nullptr);
  EXPECT_EQ(bar->findChild<QToolButton*>("taskbarFilter"), nullptr);
  // Holds the reason when adding a file is refused and is empty when it is allowed. In the second
  // case there is nothing to check and the test is skipped.
  const auto refusal = app->accountRepository().getCurrentUserModel().canAddFile();
  if (!refusal) GTEST_SKIP() << "this role may add files";
  // The new file button is there even for an agent who may not use it; the refusal comes at the
  // click, as a notice with the reason.
  QTest::mouseClick(bar->findChild<QToolButton*>("taskbarNewFile"), Qt::LeftButton);
  settle(200);
  EXPECT_EQ(ids(), QStringList{"desktop"});
  EXPECT_TRUE(toasts(frame->top.get()).contains(QString::fromStdString(*refusal)));
  // Calls the action without its button, which this role does not have, to show that a missing
  // button is not the only thing that keeps the shelf window closed.
  app::quick::addShelves(bar, app.get());
  EXPECT_EQ(ids(), QStringList{"desktop"});
}

}  // namespace
