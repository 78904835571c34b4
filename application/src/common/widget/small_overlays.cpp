/*
 * Three small, separate visual helpers. The upload overlay covers its parent's rect, follows its
 * resizes through an event filter and darkens a band rising from the bottom, with setProgress
 * choosing the height the animation moves to. SpaceRemover oversizes its child slightly, and the
 * dashed line widget hands its size to a painter that strokes short segments.
 */
#include "app/common/widget/small_overlays.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace app {

CircularUploadOverlay::CircularUploadOverlay(std::int64_t total, std::int64_t sent, qreal radius, QWidget* parent)
    : QWidget(parent), _radius(radius) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _animation.setDuration(animationMs);
  connect(&_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _height = v.toReal();
    update();
  });
  if (parent) {
    parent->installEventFilter(this);
    setGeometry(parent->rect());
  }
  setProgress(total, sent);
  _height = _target;
}

void CircularUploadOverlay::setProgress(std::int64_t total, std::int64_t sent) {
  // Height in pixels, at most 120: 30 sent of 120 total gives 0.25 * 120 = 30. A total of zero or
  // less gives 0, which also avoids the division.
  const qreal target = total > 0 ? qBound<qreal>(0, qreal(sent) / total, 1) * 120 : 0;
  if (target == _target) return;
  _target = target;
  _animation.stop();
  // Starts from the height now shown, so progress arriving in mid-animation does not make the band
  // jump.
  _animation.setStartValue(_height);
  _animation.setEndValue(_target);
  _animation.start();
}

bool CircularUploadOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  // False lets the parent still handle its own events.
  return false;
}

void CircularUploadOverlay::paintEvent(QPaintEvent*) {
  if (_height <= 0) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), _radius, _radius);
  p.setClipPath(clip);
  p.fillRect(QRectF(0, height() - _height, width(), _height), QColor(0, 0, 0, qRound(0.38 * 255)));
}

SpaceRemover::SpaceRemover(QWidget* child, QWidget* parent) : QWidget(parent), _child(child) {
  if (_child) _child->setParent(this);
}

void SpaceRemover::resizeEvent(QResizeEvent*) {
  // For a width of 100 this gives 101, one pixel past the edge, which this widget clips.
  if (_child) _child->setGeometry(0, 0, qCeil(width() + 0.5), qCeil(height() + 0.5));
}

QList<QLineF> LineDashedPainter::dashes(qreal width) {
  QList<QLineF> lines;
  // Dashes of 5 with gaps of 4: a width of 20 starts them at 0, 9 and 18, the last ending at 23.
  for (qreal x = 0; x < width; x += 9) lines << QLineF(x, 0, x + 5, 0);
  return lines;
}

void LineDashedPainter::paint(QPainter& p, const QSizeF& size) const {
  p.save();
  p.setPen(QPen(_color, 1));
  for (const QLineF& line : dashes(size.width())) p.drawLine(line);
  p.restore();
}

LineDashed::LineDashed(QColor color, QWidget* parent) : QWidget(parent), _painter(std::move(color)) {
  setFixedHeight(1);
}

void LineDashed::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // A one-pixel pen on y = 0 would be half outside the widget.
  p.translate(0, 0.5);
  _painter.paint(p, size());
}

}  // namespace app
