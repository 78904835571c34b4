#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

#include "app/common/common_export.h"

namespace app {

// A bare check box: empty in secondaryTextColor, ticked in accent.
class FOLVAN_APP_EXPORT FCheckBox : public QWidget {
  Q_OBJECT
 public:
  FCheckBox(bool value, std::function<void(bool)> changeAction, QWidget* parent = nullptr);

  // The owner's value: shown at once, without calling the change action.
  void setValue(bool value);
  // Sets the value as a tap does: store, repaint, then call the change action.
  void changeValue(bool value);
  bool value() const { return _value; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool _value;
  std::function<void(bool)> _onChange;
};

// A check box and its title in one tappable row of a given width. A tap on the row sets
// the box to the opposite of the value the item was last given.
class FOLVAN_APP_EXPORT SimpleCheckBoxItem : public QWidget {
  Q_OBJECT
 public:
  SimpleCheckBoxItem(const QString& title, const QColor& titleColor, bool value,
                     std::function<void(bool)> changeAction, int width, QWidget* parent = nullptr);

  void setValue(bool value);
  FCheckBox* checkBox() const { return _box; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QString _title;
  QColor _titleColor;
  bool _given;
  std::function<void(bool)> _onChange;
  FCheckBox* _box;
};

// A full-width list row: the check box first, then the title in secondaryTextColor.
class FOLVAN_APP_EXPORT ListCheckBox : public QWidget {
  Q_OBJECT
 public:
  ListCheckBox(const QString& title, bool value, std::function<void(bool)> changeAction, int titleSize = 16,
               QWidget* parent = nullptr);

  void setValue(bool value);
  bool value() const { return _value; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // Space flips it, as a click does, once Tab has brought the focus.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void flip();

  QString _title;
  bool _value;
  std::function<void(bool)> _onChange;
  int _titleSize;
};

}  // namespace app
