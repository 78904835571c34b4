/*
 * A self-painted button with a single tap action, whose shown state is its own and separate from
 * QWidget's visibility, so setShown and shown() are not interchangeable with setVisible and
 * isVisible.
 */
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <functional>

#include "app/common/common_export.h"

class QVariantAnimation;

namespace app {

// A small round action icon that grows in when shown and shrinks to nothing when hidden.
class FOLVAN_APP_EXPORT FAnimatedIcon : public QAbstractButton {
  Q_OBJECT
 public:
  FAnimatedIcon(const QString& icon, const QColor& color, bool shown = true, QWidget* parent = nullptr);

  // Holds one action: a later call replaces the earlier one.
  void setTapAction(std::function<void()> action) { _onTap = std::move(action); }
  void setShown(bool shown);
  bool shown() const { return _shown; }
  void setColor(const QColor& color);
  void setIconName(const QString& icon);

  static constexpr int kSide = 25;
  static constexpr int kAnimationMs = 150;

  QSize sizeHint() const override;
  // QWidget's own minimum hint is invalid without a layout, which would let a parent layout
  // squeeze the icon below sizeHint.
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  // Replaces QAbstractButton's test, which accepts a press anywhere in the widget's rectangle.
  bool hitButton(const QPoint& pos) const override;

 private:
  std::function<void()> _onTap;
  QString _icon;
  QColor _color;
  bool _shown;
  QVariantAnimation* _grow;
};

}  // namespace app
