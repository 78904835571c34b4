#pragma once

#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/common/common_export.h"
#include "app/common/widget/p_calendar_date_picker.h"

class QWidget;

namespace app {

class ModalRoute;

// The date dialog: the Jalali calendar between 1370/8/1 and a last date at least four years
// ahead, "امروز" in day mode, and "انتخاب", which closes it and hands back the picked day as
// local midnight in epoch milliseconds (the initial value untouched when nothing was
// picked). Closing it otherwise hands back nothing.
class FOLVAN_APP_EXPORT FDatePicker {
 public:
  explicit FDatePicker(std::function<void(std::int64_t)> onSelected,
                       std::optional<std::int64_t> initialDate = std::nullopt,
                       PDatePickerMode mode = PDatePickerMode::day,
                       QString title = QStringLiteral("انتخاب تاریخ"));

  // A line above the calendar saying what the date is for.
  void setDescription(QString description) { _state->description = std::move(description); }

  // Opens the dialog and returns at once.
  QPointer<ModalRoute> show(QWidget* context);

  // The value "انتخاب" hands back, set when the dialog opens.
  std::int64_t selectedDate() const { return _state->selectedDate; }
  // The calendar of the open dialog.
  PCalendarDatePicker* calendar() const { return _state->calendar; }

  // "انتخاب" while the calendar shows a month without the chosen day (a year was tapped, or the
  // months turned): the dialog stays open and asks for a day, under the calendar.
  static const QString& dayRequiredMessage();
  static calendar::Jalali firstDate();
  // The later of 1408/12/1 and 1 Esfand four years after today's year.
  static calendar::Jalali lastDate();

  static constexpr const char* todayName = "datePickerToday";
  static constexpr const char* submitName = "datePickerSubmit";
  static constexpr const char* calendarName = "datePickerCalendar";
  static constexpr const char* descriptionName = "datePickerDescription";
  static constexpr const char* refusalName = "datePickerRefusal";

 private:
  struct State {
    std::function<void(std::int64_t)> onSelected;
    std::optional<std::int64_t> initialDate;
    PDatePickerMode mode;
    QString title;
    QString description;
    std::int64_t selectedDate = 0;
    QPointer<PCalendarDatePicker> calendar;
  };
  std::shared_ptr<State> _state;
};

}  // namespace app
