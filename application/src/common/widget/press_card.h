/*
 * Turns raw mouse events into two optional callbacks. A left press starts a one-shot timer, and
 * whether its timeout or the release comes first decides between a long press and a tap. The flag
 * _longPressed carries that outcome from the timer to the release handler.
 */
#pragma once

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace app {

// A rounded card that answers a tap, and a long press or a right click; the fill is read at
// every paint so that day and night follow.
class PressCard : public QWidget {
 public:
  static constexpr int kLongPressMs = 500;

  PressCard(std::function<QColor()> fill, qreal radius, QWidget* parent = nullptr)
      : QWidget(parent), _fill(std::move(fill)), _radius(radius) {
    _press.setSingleShot(true);
    _press.setInterval(kLongPressMs);
    QObject::connect(&_press, &QTimer::timeout, this, [this] {
      // Set before the callback runs, so the release that ends this hold does not count as a tap
      // too.
      _longPressed = true;
      if (onLongPress) onLongPress();
    });
  }

  std::function<void()> onTap;
  std::function<void()> onLongPress;

  void setFill(std::function<QColor()> fill) {
    _fill = std::move(fill);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // An empty function counts as transparent, and a fully transparent fill paints nothing.
    const QColor fill = _fill ? _fill() : QColor(Qt::transparent);
    if (fill.alpha() == 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), _radius, _radius);
    painter.fillPath(path, fill);
  }
  void mousePressEvent(QMouseEvent* event) override {
    _longPressed = false;
    if (event->button() == Qt::LeftButton) _press.start();
    event->accept();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Letting go after 300 ms stops the 500 ms timer, leaving _longPressed false: a tap, if still
    // inside the card.
    _press.stop();
    if (event->button() == Qt::RightButton) {
      if (onLongPress) onLongPress();
    } else if (event->button() == Qt::LeftButton && !_longPressed && rect().contains(event->position().toPoint())) {
      if (onTap) onTap();
    }
    event->accept();
  }

 private:
  std::function<QColor()> _fill;
  qreal _radius;
  QTimer _press;
  bool _longPressed = false;
};

}  // namespace app
