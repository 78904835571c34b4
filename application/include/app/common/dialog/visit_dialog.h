#pragma once

#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/common/common_export.h"
#include "app/common/enums/shared_enums.h"
#include "local_database/entities/visit.h"

class QWidget;

namespace app {

class ModalRoute;

// The editable copy of a property's visiting hours. Times are "HH:MM"; `days` holds one bit
// per weekday (dayBit), all seven making kAllDays.
struct FOLVAN_APP_EXPORT VisitInfo {
  std::int64_t id = 0;  // the stored visit's local id; 0 for a new one
  bool free = false;
  std::optional<QString> morningFrom;
  std::optional<QString> morningTo;
  std::optional<QString> eveningFrom;
  std::optional<QString> eveningTo;
  int days = kAllDays;

  // No visit gives a new one: not free, no times, all days.
  static VisitInfo fromVisit(const std::optional<localdb::Visit>& visit);
  localdb::Visit toVisit() const;

  bool hasDay(Day day) const { return dayInSet(day, days); }
  // Ticks an unticked day and unticks a ticked one.
  void toggleDay(Day day);

  bool operator==(const VisitInfo&) const = default;
};

// "ساعت بازدید": whether the property is free to visit, the morning and afternoon ranges and
// the days. It edits `visitInfo` in place; "ثبت" closes it and hands `toVisit` to
// `onSubmitted`. Read-only, nothing can be changed and there is no "ثبت". While free, the
// ranges cannot be picked and read "انتخاب کنید", but they are kept and returned.
struct FOLVAN_APP_EXPORT VisitDialog {
  std::shared_ptr<VisitInfo> visitInfo;
  bool readOnly = false;
  std::function<void(const localdb::Visit&)> onSubmitted;

  QPointer<ModalRoute> show(QWidget* context) const;

  // What a range box reads.
  static QString rangeText(bool free, const std::optional<QString>& from, const std::optional<QString>& to);

  static constexpr const char* freeName = "visitFree";
  static constexpr const char* morningName = "visitMorning";
  static constexpr const char* eveningName = "visitEvening";
  static constexpr const char* submitName = "visitSubmit";
  // The day cells are "visitDay1" (Saturday) to "visitDay7" (Friday).
  static QString dayName(Day day);
};

// "انتخاب بازه زمانی": a start and an end of quarter hours, each on an hour wheel (`minHour`
// to `maxHour`) and a minute wheel. A stored hour outside the wheel opens on its nearest end.
// "ثبت" hands both texts to `onSelected` unless the end is not after the start; that is
// refused with a notice and the dialog stays. An end hour of 24 counts as "24:00".
struct FOLVAN_APP_EXPORT TimePeriodDialog {
  QString from;
  QString to;
  int maxHour = 23;
  int minHour = 0;
  std::function<void(const QString& from, const QString& to)> onSelected;

  QPointer<ModalRoute> show(QWidget* context) const;

  // The wheel rows a stored "HH:MM" opens on: the hour row (clamped to the wheel) and the
  // minute row (00, 15, 30, 45; anything else, or no number, gives 00).
  static int hourPosition(const QString& time, int minHour, int maxHour);
  static int minutePosition(const QString& time);
  // "HH:MM" of an hour and a minute row; hour 24 is always "24:00".
  static QString timeText(int hour, int minutePosition);
  // True when `to` lies after `from` (both "HH:MM").
  static bool isRange(const QString& from, const QString& to);

  static const QString& refusedText();
  static constexpr const char* fromHourName = "timeFromHour";
  static constexpr const char* fromMinuteName = "timeFromMinute";
  static constexpr const char* toHourName = "timeToHour";
  static constexpr const char* toMinuteName = "timeToMinute";
  static constexpr const char* submitName = "timeSubmit";
};

}  // namespace app
