/*
 * Lets the user edit the visiting hours and days of a Visit, with a second dialog for picking a
 * start and an end time. The edited values live in a shared VisitInfo: handlers write to it and
 * call the rebuild function given to the builder, so the cards are made anew from the changed
 * values. A range card opens TimePeriodDialog, which hands back two "HH:MM" texts that are stored
 * in the VisitInfo. Submitting turns it into a Visit, pops the route and passes the Visit to the
 * caller.
 */
#include "app/common/dialog/visit_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <array>

#include "app/common/dialog/base_dialog.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/font_size.h"
#include "app/common/values/material_colors.h"
#include "app/common/widget/f_button.h"
#include "app/common/values/f_icons.h"
#include "app/common/widget/f_switch.h"
#include "app/common/widget/wheel_picker.h"
#include "app/common/widget/text_label.h"
#include "common/dialog/frame_parts.h"

namespace app {

// ---- VisitInfo ----

namespace {
// A missing text stays missing and does not become an empty string; rangeText and the default
// times depend on that difference.
std::optional<QString> fromStd(const std::optional<std::string>& text) {
  return text ? std::optional<QString>(QString::fromStdString(*text)) : std::nullopt;
}
std::optional<std::string> toStd(const std::optional<QString>& text) {
  return text ? std::optional<std::string>(text->toStdString()) : std::nullopt;
}
}  // namespace

VisitInfo VisitInfo::fromVisit(const std::optional<localdb::Visit>& visit) {
  VisitInfo info;
  // With no visit the defaults of VisitInfo stand.
  if (!visit) return info;
  info.id = visit->id;
  info.free = visit->free.value_or(false);
  info.morningFrom = fromStd(visit->morningFrom);
  info.morningTo = fromStd(visit->morningTo);
  info.eveningFrom = fromStd(visit->eveningFrom);
  info.eveningTo = fromStd(visit->eveningTo);
  // A visit without stored days counts as open on all days, not on none.
  info.days = static_cast<int>(visit->days.value_or(kAllDays));
  return info;
}

// The times are written even when free is set, so marking a visit as free does not lose the hours
// entered before.
localdb::Visit VisitInfo::toVisit() const {
  localdb::Visit visit;
  visit.id = id;
  visit.free = free;
  visit.morningFrom = toStd(morningFrom);
  visit.morningTo = toStd(morningTo);
  visit.eveningFrom = toStd(eveningFrom);
  visit.eveningTo = toStd(eveningTo);
  visit.days = days;
  return visit;
}

// Subtracts a bit that is set and adds one that is not, so no carry reaches another day. With days
// 5, toggling bit 4 gives 1, and toggling it again gives 5.
void VisitInfo::toggleDay(Day day) {
  const int bit = dayBit(day);
  // A day without a bit has nothing to toggle.
  if (bit == 0) return;
  days = hasDay(day) ? days - bit : days + bit;
}

// ---- shared pieces ----

namespace {

QColor blue900() { return materialColor(MaterialSwatch::blue, 900); }
QColor red900() { return materialColor(MaterialSwatch::red, 900); }

// A rounded card on the palette's cardBg.
frame::Card* card(QWidget* parent, qreal radius = 10) {
  // The colour is passed as a function, so the card can ask for the palette's present value
  // instead of keeping the one from its creation.
  return new frame::Card([] { return FColors::cardBg; }, radius, false, parent);
}

// A box that runs an action when clicked, drawn by its owner's colours.
class TapBox : public QWidget {
 public:
  // An empty onTap makes a box for display: it keeps the normal cursor and ignores clicks. The
  // cards below use this for read-only content.
  TapBox(QColor fill, qreal radius, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), fill_(std::move(fill)), radius_(radius), onTap_(std::move(onTap)) {
    if (onTap_) setCursor(Qt::PointingHandCursor);
  }
  bool tappable() const { return static_cast<bool>(onTap_); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill_);
    painter.drawRoundedRect(QRectF(rect()), radius_, radius_);
  }
  // Without accepting the press, it would go on to the parent and the release would not arrive
  // here.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (onTap_ && rect().contains(event->position().toPoint())) onTap_();
  }

 private:
  QColor fill_;
  qreal radius_;
  std::function<void()> onTap_;
};

// A small filled circle with a white icon.
class BadgeIcon : public QWidget {
 public:
  BadgeIcon(QColor color, QString icon, QWidget* parent) : QWidget(parent), color_(std::move(color)), icon_(std::move(icon)) {
    setFixedSize(22, 22);
    // Lets clicks pass through to the TapBox beneath, so the icon is no dead spot in a day cell.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    painter.drawEllipse(QRectF(rect()));
    // The inset of 4 on each side leaves 14 by 14 pixels for the icon in the circle of 22.
    FIcons::paint(painter, QRectF(rect()).adjusted(4, 4, -4, -4), icon_, Qt::white);
  }

 private:
  QColor color_;
  QString icon_;
};

}  // namespace

// ---- VisitDialog ----

QString VisitDialog::rangeText(bool free, const std::optional<QString>& from, const std::optional<QString>& to) {
  // The start alone decides whether a range counts as chosen. For a free visit the prompt is shown
  // even if hours are stored.
  if (free || !from) return QStringLiteral("انتخاب کنید");
  return QStringLiteral("از ") + *from + QStringLiteral(" تا ") + to.value_or(QString());
}

QString VisitDialog::dayName(Day day) { return QStringLiteral("visitDay%1").arg(static_cast<int>(day) + 1); }

namespace {

// Describes one time range of the visit. The member pointers name the fields to read and write, so
// rangeCard serves morning and evening with the same code.
struct RangeRow {
  const char* name;
  QString title;
  std::optional<QString> VisitInfo::*from;
  std::optional<QString> VisitInfo::*to;
  // First and last hour offered by the picker, both included.
  int minHour;
  int maxHour;
  QString defaultFrom;
  QString defaultTo;
};

// Shows a range and, unless the visit is free or read-only, opens the time picker on a tap. The
// result goes straight into the shared VisitInfo.
QWidget* rangeCard(const RangeRow& range, const std::shared_ptr<VisitInfo>& info, bool readOnly,
                   const std::function<void()>& rebuild, QWidget* parent) {
  auto* frame = card(parent);
  auto* row = new QHBoxLayout(frame);
  row->setContentsMargins(10, 10, 10, 10);
  row->setSpacing(10);
  row->addWidget(textLabel(range.title, FontSize::large, FColors::cardTitle, frame), 1);
  const bool free = info->free;
  const bool tappable = !free && !readOnly;
  std::function<void()> onTap;
  if (tappable) {
    // Captures copies: the range is a temporary of the caller and rebuild a reference, and both
    // may be gone when the tap comes.
    onTap = [frame, info, range, rebuild] {
      TimePeriodDialog dialog;
      // The defaults just set the wheels for a range that is still unset; nothing is stored until
      // the picker is submitted.
      dialog.from = ((*info).*range.from).value_or(range.defaultFrom);
      dialog.to = ((*info).*range.to).value_or(range.defaultTo);
      dialog.minHour = range.minHour;
      dialog.maxHour = range.maxHour;
      // Start and end are written together before the rebuild, so the new card does not show half
      // a range.
      dialog.onSelected = [info, range, rebuild](const QString& from, const QString& to) {
        (*info).*range.from = from;
        (*info).*range.to = to;
        rebuild();
      };
      // The local dialog may go out of scope after this, because show works on a copy of it.
      dialog.show(frame);
    };
  }
  auto* box = new TapBox(free ? FColors::secondaryBackground : blue900(), 10, onTap, frame);
  box->setObjectName(QString::fromLatin1(range.name));
  box->setFixedHeight(55);
  auto* inside = new QHBoxLayout(box);
  inside->setContentsMargins(10, 0, 10, 0);
  auto* text = textLabel(VisitDialog::rangeText(free, (*info).*range.from, (*info).*range.to), FontSize::big,
                     free ? FColors::secondaryTextColor : QColor(Qt::white), box);
  text->setAlignment(Qt::AlignCenter);
  // The label covers the box and would otherwise be the widget under the mouse.
  text->setAttribute(Qt::WA_TransparentForMouseEvents);
  inside->addWidget(text);
  row->addWidget(box, 1);
  return frame;
}

QWidget* daysCard(const std::shared_ptr<VisitInfo>& info, bool readOnly, const std::function<void()>& rebuild,
                  QWidget* parent) {
  auto* frame = card(parent);
  // The rows take 4 × 50 plus 3 × 8, which is 224. Margins of 20 and the spacing of 10 bring it to
  // 254 and leave 31 for the title.
  frame->setFixedHeight(285);
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(10, 10, 10, 10);
  column->setSpacing(0);
  column->addWidget(textLabel(QStringLiteral("روزهای حضور"), FontSize::big, FColors::cardTitle, frame));
  column->addSpacing(10);
  auto* grid = new QGridLayout;
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(8);
  for (int position = 1; position <= 7; ++position) {
    const Day day = dayFromPosition(position);
    const bool ticked = info->hasDay(day);
    std::function<void()> onTap;
    // When read-only, onTap stays empty: the cells look the same but do not react.
    if (!readOnly) onTap = [info, day, rebuild] {
      info->toggleDay(day);
      rebuild();
    };
    auto* cell = new TapBox(ticked ? FColors::secondaryInputBg : FColors::toggleSettingButtonRemove, 10, onTap, frame);
    cell->setObjectName(VisitDialog::dayName(day));
    cell->setFixedHeight(50);
    auto* row = new QHBoxLayout(cell);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(10);
    row->addWidget(new BadgeIcon(ticked ? blue900() : red900(), ticked ? QStringLiteral("check") : QStringLiteral("close"), cell));
    auto* name = textLabel(dayText(day), FontSize::medium, ticked ? FColors::secondaryTextColor : QColor(Qt::black), cell);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(name, 1);
    // Positions count from 1 and fill two columns: position 4 lands in row 1, column 1, and
    // position 7 stands alone in row 3, column 0.
    grid->addWidget(cell, (position - 1) / 2, (position - 1) % 2);
  }
  column->addLayout(grid);
  column->addStretch(1);
  return frame;
}

}  // namespace

QPointer<ModalRoute> VisitDialog::show(QWidget* context) const {
  // If the caller supplies a VisitInfo, it is edited in place, so changes show there before, and
  // even without, a submit. Otherwise a fresh one serves this dialog alone.
  const std::shared_ptr<VisitInfo> info = visitInfo ? visitInfo : std::make_shared<VisitInfo>();
  const bool locked = readOnly;
  const auto submitted = onSubmitted;

  DialogInfo dialog;
  dialog.width = 550;
  dialog.title = QStringLiteral("ساعت بازدید");
  dialog.icon = QStringLiteral("eye-check");
  dialog.backgroundColor = FColors::secondaryBackground;
  // Captures copies and not this, so the builder can run again for each rebuild after the
  // VisitDialog object is gone.
  dialog.builder = [info, locked, submitted](QWidget* parent, const std::function<void()>& rebuild) -> QWidget* {
    auto* body = new QWidget(parent);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* freeCard = card(body);
    auto* freeRow = new QHBoxLayout(freeCard);
    freeRow->setContentsMargins(10, 10, 10, 10);
    freeRow->addWidget(textLabel(QStringLiteral("آزاد"), FontSize::large, FColors::cardTitle, freeCard));
    freeRow->addStretch(1);
    auto* toggle = new FSwitch(info->free, !locked, freeCard);
    toggle->setObjectName(QString::fromLatin1(freeName));
    toggle->setChangeAction([info, rebuild](bool value) {
      // Only the flag changes. The rebuild then locks or unlocks the range cards, while their
      // stored hours stay for when the switch goes back.
      info->free = value;
      rebuild();
    });
    freeRow->addWidget(toggle);
    column->addWidget(freeCard);

    column->addWidget(rangeCard({morningName, QStringLiteral("قبل از ظهر"), &VisitInfo::morningFrom,
                                 &VisitInfo::morningTo, 6, 15, QStringLiteral("10:00"), QStringLiteral("11:00")},
                                info, locked, rebuild, body));
    // The last hour is 24, so an evening can end at midnight as "24:00".
    column->addWidget(rangeCard({eveningName, QStringLiteral("بعد از ظهر"), &VisitInfo::eveningFrom,
                                 &VisitInfo::eveningTo, 12, 24, QStringLiteral("17:00"), QStringLiteral("20:00")},
                                info, locked, rebuild, body));
    column->addWidget(daysCard(info, locked, rebuild, body));

    if (!locked) {
      auto* submit = new FButton(QStringLiteral("ثبت"), body);
      submit->setObjectName(QString::fromLatin1(submitName));
      submit->setBoxSize(0, 45);
      submit->setCornerRadius(22.5);
      submit->setTapAction([submit, info, submitted] {
        // The Visit is made before the route is popped, so what is handed on is a snapshot of the
        // values at the time of the tap.
        const localdb::Visit visit = info->toVisit();
        ModalRoute::popOf(submit);
        if (submitted) submitted(visit);
      });
      column->addWidget(submit);
    }
    return body;
  };
  return BaseDialog(std::move(dialog)).show(context);
}

// ---- TimePeriodDialog ----

namespace {
// The position in this list is also the index on the minute wheel, so minutePosition and timeText
// must both go by it.
const QStringList& minuteTexts() {
  static const QStringList texts = {QStringLiteral("00"), QStringLiteral("15"), QStringLiteral("30"),
                                    QStringLiteral("45")};
  return texts;
}

// Minutes after midnight of "HH:MM"; -1 when it is no time.
int minutesOf(const QString& time) {
  // For example, "10:30" gives 630. "24:00" gives 1440, which is later than "23:45" with 1425, so
  // midnight can close a range.
  const QStringList parts = time.split(QLatin1Char(':'));
  if (parts.size() != 2) return -1;
  bool hourOk = false;
  bool minuteOk = false;
  const int hour = parts[0].toInt(&hourOk);
  const int minute = parts[1].toInt(&minuteOk);
  if (!hourOk || !minuteOk) return -1;
  return hour * 60 + minute;
}
}  // namespace

const QString& TimePeriodDialog::refusedText() {
  static const QString text = QStringLiteral("ساعت پایان باید بعد از ساعت شروع باشد.");
  return text;
}

// Turns the hour of a time into an index on a wheel that starts at minHour: "17:00" on a wheel
// from 12 to 24 gives 5.
int TimePeriodDialog::hourPosition(const QString& time, int minHour, int maxHour) {
  const int hour = time.section(QLatin1Char(':'), 0, 0).toInt();
  // An hour off the wheel goes to the nearest end: "05:00" with a first hour of 6 gives -1 and
  // becomes 0. qMax keeps the upper bound from dropping below the lower one.
  return qBound(0, hour - minHour, qMax(0, maxHour - minHour));
}

int TimePeriodDialog::minutePosition(const QString& time) {
  const QStringList parts = time.split(QLatin1Char(':'));
  if (parts.size() < 2) return 0;
  bool ok = false;
  const int minute = parts[1].toInt(&ok);
  if (!ok) return 0;
  // The number is written with two digits again before the lookup, so "10:0" finds "00". A minute
  // that is no quarter, such as 20, falls back to position 0.
  const int position = static_cast<int>(minuteTexts().indexOf(QStringLiteral("%1").arg(minute, 2, 10, QLatin1Char('0'))));
  return position < 0 ? 0 : position;
}

QString TimePeriodDialog::timeText(int hour, int minutePosition) {
  // The day ends at 24:00; there is no quarter after it.
  const QString minute = hour >= 24 ? minuteTexts()[0] : minuteTexts().value(minutePosition, minuteTexts()[0]);
  // Hour 9 at position 1 gives "09:15"; hour 24 gives "24:00" whatever the minute wheel says.
  return QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute);
}

bool TimePeriodDialog::isRange(const QString& from, const QString& to) {
  const int start = minutesOf(from);
  const int end = minutesOf(to);
  // Equal times are refused, and so is a range across midnight: "22:00" to "02:00" compares 1320
  // with 120.
  return start >= 0 && end >= 0 && end > start;
}

QPointer<ModalRoute> TimePeriodDialog::show(QWidget* context) const {
  // A copy for the builder, as the caller's object may be a short-lived local, like the one in
  // rangeCard.
  const TimePeriodDialog dialog = *this;
  QStringList hours;
  // The entry at index i is the hour minHour + i; the submit handler turns the index back by that
  // rule.
  for (int hour = minHour; hour <= maxHour; ++hour) hours << QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0'));

  DialogInfo info;
  info.width = 550;
  info.title = QStringLiteral("انتخاب بازه زمانی");
  info.icon = QStringLiteral("clock");
  info.backgroundColor = FColors::secondaryBackground;
  info.builder = [dialog, hours](QWidget* parent, const std::function<void()>&) -> QWidget* {
    auto* body = new QWidget(parent);
    body->setFixedHeight(300);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* pickers = new QHBoxLayout;
    pickers->setSpacing(10);
    // Carries the two wheels of one time to the submit handler. The pointers own nothing: the
    // wheels are children of their card.
    struct Wheels {
      WheelPicker* hour;
      WheelPicker* minute;
    };
    // Capturing by reference is fine for this helper because it is called just here, before the
    // builder returns. The submit handler runs later and captures by value.
    const auto picker = [&](const QString& title, const QString& time, const char* hourName,
                            const char* minuteName) -> Wheels {
      auto* frame = card(body);
      auto* inside = new QVBoxLayout(frame);
      inside->setContentsMargins(10, 10, 10, 10);
      inside->setSpacing(10);
      inside->addWidget(textLabel(title, FontSize::big, FColors::cardTitle, frame));
      auto* row = new QHBoxLayout;
      row->setSpacing(0);
      // Right to left, the minutes stand at the right: the time reads hour : minute.
      auto* minute = new WheelPicker(minuteTexts(), minutePosition(time), frame);
      minute->setObjectName(QString::fromLatin1(minuteName));
      auto* hour = new WheelPicker(hours, hourPosition(time, dialog.minHour, dialog.maxHour), frame);
      hour->setObjectName(QString::fromLatin1(hourName));
      row->addWidget(minute, 1);
      auto* separator = textLabel(QStringLiteral(" : "), FontSize::large, FColors::secondaryTextColor, frame);
      row->addWidget(separator);
      row->addWidget(hour, 1);
      inside->addLayout(row);
      pickers->addWidget(frame, 1);
      return {hour, minute};
    };
    const Wheels from = picker(QStringLiteral("از ساعت"), dialog.from, fromHourName, fromMinuteName);
    const Wheels to = picker(QStringLiteral("تا ساعت"), dialog.to, toHourName, toMinuteName);
    column->addLayout(pickers, 1);
    column->addSpacing(10);
    auto* submit = new FButton(QStringLiteral("ثبت"), body);
    submit->setObjectName(QString::fromLatin1(submitName));
    submit->setBoxSize(0, 45);
    submit->setCornerRadius(22.5);
    const int minHour = dialog.minHour;
    const auto onSelected = dialog.onSelected;
    submit->setTapAction([submit, from, to, minHour, onSelected] {
      // The reverse of hourPosition: with a first hour of 12, index 5 gives 17.
      const QString start = timeText(minHour + from.hour->currentIndex(), from.minute->currentIndex());
      const QString end = timeText(minHour + to.hour->currentIndex(), to.minute->currentIndex());
      // An invalid range leaves the dialog open with the wheels as they are, so the user can
      // correct it.
      if (!isRange(start, end)) {
        Utility::showSnack(refusedText());
        return;
      }
      // Popped first, because the callback may rebuild the dialog underneath, as rangeCard's does.
      ModalRoute::popOf(submit);
      if (onSelected) onSelected(start, end);
    });
    column->addWidget(submit);
    return body;
  };
  return BaseDialog(std::move(info)).show(context);
}

}  // namespace app
