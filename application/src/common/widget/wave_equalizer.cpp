/*
 * Draws an icon at the centre of the widget with three pulsing rings behind it while playing. A
 * looping animation turns its value into a progress from 0 to 1, each step requests a repaint, and
 * painting derives the ring radii from that progress through a sine. Stopping halts the animation
 * and hides the rings, but progress is kept for the next start.
 */
#include "app/common/widget/wave_equalizer.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <QtMath>

#include "app/common/util/utility_lookups.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_icons.h"

namespace app {

std::array<qreal, 3> WavePainter::radii(qreal progress, qreal width) {
  const qreal s = qSin(2 * M_PI * progress);
  std::array<qreal, 3> out{};
  // For width 40 the radii stay within 20 and 30. At progress 0.25 the sine is 1, giving 25, 29
  // and 33 cut to 30; at 0.75 it is -1, giving 20, 20 and 23.
  for (int i = 0; i < 3; ++i) out[i] = std::clamp(4.0 * i + width / 2 + 5 * s, width / 2, width / 2 + 10);
  return out;
}

void WavePainter::paint(QPainter& painter, const QSizeF& size) const {
  // Centred on the area; rings may reach beyond it, so the caller leaves room.
  if (!isPlaying) return;
  QColor ring = color;
  ring.setAlphaF(0.3);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(ring, 2));
  painter.setBrush(Qt::NoBrush);
  const QPointF centre(size.width() / 2, size.height() / 2);
  for (const qreal r : radii(progress, size.width())) painter.drawEllipse(centre, r, r);
  painter.restore();
}

WaveEqualizer::WaveEqualizer(bool isPlaying, const QColor& color, QWidget* parent)
    : QWidget(parent), isPlaying_(isPlaying), color_(color) {
  setObjectName(QStringLiteral("waveEqualizer"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  animation_.setStartValue(0.0);
  animation_.setEndValue(1.0);
  animation_.setDuration(periodMs);
  // -1 loops until stop() is called.
  animation_.setLoopCount(-1);
  connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    // Wraps the shifted value: offset 0.6 plus 0.7 becomes 0.3.
    progress_ = std::fmod(offset_ + v.toReal(), 1.0);
    update();
  });
  if (isPlaying_) animation_.start();
}

void WaveEqualizer::setInputs(bool isPlaying, const QColor& color) {
  color_ = color;
  // A change of colour alone must not restart the animation.
  if (isPlaying != isPlaying_) {
    isPlaying_ = isPlaying;
    if (isPlaying_) {
      // Loops on from the value it was stopped at.
      offset_ = progress_;
      animation_.start();
    } else {
      animation_.stop();
    }
  }
  update();
}

QColor WaveEqualizer::iconColor() const {
  return FColors::nightMode ? UtilityLookups::darkenColor(color_, 0.5) : FColors::white;
}

void WaveEqualizer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (isPlaying_) {
    // A positive ringBase_ replaces the widget's width as ring size; base 40 in a width of 60 is
    // shifted by 10 to stay centred.
    const qreal base = ringBase_ > 0 ? ringBase_ : width();
    p.translate((width() - base) / 2, (height() - base) / 2);
    WavePainter{progress_, isPlaying_, color_}.paint(p, QSizeF(base, base));
    // The icon below is placed in widget coordinates, so the shift must go first.
    p.resetTransform();
  }
  const qreal side = 24;
  const QRectF icon(QPointF(width() / 2.0 - side / 2, height() / 2.0 - side / 2), QSizeF(side, side));
  FIcons::paint(p, icon, iconName(), iconColor());
}

}  // namespace app
