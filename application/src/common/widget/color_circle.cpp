/*
 * Paints a round colour swatch that can carry a ring and a check mark, and runs a handler when it
 * is clicked. Setters store a value and ask for a repaint, and paintEvent() then works out the
 * colours afresh. Selecting does not switch the check directly: it starts an animation whose value
 * is the check's opacity.
 */
#include "app/common/widget/color_circle.h"

#include <QPainter>
#include <QVariantAnimation>

#include "app/common/values/f_colors.h"
#include "app/common/values/f_icons.h"
#include "common/widget/kit_paint.h"

namespace app {

namespace {
const QColor kMaterialBlue(0x21, 0x96, 0xF3);
constexpr int kPlainCheckSize = 22;
}  // namespace

ColorCircle::ColorCircle(QWidget* parent) : QAbstractButton(parent), _fade(new QVariantAnimation(this)) {
  setCursor(Qt::PointingHandCursor);
  setFixedSize(_size, _size);
  _fade->setDuration(kFadeMs);
  connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    _checkOpacity = value.toReal();
    update();
  });
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (_onTap) _onTap();
  });
}

void ColorCircle::setLabel(int label) {
  _label = label;
  update();
}

void ColorCircle::setColorBuilder(ColorBuilder builder) {
  _builder = std::move(builder);
  update();
}

void ColorCircle::setColor(std::optional<QColor> color) {
  _color = std::move(color);
  update();
}

void ColorCircle::setDiameter(int size) {
  _size = size;
  setFixedSize(size, size);
  update();
}

void ColorCircle::setRingWidth(qreal width) {
  _ringWidth = width;
  update();
}

void ColorCircle::setRingColor(std::optional<QColor> color) {
  _ringColor = std::move(color);
  update();
}

void ColorCircle::setCheckSize(int size) {
  _checkSize = size;
  update();
}

void ColorCircle::setSelected(bool selected) {
  // Setting the same state again must not restart a fade that is still running.
  if (selected == _selected) return;
  _selected = selected;
  _fade->stop();
  // Starts from the present opacity, so a change midway turns back without a jump: deselected at
  // 0.4, the check fades from 0.4 to 0.
  _fade->setStartValue(_checkOpacity);
  _fade->setEndValue(selected ? 1.0 : 0.0);
  _fade->start();
}

std::optional<QColor> ColorCircle::fillColor() const {
  // The ringed form takes the builder's answer as it is, even none.
  if (_builder && _ringWidth > 0) return _builder(_label);
  // Without a ring, an empty answer from the builder falls through to the set colour, then to the
  // blue.
  if (_builder) {
    if (auto built = _builder(_label)) return built;
  }
  if (_color) return _color;
  return kMaterialBlue;
}

QColor ColorCircle::ringColor() const { return _ringColor.value_or(FColors::primaryBackground); }

QColor ColorCircle::checkColor() const { return _ringColor.value_or(QColor(Qt::white)); }

// The set check size counts only in the ringed form.
int ColorCircle::checkSize() const { return _ringWidth > 0 ? _checkSize : kPlainCheckSize; }

QSize ColorCircle::sizeHint() const { return {_size, _size}; }

void ColorCircle::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const QRectF outer(0, 0, _size, _size);
  QRectF inner = outer;
  if (_ringWidth > 0) {
    p.setBrush(ringColor());
    p.drawEllipse(outer);
    // The fill lies over the ring's full disc: a size of 40 with a ring of 3 leaves a fill 34
    // wide. With no fill the whole disc keeps the ring's colour.
    inner = outer.adjusted(_ringWidth, _ringWidth, -_ringWidth, -_ringWidth);
  }
  if (const auto fill = fillColor()) {
    p.setBrush(*fill);
    p.drawEllipse(inner);
  }
  if (_checkOpacity > 0) {
    p.setOpacity(_checkOpacity);
    const int side = checkSize();
    FIcons::paint(p, QRectF(outer.center().x() - side / 2.0, outer.center().y() - side / 2.0, side, side),
                  QStringLiteral("check"), checkColor());
    // Back to full opacity, or the pressed highlight below would be faded along with the check.
    p.setOpacity(1);
  }
  if (isDown()) {
    p.setBrush(kit::highlightOver(fillColor().value_or(ringColor()), isDown()));
    p.drawEllipse(outer);
  }
}

}  // namespace app
