// Pictures of the taskbar and the window host, day and night, into
// <build>/application/widget-shots/taskbar_<case>_<mode>.png: three windows (one active, one
// minimised), the overflow menu, the right-click card, the search scope menu at 800 by 600 and
// 1600 by 1000 and a window in the middle of its shrink.

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "taskbar_test_bed.h"
#include "widget_shots.h"

namespace {

using namespace taskbartest;

using testshots::shotsDir;

// The parameter is the mode, true for night and false for day; it goes both to the frame and into
// the file name.
class TaskbarShots : public ::testing::TestWithParam<bool> {
 protected:
  void save(QWidget* top, const QString& name) {
    // Saving a picture does not create missing directories.
    QDir().mkpath(shotsDir());
    const QString file = QStringLiteral("%1/taskbar_%2_%3.png")
                             .arg(shotsDir(), name, GetParam() ? QStringLiteral("night") : QStringLiteral("day"));
    ASSERT_TRUE(top->grab().save(file)) << file.toStdString();
  }
};

TEST_P(TaskbarShots, ThreeWindowsOneActiveOneMinimised) {
  Frame f({1120, 400}, GetParam());
  app::Statics::taskbarColorIndex = 13;
  f.bar()->cycleColor();
  // cycleColor has moved the index on to 14, so it is set back to 13.
  app::Statics::taskbarColorIndex = 13;
  windows().openWindow("file_list", "فایل های فروش آپارتمان در شمال شهر", "/file_list", "folvan", "3");
  const QString map2 = windows().openWindow("map", "نقشه", "/map", "icon", "map")->id;
  const QString file3 = windows().openWindow("file", "فایل متقاضی", "/file", "icon", "accountPlus")->id;
  settle();
  QTest::mouseClick(f.button(map2), Qt::LeftButton);  // active: minimise it
  settle(400);
  // The file window comes to the front once the map has had time to shrink, which leaves one
  // window active, one minimised and the list behind.
  windows().activateWindow(file3);
  settle(400);
  f.bar()->setSearchMode("کد");
  f.bar()->searchField()->setText("1004");
  settle(250);
  save(f.top.get(), "windows");
  // The index is static and outlives the frame, so later tests would start from it. A failed save
  // returns from save() alone, so this line still runs.
  app::Statics::taskbarColorIndex = 0;
}

TEST_P(TaskbarShots, OverflowMenu) {
  Frame f({760, 400}, GetParam());
  for (const char* title : {"یک", "دو", "سه پنجره با عنوانی بلند که جا نمی شود"})
    windows().openWindow("file", QString::fromUtf8(title), "/file", "icon", "notePlus");
  settle();
  f.bar()->showOverflowMenu();
  settle();
  save(f.top.get(), "overflow");
}

TEST_P(TaskbarShots, RightClickCard) {
  Frame f({1120, 400}, GetParam());
  windows().openWindow("file", "فایل ملکی", "/file", "icon", "notePlus");
  const QString map2 = windows().openWindow("map", "نقشه", "/map", "icon", "map")->id;
  settle();
  f.button(map2)->showCloseCard();
  settle(400);
  save(f.top.get(), "card");
}

TEST_P(TaskbarShots, SearchScopeMenuAtBothSizes) {
  // Each size gets a new frame, so no menu is left over from the one before.
  for (const QSize size : {QSize(800, 600), QSize(1600, 1000)}) {
    Frame f(size, GetParam());
    settle();
    f.bar()->showModeMenu();
    settle();
    save(f.top.get(), QStringLiteral("scope_%1x%2").arg(size.width()).arg(size.height()));
  }
}

TEST_P(TaskbarShots, WindowMidShrink) {
  Frame f({1120, 400}, GetParam());
  windows().openWindow("file", "فایل ملکی", "/file", "icon", "notePlus");
  const QString map2 = windows().openWindow("map", "نقشه", "/map", "icon", "map")->id;
  settle();
  QTest::mouseClick(f.button(map2), Qt::LeftButton);
  // The shrink is still running at this point, with the window between full size and nothing.
  settle(150);
  save(f.top.get(), "shrink");
  // Gives the shrink time to end before the frame is destroyed.
  settle(300);
}

// Runs each picture test twice and ends its name in the mode, as in
// DayNight/TaskbarShots.RightClickCard/night.
INSTANTIATE_TEST_SUITE_P(DayNight, TaskbarShots, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "night" : "day"; });

}  // namespace
