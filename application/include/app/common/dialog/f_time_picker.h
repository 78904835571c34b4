#pragma once

#include <QPointer>

#include <functional>
#include <memory>

#include "app/common/common_export.h"

class QWidget;

namespace app {

class ModalRoute;
class PTimePickerDialog;

// The time dialog: the clock picker and "انتخاب زمان", which closes it and hands back the
// hour and minute picked last. Closing it otherwise hands back nothing.
class FOLVAN_APP_EXPORT FTimePicker {
 public:
  FTimePicker(int hour, int minute, std::function<void(int hour, int minute)> onSelected);

  // Opens the dialog and returns at once.
  QPointer<ModalRoute> show(QWidget* context);

  // The time as the open dialog last reported it.
  int hour() const { return _state->hour; }
  int minute() const { return _state->minute; }
  PTimePickerDialog* picker() const { return _state->picker; }

  static constexpr const char* submitName = "timePickerSubmit";

 private:
  struct State {
    int hour = 0;
    int minute = 0;
    std::function<void(int, int)> onSelected;
    QPointer<PTimePickerDialog> picker;
  };
  std::shared_ptr<State> _state;
};

}  // namespace app
