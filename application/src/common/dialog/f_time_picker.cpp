/*
 * Lets the user pick an hour and a minute in a modal dialog and hands them to a callback. Both
 * numbers and the callback sit in one shared State: the picker's callback writes a new time into
 * it, and the submit button closes the dialog, then reports what State holds. A dialog dismissed
 * another way reports nothing.
 */
#include "app/common/dialog/f_time_picker.h"

#include <QTime>
#include <QVBoxLayout>

#include "app/common/dialog/base_dialog.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/p_time_picker.h"

namespace app {

FTimePicker::FTimePicker(int hour, int minute, std::function<void(int, int)> onSelected)
    : _state(std::make_shared<State>()) {
  _state->hour = hour;
  _state->minute = minute;
  _state->onSelected = std::move(onSelected);
}

QPointer<ModalRoute> FTimePicker::show(QWidget* context) {
  // The lambdas below hold State itself, not this object, so they stay valid if the FTimePicker is
  // destroyed while its dialog is open.
  const std::shared_ptr<State> state = _state;
  DialogInfo info;
  info.width = 550;
  info.title = QStringLiteral("انتخاب زمان");
  info.icon = QStringLiteral("timer-sand");
  info.hasDivider = true;
  info.hasSearch = false;
  info.barrierDismissible = true;
  info.builder = [state](QWidget* parent, const std::function<void()>&) -> QWidget* {
    auto* body = new QWidget(parent);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The picker takes the window's orientation when it is shown.
    auto* picker = new PTimePickerDialog(
        QTime(state->hour, state->minute),
        [state](QTime time) {
          // Written before submit, so a later show() starts here: 8:30 turned to 9:15 and
          // dismissed opens again at 9:15.
          state->hour = time.hour();
          state->minute = time.minute();
        },
        true, body);
    state->picker = picker;
    column->addWidget(picker, 0, Qt::AlignHCenter);
    column->addSpacing(20 + 10);
    auto* submit = new FButton(QStringLiteral("انتخاب زمان"), body);
    submit->setObjectName(QString::fromLatin1(submitName));
    submit->setBoxSize(0, 55);
    submit->setCornerRadius(25);
    submit->setTapAction([submit, state] {
      BaseDialog::close(submit);
      if (state->onSelected) state->onSelected(state->hour, state->minute);
    });
    column->addWidget(submit);
    return body;
  };
  return BaseDialog(std::move(info)).show(context);
}

}  // namespace app
