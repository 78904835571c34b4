#include "app/common/widget/simple_circular_progress_bar.h"

#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace app {

SimpleCircularProgressBar::SimpleCircularProgressBar(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
  setObjectName(QStringLiteral("simpleCircularProgressBar"));
  maxValue_ = options_.maxValue > 0 ? options_.maxValue : 100;
  circleLength_ = M_PI * options_.size;
  correctAngle_ = options_.progressStrokeWidth * 2 * M_PI / circleLength_;
  startAngle_ = correctAngle_ / 2 + options_.startAngle;
  animation_.setStartValue(0.0);
  animation_.setEndValue(0.0);
  connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { onFrame(v.toReal()); });
  // A circle completed while the value is below the maximum: grow again from the top to it.
  connect(&animation_, &QVariantAnimation::finished, this, [this] {
    if (animated_ >= maxValue_ && value_ != maxValue_) {
      animated_ = 0;
      animateTo(value_);
    }
  });
}

void SimpleCircularProgressBar::setValue(qreal value) {
  value_ = std::clamp<qreal>(value, 0, maxValue_);
  // A falling value first completes the circle.
  animateTo(value_ >= animated_ ? value_ : maxValue_);
}

void SimpleCircularProgressBar::animateTo(qreal target) {
  animation_.stop();
  const qreal distance = std::abs(target - animated_);
  animation_.setStartValue(animated_);
  animation_.setEndValue(target);
  animation_.setDuration(std::max(1, qRound(options_.animationDurationMs * distance / maxValue_)));
  if (distance == 0) {
    onFrame(target);
    if (target >= maxValue_ && value_ != maxValue_) {
      animated_ = 0;
      animateTo(value_);
    }
    return;
  }
  animation_.start();
}

int SimpleCircularProgressBar::runningDurationMs() const {
  return animation_.state() == QAbstractAnimation::Running ? animation_.duration() : 0;
}

void SimpleCircularProgressBar::onFrame(qreal a) {
  animated_ = a;
  emit animatedValueChanged(a);
  update();
}

qreal SimpleCircularProgressBar::sweepAngle() const {
  if (animated_ <= 0) return 0;
  const qreal sweep = 2 * M_PI * (animated_ / maxValue_) - correctAngle_;
  return sweep > 0 ? sweep : minSweepAngle;
}

void SimpleCircularProgressBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal side = std::min(width(), height());
  const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
  const QPointF centre = box.center();
  // Inside the box with the back stroke's width: nothing of the ring is cut off at its edges.
  const qreal radius = (side - options_.backStrokeWidth) / 2;
  // Angle 0 at the top, growing clockwise.
  p.translate(centre);
  p.rotate(-90);
  p.translate(-centre);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(options_.backColor, options_.backStrokeWidth));
  p.drawEllipse(centre, radius, radius);

  // Qt's conical gradient runs counter-clockwise from 3 o'clock; the canvas is turned, so the
  // colours are laid in reverse to sweep clockwise from the top.
  QConicalGradient gradient(centre, 0);
  const int n = options_.progressColors.size();
  for (int i = 0; i < n; ++i) gradient.setColorAt(1.0 - qreal(i) / std::max(1, n - 1) * 0.999, options_.progressColors[i]);
  const qreal length = currentLength();
  const qreal stroke = options_.progressStrokeWidth;
  if (length > stroke) {
    QPen pen(QBrush(gradient), stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Qt's angles run counter-clockwise in sixteenths of a degree.
    p.drawArc(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), qRound(-qRadiansToDegrees(startAngle_) * 16), qRound(-qRadiansToDegrees(sweepAngle()) * 16));
    return;
  }
  if (length >= stroke) return;
  // The start: a dot that grows to the stroke's width.
  const QPointF start(centre.x() + radius * qCos(startAngle_), centre.y() + radius * qSin(startAngle_));
  const qreal c = length < 1 ? 2 - 2 * length : 2 * length - 2;
  const qreal b = length < 1 ? 180 : 0;
  QPainterPath half;
  half.moveTo(start);
  half.arcTo(QRectF(start.x() - 1, start.y() - 1, 2, 2), -180, -180);
  half.closeSubpath();
  QPainterPath ellipse;
  ellipse.moveTo(start);
  ellipse.arcTo(QRectF(start.x() - c / 2, start.y() - 1, c, 2), -b, -180);
  ellipse.closeSubpath();
  const QPainterPath shape = half.united(ellipse).subtracted(half.intersected(ellipse));
  p.setPen(Qt::NoPen);
  p.setBrush(QBrush(gradient));
  p.drawPath(shape);
}

}  // namespace app
