/*
 * Draws a round icon button that widens from nothing to its full side when shown and narrows back
 * when hidden. setShown() starts the animation, each step sets the fixed width, and the layout
 * follows. Clicks run the handler only in the shown state.
 */
#include "app/common/widget/f_animated_icon.h"

#include <QPainter>
#include <QVariantAnimation>

#include "app/common/values/f_icons.h"
#include "common/widget/kit_paint.h"

namespace app {

namespace {
constexpr int kAnimatedIconSize = 18;
}

FAnimatedIcon::FAnimatedIcon(const QString& icon, const QColor& color, bool shown, QWidget* parent)
    : QAbstractButton(parent), _icon(icon), _color(color), _shown(shown), _grow(new QVariantAnimation(this)) {
  setCursor(Qt::PointingHandCursor);
  setFixedSize(shown ? kSide : 0, kSide);
  _grow->setDuration(kAnimationMs);
  connect(_grow, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    setFixedWidth(value.toInt());
    updateGeometry();
  });
  connect(this, &QAbstractButton::clicked, this, [this] {
    // hitButton() stops the mouse alone; this test also holds back a click made from code or the
    // keyboard.
    if (_shown && _onTap) _onTap();
  });
}

void FAnimatedIcon::setShown(bool shown) {
  if (shown == _shown) return;
  _shown = shown;
  _grow->stop();
  // Starts from the present width, so a change midway turns back without a jump.
  _grow->setStartValue(width());
  _grow->setEndValue(shown ? kSide : 0);
  _grow->start();
  update();
}

void FAnimatedIcon::setColor(const QColor& color) {
  _color = color;
  update();
}

void FAnimatedIcon::setIconName(const QString& icon) {
  _icon = icon;
  update();
}

QSize FAnimatedIcon::sizeHint() const { return {width(), kSide}; }

// The state changes before the animation ends, so a button that is still narrowing already refuses
// presses.
bool FAnimatedIcon::hitButton(const QPoint& pos) const { return _shown && QAbstractButton::hitButton(pos); }

void FAnimatedIcon::paintEvent(QPaintEvent*) {
  if (width() <= 0) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const QRectF box(0, 0, width(), kSide);
  p.setBrush(_color);
  p.drawRoundedRect(box, kSide / 2.0, kSide / 2.0);
  // On hiding, the icon goes at once and only the coloured shape shrinks.
  if (!_shown) return;
  const QPointF c = box.center();
  FIcons::paint(p, QRectF(c.x() - kAnimatedIconSize / 2.0, c.y() - kAnimatedIconSize / 2.0, kAnimatedIconSize, kAnimatedIconSize), _icon,
                Qt::white);
  if (isDown()) {
    p.setBrush(kit::highlightOver(_color, true));
    p.drawEllipse(box);
  }
}

}  // namespace app
