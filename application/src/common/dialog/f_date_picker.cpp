#include "app/common/dialog/f_date_picker.h"

#include <QDateTime>
#include <QLabel>
#include <QVBoxLayout>

#include "app/common/dialog/base_dialog.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/font_size.h"
#include "app/common/values/material_colors.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/text_label.h"
#include "calendar/date_formatter.h"

namespace app {

using calendar::Jalali;

FDatePicker::FDatePicker(std::function<void(std::int64_t)> onSelected, std::optional<std::int64_t> initialDate,
                         PDatePickerMode mode, QString title)
    : _state(std::make_shared<State>()) {
  _state->onSelected = std::move(onSelected);
  _state->initialDate = initialDate;
  _state->mode = mode;
  _state->title = std::move(title);
}

const QString& FDatePicker::dayRequiredMessage() {
  static const QString text = QStringLiteral("لطفا روز مورد نظر را انتخاب کنید");
  return text;
}

Jalali FDatePicker::firstDate() { return Jalali(1370, 8, 1); }

Jalali FDatePicker::lastDate() {
  // A fixed last date would stop today being pickable within a few years.
  const Jalali fixed(1408, 12, 1);
  const Jalali ahead(Jalali::now().year() + 4, 12, 1);
  return ahead.isAfter(fixed) ? ahead : fixed;
}

QPointer<ModalRoute> FDatePicker::show(QWidget* context) {
  const std::shared_ptr<State> state = _state;
  state->selectedDate = state->initialDate.value_or(QDateTime::currentMSecsSinceEpoch());
  const Jalali initial =
      state->initialDate ? Jalali::fromDateTime(QDateTime::fromMSecsSinceEpoch(*state->initialDate)) : Jalali::now();

  DialogInfo info;
  info.width = 550;
  info.title = state->title;
  info.icon = QStringLiteral("calendar-month");
  info.hasDivider = true;
  info.hasSearch = false;
  info.barrierDismissible = true;
  info.builder = [state, initial](QWidget* parent, const std::function<void()>&) -> QWidget* {
    auto* body = new QWidget(parent);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!state->description.isEmpty()) {
      QLabel* description = textLabel(state->description, FontSize::medium, FColors::secondaryTextColor, body);
      description->setObjectName(QString::fromLatin1(descriptionName));
      description->setWordWrap(true);
      description->setAlignment(Qt::AlignCenter);
      column->addWidget(description);
      column->addSpacing(10);
    }
    FButton* today = nullptr;
    if (state->mode == PDatePickerMode::day) {
      today = new FButton(QStringLiteral("امروز"), body);
      today->setObjectName(QString::fromLatin1(todayName));
      today->setBoxSize(200, 50);
      today->setCornerRadius(25);
      column->addWidget(today, 0, Qt::AlignHCenter);
      column->addSpacing(5);
    }
    // Asks for a day when "انتخاب" finds none in view; a day picked takes it away.
    QLabel* refusal = refusalLabel(dayRequiredMessage(), body);
    refusal->setObjectName(QString::fromLatin1(refusalName));
    // The picked day goes back as the first moment of that local day.
    const QPointer<QLabel> asked = refusal;
    auto* calendar = new PCalendarDatePicker(
        initial, firstDate(), lastDate(),
        [state, asked](const Jalali& date) {
          state->selectedDate = date.toDateTime().toMSecsSinceEpoch();
          if (asked) asked->hide();
        },
        state->mode, body);
    calendar->setObjectName(QString::fromLatin1(calendarName));
    calendar->setFixedHeight(370);
    state->calendar = calendar;
    column->addWidget(calendar);
    if (today) {
      const QPointer<PCalendarDatePicker> target = calendar;
      today->setTapAction([target] {
        if (target) target->setSelectedDate(Jalali::now());
      });
    }
    column->addSpacing(5);
    column->addWidget(refusal);
    column->addSpacing(5);
    auto* submit = new FButton(QStringLiteral("انتخاب"), body);
    submit->setObjectName(QString::fromLatin1(submitName));
    submit->setBoxSize(0, 55);
    submit->setCornerRadius(25);
    submit->setTapAction([submit, state, refusal] {
      // A year or a month turned to shows no chosen day: the date kept would be one the user no
      // longer sees. A day of the shown month is asked for, over the open dialog.
      if (const PCalendarDatePicker* shown = state->calendar;
          shown && state->mode == PDatePickerMode::day &&
          (shown->displayedMonth().year() != shown->selectedDate().year() ||
           shown->displayedMonth().month() != shown->selectedDate().month())) {
        refusal->show();
        return;
      }
      BaseDialog::close(submit);
      if (state->onSelected) state->onSelected(state->selectedDate);
    });
    column->addWidget(submit);
    // Enter on the calendar picks its day as "انتخاب" does.
    QObject::connect(calendar, &PCalendarDatePicker::dayActivated, submit, &QAbstractButton::click);
    return body;
  };
  QPointer<ModalRoute> route = BaseDialog(std::move(info)).show(context);
  // The arrows move the day at once, without a Tab to the calendar first.
  if (route && state->calendar && state->mode == PDatePickerMode::day) state->calendar->setFocus(Qt::OtherFocusReason);
  return route;
}

}  // namespace app
