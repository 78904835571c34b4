// Renders the date and time dialogs in day and night mode, right to left, into
// <build>/application/widget-shots/<name>_<mode>.png, the pictures the look is reviewed from.

#include <QDir>
#include <QImage>
#include <QTest>

#include "app/common/overlay/toast.h"

#include <functional>
#include <memory>

#include "app/common/dialog/f_date_picker.h"
#include "app/common/dialog/f_time_picker.h"
#include "app/common/widget/p_calendar_date_picker.h"
#include "app/common/widget/p_time_picker.h"
#include "calendar/date.h"

#include "frame_test_bed.h"

#include <gtest/gtest.h>
#include "widget_shots.h"

namespace {

using calendar::Jalali;

using testshots::shotsDir;

// Fixed dates go through this, so that the selected day in the pictures does not move with the
// clock.
std::int64_t shotMidnight(const Jalali& day) { return day.toDateTime().toMSecsSinceEpoch(); }

// One picture: `name` becomes the start of the file name, so two shots with the same name would
// overwrite each other.
struct Shot {
  const char* name;
  QSize window;
  // Opens the dialog; what it returns is kept alive until the picture is taken.
  std::function<std::shared_ptr<void>(frametest::FrameBed&)> open;
};

// Built on the first call and kept. Each entry only describes how to open its dialog; nothing is
// opened until the test calls `open` with a bed.
const QList<Shot>& shots() {
  static const QList<Shot> list = {
      {"date_picker_day", {1000, 760},
       [](frametest::FrameBed& bed) {
         auto dialog = std::make_shared<app::FDatePicker>([](std::int64_t) {}, shotMidnight(Jalali(1404, 1, 15)));
         dialog->show(bed.window());
         // A shared_ptr<void> made this way still deletes the object as its real type, so one
         // return type serves both the date and the time dialogs.
         return std::static_pointer_cast<void>(dialog);
       }},
      // A year tapped, no day, "انتخاب": the dialog stays and asks for a day.
      {"date_picker_day_required", {1000, 760},
       [](frametest::FrameBed& bed) {
         auto dialog = std::make_shared<app::FDatePicker>([](std::int64_t) {}, shotMidnight(Jalali(1404, 1, 15)));
         dialog->show(bed.window());
         frametest::settle();
         app::PCalendarDatePicker* picker = dialog->calendar();
         // Accepts a null target, so a widget that is not found leads to a picture of the wrong
         // state and not to a crash.
         const auto click = [](QWidget* target, QPoint at) {
           if (target) QTest::mouseClick(target, Qt::LeftButton, {}, at);
           frametest::settle();
         };
         if (auto* toggle = picker->findChild<QWidget*>(QLatin1String(app::PCalendarDatePicker::toggleName)))
           click(toggle, toggle->rect().center());
         for (int i = 0; i < picker->yearCellCount(); ++i) {
           const QRect cell = picker->yearCellRect(i);
           // Skips the other years, and the wanted one too if it is scrolled out of view, as there
           // would be no place to click.
           if (picker->yearOfCell(i) != 1402 || cell.isEmpty()) continue;
           QWidget* target = picker->childAt(cell.center());
           click(target, target ? target->mapFrom(picker, cell.center()) : QPoint());
         }
         QWidget* submit = bed.window()->findChild<QWidget*>(QLatin1String(app::FDatePicker::submitName));
         if (submit) QTest::mouseClick(submit, Qt::LeftButton, {}, submit->rect().center());
         // Waits for the start delay and the slide of a toast with 100 ms to spare, so that
         // nothing is caught halfway in the picture.
         QTest::qWait(app::Toast::startDelayMs + app::Toast::slideMs + 100);
         return std::static_pointer_cast<void>(dialog);
       }},
      {"date_picker_year", {1000, 760},
       [](frametest::FrameBed& bed) {
         auto dialog = std::make_shared<app::FDatePicker>([](std::int64_t) {}, shotMidnight(Jalali(1399, 5, 1)),
                                                          app::PDatePickerMode::year,
                                                          QStringLiteral("انتخاب سال"));
         dialog->show(bed.window());
         return std::static_pointer_cast<void>(dialog);
       }},
      {"time_picker_hours", {1000, 760},
       [](frametest::FrameBed& bed) {
         auto dialog = std::make_shared<app::FTimePicker>(14, 35, [](int, int) {});
         dialog->show(bed.window());
         return std::static_pointer_cast<void>(dialog);
       }},
      {"time_picker_minutes", {1000, 760},
       [](frametest::FrameBed& bed) {
         auto dialog = std::make_shared<app::FTimePicker>(9, 22, [](int, int) {});
         dialog->show(bed.window());
         // Set after show() and without a tap on the hours, so the dial shows the minutes while
         // the time stays 9:22.
         dialog->picker()->setDialMode(app::PTimePickerMode::minute);
         return std::static_pointer_cast<void>(dialog);
       }},
      {"time_picker_input", {1000, 760},
       [](frametest::FrameBed& bed) {
         auto dialog = std::make_shared<app::FTimePicker>(18, 5, [](int, int) {});
         dialog->show(bed.window());
         // Swaps the dial for the entry fields, so the picture shows 18:05 in its typed form.
         dialog->picker()->toggleEntryMode();
         return std::static_pointer_cast<void>(dialog);
       }},
      {"time_picker_portrait", {700, 1000},
       [](frametest::FrameBed& bed) {
         // The window is taller than wide, which gives the upright layout with the header above
         // the dial.
         auto dialog = std::make_shared<app::FTimePicker>(7, 45, [](int, int) {});
         dialog->show(bed.window());
         return std::static_pointer_cast<void>(dialog);
       }},
  };
  return list;
}

// The parameter is true for night mode.
class PickerShots : public ::testing::TestWithParam<bool> {};

TEST_P(PickerShots, DateAndTimeDialogsRenderRightToLeft) {
  const bool night = GetParam();
  QDir().mkpath(shotsDir());
  // Without animation a dialog stands in its final state when it is grabbed.
  app::PCalendarDatePicker::animate = false;
  app::PTimePickerDialog::animate = false;
  for (const Shot& shot : shots()) {
    frametest::FrameBed bed({}, shot.window, night);
    // Held to the end of the round: dropping it here would destroy the dialog before the picture
    // is taken. Being declared after the bed, it goes before the bed's window does.
    const std::shared_ptr<void> keep = shot.open(bed);
    frametest::settle();
    QTest::qWait(50);
    const QImage image = bed.window()->grab().toImage();
    // For example date_picker_year_night.png; a later run replaces the file.
    const QString file = QStringLiteral("%1/%2_%3.png").arg(shotsDir(), QLatin1String(shot.name),
                                                            night ? QStringLiteral("night") : QStringLiteral("day"));
    ASSERT_FALSE(image.isNull()) << shot.name;
    ASSERT_TRUE(image.save(file)) << file.toStdString();
  }
  // The flags and colours are static, so they are put back for tests that run later in the same
  // process.
  app::PCalendarDatePicker::animate = true;
  app::PTimePickerDialog::animate = true;
  app::FColors::nightMode = false;
  app::FColors::setColors();
}

// The names end up in the test's full name, as in
// DayAndNight/PickerShots.DateAndTimeDialogsRenderRightToLeft/night, so one mode can be run alone
// with a filter.
INSTANTIATE_TEST_SUITE_P(DayAndNight, PickerShots, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "night" : "day"; });

}  // namespace
