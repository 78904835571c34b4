#pragma once

#include <QColor>
#include <QLineF>
#include <QList>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <cstdint>

#include "app/common/common_export.h"

namespace app {

// Over a round 120-pixel picture that is uploading: inside a clip of the radius, a layer of
// translucent black rising from the bottom edge, sent ÷ total × 120 pixels high, moving to a
// new height in 50 ms. It fills its parent and lets clicks through.
class FOLVAN_APP_EXPORT CircularUploadOverlay : public QWidget {
  Q_OBJECT
 public:
  CircularUploadOverlay(std::int64_t total, std::int64_t sent, qreal radius, QWidget* parent);

  void setProgress(std::int64_t total, std::int64_t sent);
  // The height the layer is heading for, and the one drawn now.
  qreal targetHeight() const { return _target; }
  qreal layerHeight() const { return _height; }

  static constexpr int animationMs = 50;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  qreal _radius;
  qreal _target = 0;
  qreal _height = 0;
  QVariantAnimation _animation;
};

// Lays its one child out half a pixel larger than itself each way (a whole pixel, as widgets
// are placed on whole pixels), so that a background picture covers the box's edges without a
// hairline; the overflow is not clipped here.
class FOLVAN_APP_EXPORT SpaceRemover : public QWidget {
  Q_OBJECT
 public:
  explicit SpaceRemover(QWidget* child, QWidget* parent = nullptr);
  QWidget* child() const { return _child; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QPointer<QWidget> _child;
};

// Dashes along the top edge: 5 pixels long, one every 9 pixels from x = 0, while a dash's start
// lies left of the right edge (the last may run past it); stroke 1.
class FOLVAN_APP_EXPORT LineDashedPainter {
 public:
  explicit LineDashedPainter(QColor color) : _color(std::move(color)) {}
  static QList<QLineF> dashes(qreal width);
  void paint(QPainter& painter, const QSizeF& size) const;

 private:
  QColor _color;
};

// A widget drawn by the dashed-line painter, one pixel high by default.
class FOLVAN_APP_EXPORT LineDashed : public QWidget {
  Q_OBJECT
 public:
  explicit LineDashed(QColor color, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  LineDashedPainter _painter;
};

}  // namespace app
