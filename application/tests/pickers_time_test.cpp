// The clock picker (dial taps and drags, header boxes, entry fields, day period) and the time
// dialog around it.

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <memory>
#include <numbers>

#include "app/common/dialog/base_dialog.h"
#include "app/common/dialog/f_time_picker.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/widget/p_time_picker.h"

#include "common_typing.h"
#include "frame_test_bed.h"

#include <gtest/gtest.h>

using app::PTimePickerDialog;
using app::PTimePickerEntryMode;
using app::PTimePickerMode;

namespace {

// The point of the dial at a fraction of the full turn, clockwise from the top, on the
// label circle.
QPoint dialPoint(QWidget* dial, double fraction) {
  // Taken from a QRectF, since the centre of a whole-number QRect is rounded and would shift the
  // angle slightly.
  const QPointF c = QRectF(dial->rect()).center();
  const double r = std::min(dial->width(), dial->height()) / 2.0 - 28;
  // Turns the clockwise fraction into a mathematical angle: 0 gives pi/2, the top, and 0.25 gives
  // 0, the right. The sine is subtracted below because y grows downwards on the screen.
  const double theta = std::numbers::pi / 2 - 2 * std::numbers::pi * fraction;
  return QPointF(c.x() + r * std::cos(theta), c.y() - r * std::sin(theta)).toPoint();
}

struct TimeBed {
  // `use24` picks the 24-hour dial; with false the picker has a 12-hour dial and the switch for
  // the half of the day.
  explicit TimeBed(QTime initial, bool use24 = true) {
    app::loadFonts();
    app::FColors::nightMode = false;
    app::FColors::setColors();
    host = std::make_unique<QWidget>();
    host->setLayoutDirection(Qt::RightToLeft);
    auto* column = new QVBoxLayout(host.get());
    picker = new PTimePickerDialog(initial, [this](QTime t) { reported.push_back(t); }, use24, host.get());
    column->addWidget(picker);
    host->resize(600, 700);
    host->show();
    // The entry fields need the keyboard focus, which a widget has only in an active window. The
    // wait is limited and its result dropped, so tests that need no focus still run where a window
    // cannot become active.
    QApplication::setActiveWindow(host.get());
    (void)QTest::qWaitForWindowActive(host.get(), 1000);
    frametest::settle();
  }

  template <typename T = QWidget>
  T* named(const char* name) const {
    return picker->findChild<T*>(QString::fromLatin1(name));
  }
  QWidget* dial() const { return named(PTimePickerDialog::dialName); }
  void tapDial(double fraction) {
    QTest::mouseClick(dial(), Qt::LeftButton, Qt::NoModifier, dialPoint(dial(), fraction));
    frametest::settle();
  }
  // Goes through eight evenly spaced points on the label circle, so the dial sees the values in
  // between. The fractions run straight from one to the other: a smaller target turns
  // anticlockwise, and a drag does not pass over the top.
  void dragDial(double fromFraction, double toFraction) {
    QWidget* d = dial();
    QTest::mousePress(d, Qt::LeftButton, Qt::NoModifier, dialPoint(d, fromFraction));
    for (int step = 1; step <= 8; ++step)
      QTest::mouseMove(d, dialPoint(d, fromFraction + (toFraction - fromFraction) * step / 8));
    QTest::mouseRelease(d, Qt::LeftButton, Qt::NoModifier, dialPoint(d, toFraction));
    frametest::settle();
  }
  void press(const char* name) {
    QWidget* w = named(name);
    ASSERT_NE(w, nullptr) << name;
    QTest::mouseClick(w, Qt::LeftButton);
    frametest::settle();
  }

  std::vector<QTime> reported;  // outlives the host
  std::unique_ptr<QWidget> host;
  // A child of the host, which deletes it.
  PTimePickerDialog* picker = nullptr;
};

class TimePicker : public ::testing::Test {
 protected:
  // Static like the calendar's flag, so it is switched back after each test.
  void SetUp() override { PTimePickerDialog::animate = false; }
  void TearDown() override { PTimePickerDialog::animate = true; }
};

}  // namespace

TEST_F(TimePicker, OpensOnTheHourDialAndAnHourTapSnapsNothingAndTurnsToMinutes) {
  TimeBed bed(QTime(9, 5));
  EXPECT_EQ(bed.picker->entryMode(), PTimePickerEntryMode::dial);
  EXPECT_EQ(bed.picker->dialMode(), PTimePickerMode::hour);
  // Between the labels 02 and 04 is 03: hours do not snap to labels.
  bed.tapDial(3.0 / 24);
  // The tap sets the hour alone; the 5 minutes from the start are kept.
  EXPECT_EQ(bed.picker->selectedTime(), QTime(3, 5));
  EXPECT_EQ(bed.picker->dialMode(), PTimePickerMode::minute);
  ASSERT_EQ(bed.reported.size(), 1u);
  EXPECT_EQ(bed.reported[0], QTime(3, 5));
}

TEST_F(TimePicker, MinuteTapsSnapToFivesAndDragsDoNot) {
  struct Case {
    int at;
    int expected;
  };
  // The nearest multiple of 5 wins: 22 goes to 20 and 23 to 25. 58 goes up to 60, which is minute
  // 0, and the hour stays 14 instead of moving on.
  for (const Case& c : {Case{22, 20}, Case{23, 25}, Case{7, 5}, Case{8, 10}, Case{58, 0}}) {
    TimeBed bed(QTime(14, 30));
    bed.press(PTimePickerDialog::minuteBoxName);
    ASSERT_EQ(bed.picker->dialMode(), PTimePickerMode::minute);
    bed.tapDial(c.at / 60.0);
    EXPECT_EQ(bed.picker->selectedTime(), QTime(14, c.expected)) << c.at;
    // A minute tap is the last step, so unlike an hour tap it does not turn the dial.
    EXPECT_EQ(bed.picker->dialMode(), PTimePickerMode::minute);
  }
  TimeBed bed(QTime(14, 30));
  bed.press(PTimePickerDialog::minuteBoxName);
  // Minute 23 is no multiple of 5, so a snapping drag would end on 25 and fail here.
  bed.dragDial(30 / 60.0, 23 / 60.0);
  EXPECT_EQ(bed.picker->selectedTime(), QTime(14, 23));
  bed.dragDial(23 / 60.0, 7 / 60.0);
  EXPECT_EQ(bed.picker->selectedTime(), QTime(14, 7));
}

TEST_F(TimePicker, AnHourDragFollowsThePointerReportsEachChangeAndEndsOnMinutes) {
  TimeBed bed(QTime(8, 40));
  // Halfway between the labels 10 and 12 is 11.
  bed.dragDial(8 / 24.0, 11 / 24.0);
  EXPECT_EQ(bed.picker->selectedTime(), QTime(11, 40));
  EXPECT_EQ(bed.picker->dialMode(), PTimePickerMode::minute);
  ASSERT_GE(bed.reported.size(), 2u) << "hours passed on the way are reported";
  // Each of the eight moves advances 3/8 of an hour. Pressing on 8, the hour already set, reports
  // nothing, so the first report is 9.
  EXPECT_EQ(bed.reported.front(), QTime(9, 40));
  EXPECT_EQ(bed.reported.back(), QTime(11, 40));
}

TEST_F(TimePicker, HeaderBoxesSwitchTheDialAndShowTheTime) {
  TimeBed bed(QTime(7, 3));
  auto* hour = bed.named<QAbstractButton>(PTimePickerDialog::hourBoxName);
  auto* minute = bed.named<QAbstractButton>(PTimePickerDialog::minuteBoxName);
  ASSERT_TRUE(hour && minute);
  EXPECT_EQ(hour->text(), QStringLiteral("07"));
  EXPECT_EQ(minute->text(), QStringLiteral("03"));
  // Left to right also in a right-to-left dialog.
  EXPECT_LT(hour->mapTo(bed.picker, QPoint()).x(), minute->mapTo(bed.picker, QPoint()).x());
  bed.press(PTimePickerDialog::minuteBoxName);
  EXPECT_EQ(bed.picker->dialMode(), PTimePickerMode::minute);
  bed.press(PTimePickerDialog::hourBoxName);
  EXPECT_EQ(bed.picker->dialMode(), PTimePickerMode::hour);
  // Turning the dial from one part to the other is no change of time.
  EXPECT_TRUE(bed.reported.empty());
}

TEST_F(TimePicker, TheEntryButtonSwapsIconTooltipAndSize) {
  TimeBed bed(QTime(10, 10));
  auto* entry = bed.named<QAbstractButton>(PTimePickerDialog::entryModeName);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->toolTip(), QStringLiteral("تغییر به حالت ورود دستی"));
  bed.press(PTimePickerDialog::entryModeName);
  EXPECT_EQ(bed.picker->entryMode(), PTimePickerEntryMode::input);
  EXPECT_EQ(entry->toolTip(), QStringLiteral("تغییر به حالت انتخاب از ساعت"));
  EXPECT_EQ(bed.picker->size(), QSize(328, 226));
  bed.press(PTimePickerDialog::entryModeName);
  EXPECT_EQ(bed.picker->entryMode(), PTimePickerEntryMode::dial);
  // The size follows the mode both ways, so the dial gets its own size back after the smaller
  // entry form.
  EXPECT_EQ(bed.picker->size(), bed.picker->targetSize(PTimePickerEntryMode::dial));
  EXPECT_EQ(bed.picker->selectedTime(), QTime(10, 10)) << "input and straight back keeps the time";
}

TEST_F(TimePicker, TwoDigitsOfAValidHourMoveOnToTheMinutes) {
  // "08" is complete and valid. "8" could still get a second digit, and "24" has two digits but is
  // no hour, so both keep the focus where it is.
  for (const char* text : {"08", "8", "24"}) {
    TimeBed bed(QTime(10, 10));
    bed.press(PTimePickerDialog::entryModeName);
    auto* hour = bed.named<QLineEdit>(PTimePickerDialog::hourFieldName);
    auto* minute = bed.named<QLineEdit>(PTimePickerDialog::minuteFieldName);
    hour->setFocus();
    // With the old text selected the first key replaces it; otherwise the digits would be added to
    // the 10 already there.
    hour->selectAll();
    QTest::keyClicks(hour, QString::fromLatin1(text));
    frametest::settle();
    EXPECT_EQ(minute->hasFocus(), QByteArray(text) == "08") << text;
  }
}

TEST_F(TimePicker, EnteredValuesAreReadOnlyWhenValidAsciiNumbers) {
  // `field` is the object name of the entry field that gets `text`; `expected` equals `start`
  // where the text is refused.
  struct Case {
    bool use24;
    QTime start;
    const char* field;
    QString text;
    QTime expected;
  };
  const char* h = PTimePickerDialog::hourFieldName;
  const char* m = PTimePickerDialog::minuteFieldName;
  // On the 12-hour clock a typed hour keeps its half of the day: from 20:15, 5 becomes 17 and 12
  // becomes 12; from 3:15, 12 becomes 0. 13 is refused there, as are 24, minute 61 and Persian
  // digits.
  const QList<Case> cases = {
      {true, QTime(10, 10), h, QStringLiteral("08"), QTime(8, 10)},
      {true, QTime(10, 10), h, QStringLiteral("24"), QTime(10, 10)},
      {true, QTime(10, 10), m, QStringLiteral("61"), QTime(10, 10)},
      {true, QTime(10, 10), m, QStringLiteral("45"), QTime(10, 45)},
      {true, QTime(10, 10), h, QStringLiteral("۰۸"), QTime(10, 10)},
      {false, QTime(20, 15), h, QStringLiteral("5"), QTime(17, 15)},
      {false, QTime(20, 15), h, QStringLiteral("12"), QTime(12, 15)},
      {false, QTime(3, 15), h, QStringLiteral("12"), QTime(0, 15)},
      {false, QTime(14, 30), h, QStringLiteral("3"), QTime(15, 30)},
      {false, QTime(9, 30), h, QStringLiteral("13"), QTime(9, 30)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.field + QStringLiteral(" ") + c.text).toStdString());
    TimeBed bed(c.start, c.use24);
    bed.press(PTimePickerDialog::entryModeName);
    auto* field = bed.named<QLineEdit>(c.field);
    ASSERT_NE(field, nullptr);
    field->setFocus();
    field->selectAll();
    app::testing::typeText(field, c.text);
    QTest::keyClick(field, Qt::Key_Return);
    frametest::settle();
    EXPECT_EQ(bed.picker->selectedTime(), c.expected);
    // Back on the dial the time is the same.
    bed.press(PTimePickerDialog::entryModeName);
    // Switching back reads the fields once more, so a refused text must not get through on this
    // second reading either.
    EXPECT_EQ(bed.picker->selectedTime(), c.expected);
  }
}

TEST_F(TimePicker, SwitchingBackToTheDialReadsAFieldNotYetSubmitted) {
  TimeBed bed(QTime(10, 10));
  bed.press(PTimePickerDialog::entryModeName);
  auto* minute = bed.named<QLineEdit>(PTimePickerDialog::minuteFieldName);
  // Typed without focus or Return: only the switch back reads it.
  minute->setText(QStringLiteral("42"));
  // The new text alone leaves the time as it was; it counts from the moment the mode is switched.
  EXPECT_EQ(bed.picker->selectedTime(), QTime(10, 10));
  bed.picker->toggleEntryMode();
  EXPECT_EQ(bed.picker->selectedTime(), QTime(10, 42));
  ASSERT_FALSE(bed.reported.empty());
  EXPECT_EQ(bed.reported.back(), QTime(10, 42));
}

TEST_F(TimePicker, TheTwelveHourDialKeepsTheHalfDayAndItsSwitchAddsTwelveHours) {
  TimeBed bed(QTime(21, 0), false);
  // The labels run 12, 1 .. 11; the 3 o'clock position after noon is 15.
  bed.tapDial(3.0 / 12);
  // A full turn is 12 hours here, so a quarter is 3, and as 21:00 lies after noon 12 is added.
  EXPECT_EQ(bed.picker->selectedTime(), QTime(15, 0));
  bed.press(PTimePickerDialog::pmName);
  EXPECT_EQ(bed.picker->selectedTime(), QTime(15, 0)) << "the selected half does nothing";
  bed.press(PTimePickerDialog::amName);
  EXPECT_EQ(bed.picker->selectedTime(), QTime(3, 0));
  // The 12-hour header shows the hour without a leading zero, while the 24-hour one writes 07.
  EXPECT_EQ(bed.named<QAbstractButton>(PTimePickerDialog::hourBoxName)->text(), QStringLiteral("3"));
  TimeBed plain(QTime(21, 0));
  EXPECT_EQ(plain.named(PTimePickerDialog::amName), nullptr) << "no switch on the 24-hour dial";
}

// ---- FTimePicker ----

namespace {
// The same pattern as for the date dialog: the results are declared first so that they outlive the
// dialog, and the QPointer turns null when the route has gone.
struct TimeRun {
  std::vector<std::pair<int, int>> results;
  std::unique_ptr<app::FTimePicker> dialog;
  QPointer<app::ModalRoute> route;

  TimeRun(frametest::FrameBed& bed, int hour, int minute) {
    dialog = std::make_unique<app::FTimePicker>(hour, minute, [this](int h, int m) { results.emplace_back(h, m); });
    route = dialog->show(bed.window());
    frametest::settle();
  }
  QWidget* named(const char* name) const { return route ? route->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr; }
  // A null point stands for the middle of the widget, so the corner (0, 0) itself cannot be
  // clicked with this helper.
  void click(QWidget* w, QPoint at = {}) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at.isNull() ? w->rect().center() : at);
    frametest::settle();
  }
};
}  // namespace

TEST_F(TimePicker, TheDialogHandsBackTheTimePickedLastOnlyOnItsButton) {
  frametest::FrameBed bed;
  TimeRun quick(bed, 9, 5);
  quick.click(quick.named(app::FTimePicker::submitName));
  EXPECT_FALSE(quick.route);
  ASSERT_EQ(quick.results.size(), 1u);
  EXPECT_EQ(quick.results[0], std::make_pair(9, 5));

  TimeRun picked(bed, 9, 5);
  QWidget* dial = picked.named(PTimePickerDialog::dialName);
  ASSERT_NE(dial, nullptr);
  picked.click(dial, dialPoint(dial, 16 / 24.0));
  EXPECT_EQ(picked.dialog->hour(), 16);
  // The hour tap has turned the same dial to the minutes, so this tap on 41 sets a minute and
  // snaps to 40.
  picked.click(dial, dialPoint(dial, 41 / 60.0));
  picked.click(picked.named(app::FTimePicker::submitName));
  ASSERT_EQ(picked.results.size(), 1u);
  EXPECT_EQ(picked.results[0], std::make_pair(16, 40));

  TimeRun dismissed(bed, 14, 30);
  QWidget* otherDial = dismissed.named(PTimePickerDialog::dialName);
  // The time is changed first, so closing has something to throw away; an untouched dialog would
  // prove less.
  dismissed.click(otherDial, dialPoint(otherDial, 2 / 24.0));
  dismissed.click(dismissed.named(app::BaseDialog::closeName));
  EXPECT_FALSE(dismissed.route);
  EXPECT_TRUE(dismissed.results.empty());
  TimeRun outside(bed, 14, 30);
  QTest::mouseClick(outside.route, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  frametest::settle();
  EXPECT_FALSE(outside.route);
  EXPECT_TRUE(outside.results.empty());
}

TEST_F(TimePicker, TheDialogLaysTheDialBesideTheHeaderInAWideWindow) {
  {
    // The inner block closes the wide window and its dialog before the tall one opens.
    frametest::FrameBed bed({}, {1000, 700});
    TimeRun run(bed, 14, 30);
    EXPECT_TRUE(run.dialog->picker()->landscape());
    // Beside each other the header and dial take 528 by 316; one above the other, in the tall
    // window below, 328 by 496.
    EXPECT_EQ(run.dialog->picker()->size(), QSize(528, 316));
  }
  frametest::FrameBed tall({}, {700, 1000});
  TimeRun upright(tall, 14, 30);
  EXPECT_FALSE(upright.dialog->picker()->landscape());
  EXPECT_EQ(upright.dialog->picker()->size(), QSize(328, 496));
}
