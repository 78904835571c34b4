#pragma once

#include <QPointer>
#include <QString>
#include <QTime>
#include <QWidget>

#include <functional>

#include "app/common/common_export.h"

class QAbstractButton;
class QLineEdit;
class QStackedWidget;
class QVariantAnimation;

namespace app {

// How the time is picked: on the dial or by typing.
enum class PTimePickerEntryMode { dial, input, dialOnly, inputOnly };
// What the dial sets.
enum class PTimePickerMode { hour, minute };

// "PTimePickerEntryMode.dial" and so on.
FOLVAN_APP_EXPORT QString toString(PTimePickerEntryMode mode);
// "_TimePickerMode.hour" or "_TimePickerMode.minute".
FOLVAN_APP_EXPORT QString toString(PTimePickerMode mode);

namespace time_picker {
class Dial;
class Header;
class Input;
}  // namespace time_picker

// Picks a time of day on a clock dial or in two entry fields, with no buttons of its own:
// every change of the time goes out through the callback. Users see the 24-hour dial; the
// 12-hour layout with its day-period switch is there for `alwaysUse24HourFormat` off.
class FOLVAN_APP_EXPORT PTimePickerDialog : public QWidget {
  Q_OBJECT

 public:
  PTimePickerDialog(QTime initialTime, std::function<void(QTime)> onTimeChanged,
                    bool alwaysUse24HourFormat = true, QWidget* parent = nullptr);
  ~PTimePickerDialog() override;

  QTime selectedTime() const { return _selected; }
  PTimePickerEntryMode entryMode() const { return _entryMode; }
  PTimePickerMode dialMode() const { return _mode; }
  bool use24HourDial() const { return _use24; }
  // Whether the window is wider than high when the picker lays itself out.
  bool landscape() const { return _landscape; }

  // The entry-mode button's action: dial to input, or input (saving both fields) to dial.
  void toggleEntryMode();
  // The header boxes' action.
  void setDialMode(PTimePickerMode mode);

  // The size the picker grows or shrinks to for an entry mode.
  QSize targetSize(PTimePickerEntryMode mode) const;

  // Hour text of the header, dial and fields: two digits on the 24-hour clock, 1 to 12 else.
  QString hourText(QTime time) const;
  // Reads an entry field; an invalid time when the text is not a valid value.
  QTime readHour(const QString& text, QTime current) const;
  static QTime readMinute(const QString& text, QTime current);

  // Slides of the hand and the size; off for tests that want the end state at once.
  static bool animate;

  static constexpr const char* dialName = "timePickerDial";
  static constexpr const char* hourBoxName = "timePickerHourBox";
  static constexpr const char* minuteBoxName = "timePickerMinuteBox";
  static constexpr const char* amName = "timePickerAm";
  static constexpr const char* pmName = "timePickerPm";
  static constexpr const char* entryModeName = "timePickerEntryMode";
  static constexpr const char* hourFieldName = "timePickerHourField";
  static constexpr const char* minuteFieldName = "timePickerMinuteField";

 signals:
  void changed();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  friend class time_picker::Dial;
  friend class time_picker::Header;
  friend class time_picker::Input;

  void handleTimeChanged(QTime time);
  void layOut();
  void refresh();

  QTime _selected;
  std::function<void(QTime)> _onTimeChanged;
  bool _use24;
  bool _landscape = false;
  PTimePickerEntryMode _entryMode = PTimePickerEntryMode::dial;
  PTimePickerMode _mode = PTimePickerMode::hour;

  QStackedWidget* _stack = nullptr;
  QWidget* _dialPage = nullptr;
  time_picker::Header* _header = nullptr;
  time_picker::Dial* _dial = nullptr;
  time_picker::Input* _input = nullptr;
  QAbstractButton* _entryButton = nullptr;
  QVariantAnimation* _resize = nullptr;
};

}  // namespace app
