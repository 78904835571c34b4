#pragma once

#include <QWidget>
#include <functional>

#include "app/common/common_export.h"

namespace app {

// A bare on/off switch: green track and a white thumb with a check when on, a grey thumb
// with a cross when off; laid out left to right whatever the page direction.
class FOLVAN_APP_EXPORT FSwitch : public QWidget {
  Q_OBJECT
 public:
  explicit FSwitch(bool value = false, bool enabled = true, QWidget* parent = nullptr);

  void setChangeAction(std::function<void(bool)> action) { _onChange = std::move(action); }
  // The owner's value; shown at once, without calling the change action.
  void setValue(bool value);
  bool value() const { return _value; }
  // Whether a tap can toggle it; a switch that cannot still shows its value.
  void setToggleable(bool enabled);
  bool toggleable() const { return _toggleable; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void(bool)> _onChange;
  bool _value;
  bool _toggleable;
};

// A settings row: the label over five shares of the width, the switch over three. The
// switch always shows the owner's value; a toggle only reports the wish.
class FOLVAN_APP_EXPORT SettingSwitch : public QWidget {
  Q_OBJECT
 public:
  SettingSwitch(const QString& label, bool value, std::function<void(bool)> changeAction, QWidget* parent = nullptr);

  void setValue(bool value);
  bool value() const { return _value; }
  void setLabel(const QString& label);
  // The rectangle the switch is drawn in.
  QRect switchRect() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString _label;
  bool _value;
  std::function<void(bool)> _onChange;
};

}  // namespace app
