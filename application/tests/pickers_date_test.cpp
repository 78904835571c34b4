// The Jalali calendar (month pages, day looks, arrows, year grid, modes) and the date dialog
// around it, driven by clicks at the cells' places.

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <optional>

#include "app/common/dialog/base_dialog.h"
#include "app/common/dialog/f_date_picker.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/widget/p_calendar_date_picker.h"
#include "app/file/list/dialog/archive_date_dialog.h"
#include "calendar/date_formatter.h"

#include "frame_test_bed.h"
#include "widget_shots.h"

#include <gtest/gtest.h>

using app::PCalendarDatePicker;
using app::PDatePickerMode;
using calendar::Jalali;
using Look = PCalendarDatePicker::DayLook;

namespace {

// A calendar in a right-to-left host of the dialog's size, shown, recording what it reports.
struct Bed {
  // Fonts and colours are set before the picker is built, and the events are run once after show()
  // so that the layout has placed the cells. The tests ask for cell rectangles right after
  // construction, which would mean nothing before that pass.
  Bed(const Jalali& initial, const Jalali& first, const Jalali& last, PDatePickerMode mode = PDatePickerMode::day) {
    app::loadFonts();
    app::FColors::nightMode = false;
    app::FColors::setColors();
    host = std::make_unique<QWidget>();
    host->setLayoutDirection(Qt::RightToLeft);
    auto* column = new QVBoxLayout(host.get());
    column->setContentsMargins(0, 0, 0, 0);
    // The callback holds `this` and the picker lives inside the host, so a bed has to stay where
    // it was built: a copied or moved bed would leave the callback writing to the old one.
    picker = new PCalendarDatePicker(
        initial, first, last, [this](const Jalali& date) { reported.push_back(date); }, mode, host.get());
    column->addWidget(picker);
    host->resize(530, 370);
    host->show();
    QApplication::processEvents();
  }

  // The rectangle is in the picker's coordinates. The child under its centre gets the click, with
  // the point mapped into that child, so the click takes the way of a real one instead of calling
  // a handler. An empty rectangle means the cell is not on show. A failed ASSERT leaves this
  // helper alone; the calling test runs on.
  void clickAt(const QRect& rect) {
    ASSERT_FALSE(rect.isEmpty());
    QWidget* target = picker->childAt(rect.center());
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(picker, rect.center()));
    frametest::settle();
  }
  void clickDay(const Jalali& day) { clickAt(picker->dayCellRect(day)); }
  void clickYearCell(int index) { clickAt(picker->yearCellRect(index)); }
  QAbstractButton* button(const char* name) const { return picker->findChild<QAbstractButton*>(QString::fromLatin1(name)); }
  // Finds the button by object name on each call, so it still works after a mode change has
  // rebuilt the views. With no position given, QTest clicks the middle of the button, and a
  // disabled button ignores that.
  void press(const char* name) {
    QAbstractButton* b = button(name);
    ASSERT_NE(b, nullptr);
    QTest::mouseClick(b, Qt::LeftButton);
    frametest::settle();
  }

  // Members are destroyed in reverse order, so the host and the picker in it go first and the
  // callback never meets a dead vector.
  std::vector<Jalali> reported;  // outlives the host
  std::unique_ptr<QWidget> host;
  // Owned by the host as its child widget; the bed must not delete it.
  PCalendarDatePicker* picker = nullptr;
};

// Animations off unless a test turns them on.
class Calendar : public ::testing::Test {
 protected:
  // The flag is static and so shared by every picker in the process. TearDown runs even after a
  // failed ASSERT, which keeps the setting from leaking into the next test.
  void SetUp() override { PCalendarDatePicker::animate = false; }
  void TearDown() override { PCalendarDatePicker::animate = true; }
};

// The first and last day that can be picked, both included. The last is the first of Esfand, so
// the page of Esfand 1408 exists although its days from the 2nd on are disabled.
const Jalali kFirst(1370, 8, 1);
const Jalali kLast(1408, 12, 1);

}  // namespace

TEST_F(Calendar, MonthsStartOnTheirWeekdayAndFridaysAreRedUnlessTodaySelectedOrDisabled) {
  // `blanks` is the number of empty cells before day 1, `rows` the week rows the month needs:
  // blanks plus days, divided by 7 and rounded up. Farvardin gives 6 + 31 = 37, so 6 rows; Mehr
  // gives 3 + 30 = 33, so 5.
  struct Case {
    Jalali month;
    int blanks;
    int rows;
  };
  // Azar 1404 starts on a Saturday, Farvardin 1404 (31 days) on a Friday, Mehr 1404 (30 days)
  // on a Tuesday.
  for (const Case& c : {Case{Jalali(1404, 9, 1), 0, 5}, Case{Jalali(1404, 1, 1), 6, 6}, Case{Jalali(1404, 7, 1), 3, 5}}) {
    SCOPED_TRACE(c.month.toString().toStdString());
    EXPECT_EQ(calendar::pdate_utils::firstDayOffset(c.month.year(), c.month.month()), c.blanks);
    // The second day is selected merely to open the picker on this month's page; cells of other
    // pages would have no place to compare.
    Bed bed(c.month.addDays(1), kFirst, kLast);
    const QRect one = bed.picker->dayCellRect(c.month);
    const QRect two = bed.picker->dayCellRect(c.month.addDays(1));
    ASSERT_FALSE(one.isEmpty());
    // Right to left: Saturday is the rightmost column and day 1 stands `blanks` columns left
    // of it; day 2 stands left of day 1 unless day 1 ends the week.
    const QRect saturday = bed.picker->dayCellRect(c.month.addDays((7 - c.blanks) % 7));
    // The first Saturday is (7 - blanks) % 7 days after day 1: for Mehr 4 days, so the 5th; for
    // Azar 0, so day 1 itself. The distance is counted in cell widths and rounded, so that a pixel
    // more or less in a column does not matter.
    EXPECT_EQ(qRound(double(saturday.left() - one.left()) / one.width()), c.blanks);
    // With 6 blanks day 1 is a Friday in the leftmost column, so day 2 wraps to the right end of
    // the next row and the two can be told apart by height instead.
    if (c.blanks < 6) {
      EXPECT_LT(two.left(), one.left());
    } else {
      EXPECT_GT(two.top(), one.top());
    }
    const std::int64_t days = calendar::pdate_utils::getDaysInMonth(c.month.year(), c.month.month());
    const QRect lastDay = bed.picker->dayCellRect(Jalali(c.month.year(), c.month.month(), days));
    // Half a cell is added before the whole-number division to round to the nearest row, and 1
    // turns the row's index into a count. Day 31 of Farvardin is cell 6 + 30 = 36, in row 5
    // counted from 0, so 6 rows.
    EXPECT_EQ((lastDay.top() - one.top() + one.height() / 2) / one.height() + 1, c.rows);
  }

  // Fridays of Farvardin 1404 are 1, 8, 15, 22 and 29.
  Bed bed(Jalali(1404, 1, 8), Jalali(1404, 1, 2), kLast);
  // Read from the clock, because the looks below change if the test happens to run on one of these
  // very days.
  const Jalali today = Jalali::now();
  for (int d : {1, 8, 15, 22, 29}) {
    const Jalali day(1404, 1, d);
    EXPECT_EQ(day.weekDay(), 7);
    // The branches mirror the order in which looks win: disabled, then selected, then today, then
    // friday. The range starts on the 2nd, so Friday the 1st is disabled, and the 8th is the
    // selected day.
    Look expected = Look::friday;
    if (d == 1) expected = Look::disabled;
    else if (d == 8) expected = Look::selected;
    else if (day == today) expected = Look::today;
    EXPECT_EQ(bed.picker->dayLook(day), expected) << d;
  }
  // The 9th is a Saturday, neither selected nor out of range, so it shows that the red of the
  // Friday before it does not spread.
  EXPECT_EQ(bed.picker->dayLook(Jalali(1404, 1, 9)), Jalali(1404, 1, 9) == today ? Look::today : Look::plain);
}

TEST_F(Calendar, TodayIsMarkedOnItsMonthPage) {
  // On the 1st the day before would lie on another page, so the 2nd is taken instead; on the 15th
  // it is the 14th.
  const Jalali today = Jalali::now();
  // Selected elsewhere in the same month, so today shows its own look.
  const Jalali other = today.day() > 1 ? today.addDays(-1) : today.addDays(1);
  // The end of the range moves with the clock, so today stays inside it in whatever year the test
  // runs.
  Bed bed(other, kFirst, Jalali(today.year() + 5, 1, 1));
  EXPECT_EQ(bed.picker->currentDate(), today);
  EXPECT_EQ(bed.picker->dayLook(today), Look::today);
  EXPECT_FALSE(bed.picker->dayCellRect(today).isEmpty());
}

TEST_F(Calendar, ARangeLimitsPagesArrowsAndDays) {
  const Jalali first(1399, 5, 10);
  const Jalali last(1402, 3, 20);
  Bed bed(first, first, last);
  // Both end months count: (1402 - 1399) * 12 + (3 - 5) + 1 = 35, with page 0 for Mordad 1399.
  EXPECT_EQ(bed.picker->monthPageCount(), 35);
  EXPECT_EQ(bed.picker->currentMonthPage(), 0);

  QAbstractButton* previous = bed.button(PCalendarDatePicker::previousName);
  QAbstractButton* next = bed.button(PCalendarDatePicker::nextName);
  ASSERT_TRUE(previous && next);
  // On the first page there is no month to name, so the arrow is disabled and its tooltip is
  // empty; the other arrow names the month it leads to.
  EXPECT_FALSE(previous->isEnabled());
  EXPECT_TRUE(previous->toolTip().isEmpty());
  EXPECT_TRUE(next->isEnabled());
  EXPECT_EQ(next->toolTip(), QStringLiteral("ماه بعد 1399/06"));
  // Right to left: "previous" at the right edge.
  EXPECT_GT(previous->mapTo(bed.picker, QPoint()).x(), next->mapTo(bed.picker, QPoint()).x());

  // Days before the start of the range keep their cells on the first page and are disabled there,
  // up to the 9th; the 10th is the first day allowed, and selected here.
  for (int d = 1; d <= 9; ++d) EXPECT_EQ(bed.picker->dayLook(Jalali(1399, 5, d)), Look::disabled) << d;
  EXPECT_EQ(bed.picker->dayLook(Jalali(1399, 5, 11)), Look::plain);
  // The cell has a real place and takes the click, so what is tested is the refusal and not a
  // missing cell.
  bed.clickDay(Jalali(1399, 5, 5));
  EXPECT_TRUE(bed.reported.empty()) << "a disabled day cannot be picked";
  EXPECT_EQ(bed.picker->selectedDate(), first);

  // Esfand 1400 is page 19.
  for (int i = 0; i < 19; ++i) bed.press(PCalendarDatePicker::nextName);
  EXPECT_EQ(bed.picker->currentMonthPage(), 19);
  EXPECT_EQ(bed.picker->displayedMonth(), Jalali(1400, 12, 1));
  EXPECT_EQ(next->toolTip(), QStringLiteral("ماه بعد 1401/01"));
  EXPECT_EQ(previous->toolTip(), QStringLiteral("ماه قبل 1400/11"));
  EXPECT_TRUE(bed.reported.empty()) << "paging reports nothing in day mode";

  // Page 34 is the last, so 15 of the 40 presses turn a page and the other 25 land on a disabled
  // arrow and must change nothing.
  for (int i = 0; i < 40; ++i) bed.press(PCalendarDatePicker::nextName);
  EXPECT_EQ(bed.picker->currentMonthPage(), 34);
  EXPECT_EQ(bed.picker->displayedMonth(), Jalali(1402, 3, 1));
  EXPECT_FALSE(next->isEnabled());
  EXPECT_TRUE(next->toolTip().isEmpty());
  // The end of the range is itself allowed: the 20th is plain and the days from the 21st to the
  // 31st are disabled.
  EXPECT_EQ(bed.picker->dayLook(Jalali(1402, 3, 20)), Look::plain);
  for (int d = 21; d <= 31; ++d) EXPECT_EQ(bed.picker->dayLook(Jalali(1402, 3, d)), Look::disabled) << d;
}

TEST_F(Calendar, TheWideRangeHas461PagesAndStartsAtAban1370) {
  Bed bed(Jalali(1370, 8, 15), kFirst, kLast);
  // (1408 - 1370) * 12 + (12 - 8) + 1 = 461 pages, so the index of the last one is 460.
  EXPECT_EQ(bed.picker->monthPageCount(), 461);
  EXPECT_EQ(bed.picker->monthPageOf(Jalali(1408, 12, 1)), 460);
  EXPECT_FALSE(bed.button(PCalendarDatePicker::previousName)->isEnabled());
  EXPECT_EQ(bed.picker->dayLook(Jalali(1370, 8, 1)), Look::plain);
  // Mehr 1370 has no page here, yet its look can be asked for: anything before the range counts as
  // disabled.
  EXPECT_EQ(bed.picker->dayLook(Jalali(1370, 7, 30)), Look::disabled);
  EXPECT_EQ(bed.picker->dayLook(Jalali(1408, 12, 2)), Look::disabled);
}

TEST_F(Calendar, ATappedDayIsSelectedAndReported) {
  Bed bed(Jalali(1403, 6, 10), kFirst, kLast);
  bed.clickDay(Jalali(1403, 6, 21));
  ASSERT_EQ(bed.reported.size(), 1u);
  EXPECT_EQ(bed.reported.back(), Jalali(1403, 6, 21));
  EXPECT_EQ(bed.picker->dayLook(Jalali(1403, 6, 21)), Look::selected);
  // Compared with `selected` alone, since the look that the day falls back to depends on its
  // weekday and on the clock.
  EXPECT_NE(bed.picker->dayLook(Jalali(1403, 6, 10)), Look::selected);
}

TEST_F(Calendar, SetSelectedDateLimitsShowsAndReports) {
  Bed bed(Jalali(1400, 1, 1), Jalali(1399, 1, 1), Jalali(1402, 3, 20));
  // A day after the range is pulled back to its last day, and it is this limited day that is
  // reported, selected and shown. Below, a day before the range becomes its first day in the same
  // way.
  bed.picker->setSelectedDate(Jalali(1405, 1, 1));
  ASSERT_EQ(bed.reported.size(), 1u);
  EXPECT_EQ(bed.reported.back(), Jalali(1402, 3, 20));
  EXPECT_EQ(bed.picker->selectedDate(), Jalali(1402, 3, 20));
  EXPECT_EQ(bed.picker->displayedMonth(), Jalali(1402, 3, 1));
  // The range starts in Farvardin 1399, so this is page 3 * 12 + 2 = 38.
  EXPECT_EQ(bed.picker->currentMonthPage(), bed.picker->monthPageOf(Jalali(1402, 3, 1)));
  bed.picker->setSelectedDate(Jalali(1390, 5, 5));
  EXPECT_EQ(bed.reported.back(), Jalali(1399, 1, 1));
}

TEST_F(Calendar, ArrowsAndDragsSlideThePagesRightToLeft) {
  // The slide itself is under test here, so it is switched on again after SetUp and before the
  // picker is built.
  PCalendarDatePicker::animate = true;
  Bed bed(Jalali(1403, 6, 10), kFirst, kLast);
  const int start = bed.picker->currentMonthPage();
  QElapsedTimer timer;
  timer.start();
  bed.press(PCalendarDatePicker::nextName);
  EXPECT_EQ(bed.picker->displayedMonth(), Jalali(1403, 6, 1)) << "the month changes once the slide has ended";
  // Polls instead of sleeping a fixed time: a slow machine may take longer, up to 3 seconds, and a
  // fast one goes on at once.
  ASSERT_TRUE(QTest::qWaitFor([&] { return bed.picker->displayedMonth() == Jalali(1403, 7, 1); }, 3000));
  // A lower limit on the time taken, which would fail if the page jumped without sliding. No upper
  // limit is checked, as that would depend on the load of the machine.
  EXPECT_GE(timer.elapsed(), 180);

  // A drag to the right brings the next month in from the left; a short one springs back.
  QWidget* days = bed.picker->findChild<QWidget*>(QString::fromLatin1(PCalendarDatePicker::daysName));
  ASSERT_NE(days, nullptr);
  const QPoint from = days->rect().center();
  // Moves in five equal steps, for example 40 pixels each for a drag of 200, and releases at the
  // last point. A positive `dx` is a drag to the right, which leads forward in time.
  const auto drag = [&](int dx) {
    QTest::mousePress(days, Qt::LeftButton, Qt::NoModifier, from);
    for (int step = 1; step <= 5; ++step) QTest::mouseMove(days, from + QPoint(dx * step / 5, 0));
    QTest::mouseRelease(days, Qt::LeftButton, Qt::NoModifier, from + QPoint(dx, 0));
  };
  drag(200);
  EXPECT_TRUE(QTest::qWaitFor([&] { return bed.picker->displayedMonth() == Jalali(1403, 8, 1); }, 3000));
  drag(30);
  // No change is expected, so there is nothing to poll for: the wait gives a wrong page turn the
  // time to show itself.
  QTest::qWait(400);
  EXPECT_EQ(bed.picker->displayedMonth(), Jalali(1403, 8, 1));
  drag(-200);
  EXPECT_TRUE(QTest::qWaitFor([&] { return bed.picker->displayedMonth() == Jalali(1403, 7, 1); }, 3000));
  // The arrow and the first drag each went one page on and the last drag one page back: 1 + 1 - 1.
  EXPECT_EQ(bed.picker->currentMonthPage(), start + 1);
  EXPECT_TRUE(bed.reported.empty()) << "a drag is no tap";
}

TEST_F(Calendar, TheYearGridCentresAFewYearsAndDisablesTheRest) {
  struct Case {
    Jalali first, last;
    int cells, firstIndex, disabled;
  };
  // The first range has 10 years in 18 cells: 8 are left over, 4 of them in front. The second has
  // 5 years: 13 are left over, and the odd one goes behind, so 6 stand in front. The third has 39
  // years, which fill their own 39 cells with none disabled.
  for (const Case& c : {Case{Jalali(1390, 1, 1), Jalali(1399, 12, 29), 18, 4, 8},
                        Case{Jalali(1400, 1, 1), Jalali(1404, 6, 1), 18, 6, 13},
                        Case{kFirst, kLast, 39, 0, 0}}) {
    Bed bed(c.first, c.first, c.last, PDatePickerMode::year);
    EXPECT_EQ(bed.picker->yearCellCount(), c.cells);
    EXPECT_EQ(bed.picker->yearOfCell(c.firstIndex), c.first.year());
    int disabled = 0;
    for (int i = 0; i < c.cells; ++i) disabled += bed.picker->yearCellEnabled(i) ? 0 : 1;
    EXPECT_EQ(disabled, c.disabled);
  }
}

TEST_F(Calendar, AYearOnlyPickerReportsTheLimitedMonthOfATappedYearAndNothingForItsOwnYear) {
  Bed bed(Jalali(1397, 1, 1), Jalali(1395, 6, 1), Jalali(1399, 12, 29), PDatePickerMode::year);
  // A picker opened in year mode has no way to the days, so the switch is missing altogether and
  // not just disabled.
  EXPECT_EQ(bed.picker->findChild<QWidget*>(QString::fromLatin1(PCalendarDatePicker::toggleName)), nullptr);
  // Five years over 18 cells: 1395 at index 6.
  ASSERT_EQ(bed.picker->yearOfCell(6), 1395);
  // The tap keeps the displayed month: 1397/01 would become 1395/01, which lies before the range
  // and is raised to 1395/06.
  bed.clickYearCell(6);
  ASSERT_EQ(bed.reported.size(), 1u);
  EXPECT_EQ(bed.reported.back(), Jalali(1395, 6, 1));
  EXPECT_EQ(bed.picker->mode(), PDatePickerMode::year);

  bed.clickYearCell(6);
  EXPECT_EQ(bed.reported.size(), 1u) << "the displayed year reports nothing";
  // The limit met before has moved the displayed month from Farvardin to Shahrivar, and the next
  // year keeps it: the result is 1397/06 and not 1397/01.
  bed.clickYearCell(8);  // 1397: Shahrivar of 1397
  ASSERT_EQ(bed.reported.size(), 2u);
  EXPECT_EQ(bed.reported.back(), Jalali(1397, 6, 1));
  // Index 6 is 1395, so index 2 stands for 1391, four years before it and outside the range.
  bed.clickYearCell(2);  // disabled
  EXPECT_EQ(bed.reported.size(), 2u);
}

TEST_F(Calendar, TheToggleSwitchesModesAndAYearTapReturnsToTheMonthInThatYear) {
  Bed bed(Jalali(1403, 6, 10), kFirst, kLast);
  bed.press(PCalendarDatePicker::toggleName);
  EXPECT_EQ(bed.picker->mode(), PDatePickerMode::year);
  // The days' widget is gone from the tree in year mode, so a pointer to it must not be kept
  // across a switch.
  EXPECT_EQ(bed.picker->findChild<QWidget*>(QString::fromLatin1(PCalendarDatePicker::daysName)), nullptr);
  // The selected year's row sits about two rows from the top: 1403 shows.
  int index = -1;
  // Searches the cell by its year, so the test does not depend on how many disabled cells stand in
  // front.
  for (int i = 0; i < bed.picker->yearCellCount(); ++i)
    if (bed.picker->yearOfCell(i) == 1400) index = i;
  ASSERT_GE(index, 0);
  bed.clickYearCell(index);
  EXPECT_EQ(bed.picker->mode(), PDatePickerMode::day);
  // The year changes and the month stays: 1403/06 becomes 1400/06. No day is chosen by this, which
  // is why nothing is reported.
  EXPECT_EQ(bed.picker->displayedMonth(), Jalali(1400, 6, 1));
  EXPECT_EQ(bed.picker->currentMonthPage(), bed.picker->monthPageOf(Jalali(1400, 6, 1)));
  EXPECT_TRUE(bed.reported.empty()) << "a day-mode picker reports only days";

  // Twice without a year tap in between: the second press alone leads back to the days.
  bed.press(PCalendarDatePicker::toggleName);
  bed.press(PCalendarDatePicker::toggleName);
  EXPECT_EQ(bed.picker->mode(), PDatePickerMode::day);
  EXPECT_EQ(app::toString(PDatePickerMode::year), QStringLiteral("PDatePickerMode.year"));
}

// ---- FDatePicker ----

namespace {

// Switches the process zone for one test and puts the old one back.
class Zone {
 public:
  explicit Zone(const char* zone) {
    // Copied at once, because the pointer from getenv may no longer hold after setenv. If the
    // variable was not set, `_saved` stays empty.
    if (const char* tz = std::getenv("TZ")) _saved = QByteArray(tz);
    setenv("TZ", zone, 1);
    // Makes the C library read the changed variable again.
    tzset();
  }
  // An unset variable is unset again instead of being left as an empty string, which is a
  // different state.
  ~Zone() {
    if (_saved) setenv("TZ", _saved->constData(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<QByteArray> _saved;
};

// Opens an FDatePicker over the bed's window and collects what it hands back. The route is held by
// a QPointer, which turns null once the route is deleted, so the tests read "the dialog is closed"
// from it.
struct DialogRun {
  std::vector<std::int64_t> results;
  std::unique_ptr<app::FDatePicker> dialog;
  QPointer<app::ModalRoute> route;

  DialogRun(frametest::FrameBed& bed, std::optional<std::int64_t> initial, PDatePickerMode mode = PDatePickerMode::day) {
    dialog = std::make_unique<app::FDatePicker>([this](std::int64_t value) { results.push_back(value); }, initial,
                                                mode);
    route = dialog->show(bed.window());
    frametest::settle();
  }
  // Gives null both for an unknown name and after the route has gone, so the caller has to check
  // the result.
  template <typename T = QWidget>
  T* named(const char* name) const {
    return route ? route->findChild<T*>(QString::fromLatin1(name)) : nullptr;
  }
  void press(const char* name) {
    QWidget* w = named(name);
    ASSERT_NE(w, nullptr) << name;
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
    frametest::settle();
  }
  void clickAt(PCalendarDatePicker* picker, const QRect& rect) {
    ASSERT_FALSE(rect.isEmpty());
    QWidget* target = picker->childAt(rect.center());
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(picker, rect.center()));
    frametest::settle();
  }
};

// The start of the day in the local zone as milliseconds since the epoch, so the number for the
// same day changes with the process zone.
std::int64_t midnight(const Jalali& day) { return day.toDateTime().toMSecsSinceEpoch(); }

// Takes over SetUp and TearDown from Calendar, so the calendar inside the dialog runs without
// animation too.
class DateDialog : public Calendar {};

}  // namespace

TEST_F(DateDialog, SubmittingAtOnceHandsBackTheInitialValueOrTheOpeningTime) {
  frametest::FrameBed bed;
  // Not a round value: were it cut to a day or a second on the way through the dialog, the
  // comparison below would fail.
  const std::int64_t initial = 1717230123456;  // a moment in the middle of a day
  DialogRun run(bed, initial);
  EXPECT_EQ(run.dialog->calendar()->selectedDate(), Jalali::fromDateTime(QDateTime::fromMSecsSinceEpoch(initial)));
  run.press(app::FDatePicker::submitName);
  EXPECT_FALSE(run.route);
  ASSERT_EQ(run.results.size(), 1u);
  EXPECT_EQ(run.results[0], initial);

  const std::int64_t before = QDateTime::currentMSecsSinceEpoch();
  DialogRun open(bed, std::nullopt);
  // Read before the button is pressed. The value must lie between the two readings, so it has to
  // be the time of opening, not the time of submitting.
  const std::int64_t after = QDateTime::currentMSecsSinceEpoch();
  EXPECT_EQ(open.dialog->calendar()->selectedDate(), Jalali::now());
  open.press(app::FDatePicker::submitName);
  ASSERT_EQ(open.results.size(), 1u);
  EXPECT_GE(open.results[0], before);
  EXPECT_LE(open.results[0], after);
}

TEST_F(DateDialog, APickedDayIsLocalMidnightInEachZone) {
  for (const char* zone : {"Asia/Tehran", "UTC"}) {
    SCOPED_TRACE(zone);
    // Declared before the bed and the dialog, so the zone is in force while they work and is put
    // back after they are destroyed.
    Zone switched(zone);
    frametest::FrameBed bed;
    const Jalali shown(1403, 6, 10);
    // Opened at 15:00, so that a time of day carried over to the picked day would show up against
    // midnight.
    DialogRun run(bed, midnight(shown) + 15 * 3600 * 1000);
    PCalendarDatePicker* picker = run.dialog->calendar();
    ASSERT_NE(picker, nullptr);
    run.clickAt(picker, picker->dayCellRect(Jalali(1403, 6, 25)));
    run.press(app::FDatePicker::submitName);
    ASSERT_EQ(run.results.size(), 1u);
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(run.results[0]);
    EXPECT_EQ(local.time(), QTime(0, 0));
    EXPECT_EQ(Jalali::fromDateTime(local), Jalali(1403, 6, 25));
    EXPECT_EQ(run.results[0], midnight(Jalali(1403, 6, 25)));
  }
}

// A day picked by the keyboard alone: the calendar has the focus as the dialog opens; days run
// right to left, so the left arrow goes on a day and the right one back; up and down move a week
// (across a month's end too) and Enter hands the day back.
TEST_F(DateDialog, TheArrowsMoveTheDayRightToLeftAndEnterPicksIt) {
  struct Case {
    Jalali opened;
    std::vector<Qt::Key> keys;
    Jalali picked;
  };
  // First case: 10, left to 11 and 12, down to 19, right to 18. Second: a week before 6/3 is 5/27,
  // as Mordad has 31 days, and one day back is the 26th. Third: the day after 6/31 is 7/1.
  const std::vector<Case> cases = {
      {Jalali(1403, 6, 10), {Qt::Key_Left, Qt::Key_Left, Qt::Key_Down, Qt::Key_Right}, Jalali(1403, 6, 18)},
      {Jalali(1403, 6, 3), {Qt::Key_Up, Qt::Key_Right}, Jalali(1403, 5, 26)},
      {Jalali(1403, 6, 31), {Qt::Key_Left, Qt::Key_Enter}, Jalali(1403, 7, 1)},
  };
  frametest::FrameBed bed;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opened.formatFullDate().toStdString());
    DialogRun run(bed, midnight(c.opened) + 9 * 3600 * 1000);
    PCalendarDatePicker* picker = run.dialog->calendar();
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(QApplication::focusWidget(), picker) << "the arrows need a click on the calendar first";
    std::vector<Qt::Key> keys = c.keys;
    // Cases without their own Enter are closed by Return, so the main key and the one on the
    // number pad are both covered.
    if (keys.back() != Qt::Key_Enter) keys.push_back(Qt::Key_Return);
    for (const Qt::Key key : keys) {
      // Once the dialog has closed the focus may be elsewhere or nowhere, so each key is sent only
      // while the route lives.
      ASSERT_TRUE(run.route);
      QTest::keyClick(QApplication::focusWidget(), key);
      frametest::settle();
    }
    ASSERT_EQ(run.results.size(), 1u) << "Enter did not pick the day";
    EXPECT_EQ(run.results[0], midnight(c.picked));
    EXPECT_FALSE(run.route);
  }
}

TEST_F(DateDialog, TodayThenSubmitHandsBackTodaysMidnight) {
  frametest::FrameBed bed;
  DialogRun run(bed, midnight(Jalali(1395, 2, 3)));
  run.press(app::FDatePicker::todayName);
  // The button turns the page from 1395 to the current month without closing the dialog.
  // displayedMonth() gives the first day of a month, hence the 1.
  EXPECT_EQ(run.dialog->calendar()->displayedMonth(), Jalali(Jalali::now().year(), Jalali::now().month(), 1));
  run.press(app::FDatePicker::submitName);
  ASSERT_EQ(run.results.size(), 1u);
  EXPECT_EQ(run.results[0], midnight(Jalali::now()));
}

TEST_F(DateDialog, YearModeHasNoTodayAndALimitedYearTapHandsBackTheFirstDay) {
  frametest::FrameBed bed;
  DialogRun run(bed, midnight(Jalali(1380, 3, 12)), PDatePickerMode::year);
  EXPECT_EQ(run.named(app::FDatePicker::todayName), nullptr);
  PCalendarDatePicker* picker = run.dialog->calendar();
  ASSERT_EQ(picker->yearOfCell(0), 1370);
  // The grid opens scrolled to 1380; 1370 is scrolled into view first.
  auto* area = picker->findChild<QWidget*>(QString::fromLatin1(PCalendarDatePicker::yearsName));
  ASSERT_NE(area, nullptr);
  // An empty rectangle means the cell is scrolled out of view. A scroll area's content is a child
  // of its viewport, so the scroll area is two parents up.
  if (picker->yearCellRect(0).isEmpty()) {
    auto* scroll = qobject_cast<QAbstractScrollArea*>(area->parentWidget()->parentWidget());
    ASSERT_NE(scroll, nullptr);
    scroll->verticalScrollBar()->setValue(0);
    frametest::settle();
  }
  run.clickAt(picker, picker->yearCellRect(0));
  run.press(app::FDatePicker::submitName);
  ASSERT_EQ(run.results.size(), 1u);
  // The month is kept here too: 1370/03 lies before the range, so its first day, 1370/08/01, comes
  // back.
  EXPECT_EQ(run.results[0], midnight(Jalali(1370, 8, 1)));
}

// A year tapped in the day picker shows that year's month without a chosen day: "انتخاب" then
// asks for a day over the open dialog, handing back nothing (not the old date the user no longer
// sees); the day tapped next is what comes back.
TEST_F(DateDialog, AYearTappedWithoutADayAsksForADay) {
  frametest::FrameBed bed;
  DialogRun run(bed, midnight(Jalali(1403, 6, 10)));
  PCalendarDatePicker* picker = run.dialog->calendar();
  ASSERT_NE(picker, nullptr);
  run.press(PCalendarDatePicker::toggleName);
  int index = -1;
  for (int i = 0; i < picker->yearCellCount(); ++i)
    if (picker->yearOfCell(i) == 1400) index = i;
  ASSERT_GE(index, 0);
  run.clickAt(picker, picker->yearCellRect(index));
  ASSERT_EQ(picker->displayedMonth(), Jalali(1400, 6, 1));
  // The label exists, hidden, from the opening on, so one pointer serves the checks before the
  // refusal, after it and after a day is picked.
  auto* asked = run.named<QLabel>(app::FDatePicker::refusalName);
  ASSERT_NE(asked, nullptr);
  EXPECT_FALSE(asked->isVisible());
  run.press(app::FDatePicker::submitName);
  EXPECT_TRUE(run.route) << "the dialog stays open";
  EXPECT_TRUE(run.results.empty());
  EXPECT_TRUE(asked->isVisible()) << "the dialog itself asks for a day";
  EXPECT_EQ(asked->text(), app::FDatePicker::dayRequiredMessage());

  // Picking a day takes the request away and gives the dialog a value, so the same button now
  // closes it.
  run.clickAt(picker, picker->dayCellRect(Jalali(1400, 6, 15)));
  EXPECT_FALSE(asked->isVisible());
  run.press(app::FDatePicker::submitName);
  EXPECT_FALSE(run.route);
  ASSERT_EQ(run.results.size(), 1u);
  EXPECT_EQ(run.results[0], midnight(Jalali(1400, 6, 15)));
}

TEST_F(DateDialog, ClosingOrAClickOutsideHandsBackNothing) {
  frametest::FrameBed bed;
  DialogRun closed(bed, midnight(Jalali(1400, 1, 1)));
  closed.press(app::BaseDialog::closeName);
  EXPECT_FALSE(closed.route);
  DialogRun outside(bed, midnight(Jalali(1400, 1, 1)));
  // The route receives clicks beside the dialog as well; this point in its corner lies away from
  // the centred content.
  QTest::mouseClick(outside.route, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  frametest::settle();
  EXPECT_FALSE(outside.route);
  EXPECT_TRUE(closed.results.empty());
  EXPECT_TRUE(outside.results.empty());
}

TEST_F(DateDialog, TheRangeRunsFromAban1370ToAtLeastFourYearsAhead) {
  EXPECT_EQ(app::FDatePicker::firstDate(), Jalali(1370, 8, 1));
  const Jalali last = app::FDatePicker::lastDate();
  // isBefore is strict, so an end exactly on either of these dates passes too.
  EXPECT_FALSE(last.isBefore(Jalali(1408, 12, 1)));
  EXPECT_FALSE(last.isBefore(Jalali(Jalali::now().year() + 4, 12, 1)));
  EXPECT_TRUE(Jalali::now().isBefore(last));
}

// The archive step says what its date is for, in both directions; "انتخاب" with the months turned
// away from the chosen day asks for a day in the dialog and sends nothing. By day and by night.
TEST_F(DateDialog, TheArchiveDateSaysWhatItIsForAndAsksForADay) {
  // QImage and QPixmap do not create folders when saving, so the folder has to be there first.
  ASSERT_TRUE(QDir().mkpath(testshots::shotsDir()));
  for (const bool night : {false, true}) {
    for (const bool into : {true, false}) {
      SCOPED_TRACE(std::string(night ? "night " : "day ") + (into ? "into the archive" : "back"));
      frametest::FrameBed bed({}, {1000, 760}, night);
      std::vector<std::int64_t> results;
      // The callback writes to `results` by reference; the vector is declared first and stays
      // alive until the route is popped at the end of the round.
      QPointer<app::ModalRoute> route =
          app::ArchiveDateDialog::show(bed.window(), into, [&](std::int64_t date) { results.push_back(date); });
      frametest::settle();
      ASSERT_TRUE(route);
      auto* title = route->findChild<QWidget*>(QString::fromLatin1(app::BaseDialog::titleName));
      ASSERT_NE(title, nullptr);
      EXPECT_EQ(title->accessibleName(), app::ArchiveDateDialog::title(into));
      auto* description = route->findChild<QLabel*>(QString::fromLatin1(app::FDatePicker::descriptionName));
      ASSERT_NE(description, nullptr);
      EXPECT_TRUE(description->isVisible());
      EXPECT_EQ(description->text(), app::ArchiveDateDialog::description(into));

      // One page back is enough: the chosen day is no longer on show, so submitting must not send
      // it.
      auto* previous = route->findChild<QWidget*>(QString::fromLatin1(PCalendarDatePicker::previousName));
      ASSERT_NE(previous, nullptr);
      QTest::mouseClick(previous, Qt::LeftButton, Qt::NoModifier, previous->rect().center());
      frametest::settle();
      auto* submit = route->findChild<QWidget*>(QString::fromLatin1(app::FDatePicker::submitName));
      QTest::mouseClick(submit, Qt::LeftButton, Qt::NoModifier, submit->rect().center());
      frametest::settle();
      ASSERT_TRUE(route) << "the dialog stays";
      EXPECT_TRUE(results.empty());
      auto* asked = route->findChild<QLabel*>(QString::fromLatin1(app::FDatePicker::refusalName));
      ASSERT_NE(asked, nullptr);
      EXPECT_TRUE(asked->isVisible());
      // One direction is enough for the picture, which makes one file by day and one by night.
      if (into) {
        EXPECT_TRUE(bed.window()->grab().save(testshots::shotsDir() + QStringLiteral("/archive_date_asks_%1.png")
                                                                       .arg(night ? QStringLiteral("night")
                                                                                  : QStringLiteral("day"))));
      }
      // The refused submit has left the dialog open, so it is closed here before its window goes
      // away with the bed.
      route->pop();
      frametest::settle();
    }
  }
}
