#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>

#include "app/common/common_export.h"
#include "calendar/date.h"

class QAbstractButton;
class QScrollArea;

namespace app {

// Month view with a page per month, or the year grid.
enum class PDatePickerMode { day, year };

// "PDatePickerMode.day" or "PDatePickerMode.year".
FOLVAN_APP_EXPORT QString toString(PDatePickerMode mode);

namespace calendar_picker {
class MonthPicker;
class MonthPager;
class YearPicker;
class YearGrid;
}  // namespace calendar_picker

// The Jalali calendar: a month view (weeks from Saturday, Fridays red) that pages month by
// month between the first and the last date, and a year grid. In a picker opened in year
// mode only the year grid shows, and each year tap that moves the displayed month reports
// day 1 of the new displayed month.
class FOLVAN_APP_EXPORT PCalendarDatePicker : public QWidget {
  Q_OBJECT

 public:
  using DateChanged = std::function<void(const calendar::Jalali&)>;

  // The three dates are reduced to their day.
  PCalendarDatePicker(const calendar::Jalali& initialDate, const calendar::Jalali& firstDate,
                      const calendar::Jalali& lastDate, DateChanged onDateChanged,
                      PDatePickerMode initialCalendarMode = PDatePickerMode::day, QWidget* parent = nullptr);
  ~PCalendarDatePicker() override;

  // Selects the date, limited to the range, shows its month and reports it.
  void setSelectedDate(const calendar::Jalali& date);

  PDatePickerMode mode() const { return _mode; }
  PDatePickerMode initialCalendarMode() const { return _initialMode; }
  const calendar::Jalali& displayedMonth() const { return _displayedMonth; }
  const calendar::Jalali& selectedDate() const { return _selectedDate; }
  const calendar::Jalali& firstDate() const { return _firstDate; }
  const calendar::Jalali& lastDate() const { return _lastDate; }
  // Today as the open view took it.
  const calendar::Jalali& currentDate() const { return _currentDate; }

  // Month pages from the first date's month to the last date's month.
  int monthPageCount() const;
  int monthPageOf(const calendar::Jalali& date) const;
  // The page the month view shows (or slides to); -1 in year mode.
  int currentMonthPage() const;

  // How a day cell looks, first match wins.
  enum class DayLook { selected, disabled, today, friday, plain };
  DayLook dayLook(const calendar::Jalali& day) const;
  // Where a day of the shown month page sits, in the picker's coordinates; empty when that
  // month is not on screen.
  QRect dayCellRect(const calendar::Jalali& day) const;

  // The year grid: its cells, the year a cell shows, whether it can be tapped, and where it
  // sits in the picker's coordinates (empty in day mode or when scrolled away).
  int yearCellCount() const;
  std::int64_t yearOfCell(int index) const;
  bool yearCellEnabled(int index) const;
  QRect yearCellRect(int index) const;

  // Slides and pops; off for tests that want the end state at once.
  static bool animate;

  static constexpr const char* toggleName = "calendarModeToggle";
  static constexpr const char* previousName = "calendarPreviousMonth";
  static constexpr const char* nextName = "calendarNextMonth";
  static constexpr const char* daysName = "calendarDays";
  static constexpr const char* yearsName = "calendarYears";

 signals:
  void modeChanged();
  // Enter or Return on the month view: the selected day is the one wanted.
  void dayActivated();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // In the month view the arrows move the selected day (a week up or down; left and right by
  // the layout's reading order) and Page Up / Page Down a month.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  friend class calendar_picker::MonthPicker;
  friend class calendar_picker::YearPicker;
  friend class calendar_picker::MonthPager;
  friend class calendar_picker::YearGrid;

  void toggleMode();
  void setMode(PDatePickerMode mode);
  void handleDisplayedMonthChanged(const calendar::Jalali& date);
  void handleDayChanged(const calendar::Jalali& day);
  void handleYearChanged(const calendar::Jalali& date);
  calendar::Jalali clamp(const calendar::Jalali& date) const;
  void rebuild();
  void updateToggle();

  calendar::Jalali _firstDate;
  calendar::Jalali _lastDate;
  calendar::Jalali _displayedMonth;
  calendar::Jalali _selectedDate;
  calendar::Jalali _currentDate;
  DateChanged _onDateChanged;
  PDatePickerMode _initialMode;
  PDatePickerMode _mode;

  QWidget* _box = nullptr;
  QAbstractButton* _toggle = nullptr;
  QPointer<calendar_picker::MonthPicker> _monthPicker;
  QPointer<calendar_picker::YearPicker> _yearPicker;
};

}  // namespace app
