/*
 * Draws three kinds of button by hand: a card with text and an optional icon, a word with a
 * chevron or a bare close icon, and an icon on a rounded card. A click runs the stored handler if
 * there is one. Setters store the look and ask for a repaint, and those that change the size also
 * renew the geometry. Optional values left unset get their defaults when they are read, not when
 * they are stored.
 */
#include "app/common/widget/f_button.h"

#include <QKeyEvent>

#include <QPainter>
#include <cmath>
#include <QPainterPath>
#include <QtMath>

#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "app/common/values/font_size.h"
#include "app/common/values/kit_flags.h"
#include "app/common/values/material_colors.h"
#include "common/widget/kit_paint.h"

namespace app {

namespace {
constexpr qreal kCardElevation = 1.0;  // a card's elevation when none is given
constexpr int kBackIconSize = 25;
constexpr int kHighlightRadius = 25;
constexpr int kIconGap = 8;  // between a button's icon and its text
}  // namespace

// ---- FButton ----

FButton::FButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
  setText(text);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (_onTap) _onTap();
  });
}

void FButton::setBoxSize(int width, int height) {
  // Zero or less leaves that side as it is, so one side can be fixed without the other.
  if (width > 0) setFixedWidth(width);
  if (height > 0) setFixedHeight(height);
}
void FButton::setBackgroundColor(std::optional<LiveColor> color) { _background = color; update(); }
void FButton::setTextColor(std::optional<LiveColor> color) { _textColor = color; update(); }
void FButton::setCornerRadius(std::optional<qreal> radius) { _cornerRadius = radius; update(); }
void FButton::setBorderRadius(std::optional<qreal> radius) { _borderRadius = radius; update(); }
void FButton::setMargin(const QMargins& margin) { _margin = margin; updateGeometry(); update(); }
void FButton::setFontSize(int size) { _fontSize = size; updateGeometry(); update(); }
void FButton::setElevation(std::optional<qreal> elevation) { _elevation = elevation; update(); }
void FButton::keyPressEvent(QKeyEvent* event) {
  // Return clicks when pressed alone; with a modifier it goes on to the base class, which also
  // handles Space.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
    if (isEnabled()) click();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

void FButton::setFocusable(bool focusable) { setFocusPolicy(focusable ? Qt::StrongFocus : Qt::NoFocus); }
void FButton::setIcon(const QString& name, int size) {
  _icon = name;
  // A size of 0 is what sizeHint() and paintEvent() read as having no icon, so an empty name must
  // reset it.
  _iconSize = name.isEmpty() ? 0 : size;
  updateGeometry();
  update();
}

QColor FButton::cardColor() const {
  // A disabled button ignores the colour it was given, here and for its text.
  if (!isEnabled()) return FColors::secondaryBackground;
  return _background.value_or(materialColor(MaterialSwatch::blue, 900));
}

QColor FButton::shownTextColor() const {
  if (!isEnabled()) return FColors::secondaryTextColor;
  return _textColor.value_or(FColors::white);
}

// Flat design overrides both radii with 1. Otherwise the border radius wins over the corner
// radius, and 5 stands in when neither is set.
qreal FButton::outlineRadius() const {
  if (KitFlags::flatDesign) return 1.0;
  return _borderRadius.value_or(_cornerRadius.value_or(5.0));
}

// The margin lies inside the widget: the card is what remains of it, and sizeHint() adds the
// margin back on.
QRectF FButton::cardRect() const { return QRectF(rect().marginsRemoved(_margin)); }

QSize FButton::sizeHint() const {
  const QFontMetrics fm(appFont(_fontSize));
  // The gap is counted only with an icon. Text 60 wide, an icon of 32 and no margins ask for 60 +
  // 40 + 32 = 132 across, and the icon's 32 + 16 lifts the height from 40 to 48.
  const int icon = _iconSize > 0 ? _iconSize + kIconGap : 0;
  return QSize(fm.horizontalAdvance(text()) + icon + 32 + _margin.left() + _margin.right(),
               qMax(qMax(40, fm.height() + 16), _iconSize + 16) + _margin.top() + _margin.bottom());
}

void FButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF card = cardRect();
  const qreal radius = outlineRadius();
  kit::paintCard(p, card, radius, cardColor(), _elevation.value_or(kCardElevation));
  if (isEnabled() && (isDown() || underMouse())) {
    // The highlight keeps the given radius even with flat design on.
    const qreal hr = _borderRadius.value_or(_cornerRadius.value_or(5.0));
    // The clip keeps the highlight within the card's outline, whose radius can differ: with flat
    // design on it is 1, whatever hr is.
    QPainterPath clip;
    clip.addRoundedRect(card, radius, radius);
    p.setClipPath(clip);
    p.setPen(Qt::NoPen);
    p.setBrush(kit::highlightOver(cardColor(), isDown()));
    p.drawRoundedRect(card, hr, hr);
    p.setClipping(false);
  }
  p.setFont(appFont(_fontSize));
  p.setPen(shownTextColor());
  if (_iconSize <= 0) {
    p.drawText(card, Qt::AlignCenter | Qt::TextSingleLine, text());
    return;
  }
  // Icon and text centred together; the icon leads in reading order.
  const QFontMetricsF metrics(p.font());
  const qreal room = card.width() - _iconSize - kIconGap;
  // Rounded up with one pixel to spare, so a fraction lost in measuring does not cut text that
  // fits: 60.3 counts as 62.
  const qreal full = std::ceil(metrics.horizontalAdvance(text())) + 1;
  const QString shown = full <= room ? text() : metrics.elidedText(text(), Qt::ElideRight, room);
  const qreal textWidth = qMin(full, room);
  // In a card 200 wide from 0, with an icon of 24 and text of 62, the block starts at (200 - 62 -
  // 32) / 2 = 53. Left to right the icon is at 53 and the text at 85; right to left the text is at
  // 53 and the icon at 123.
  const qreal left = card.left() + (card.width() - textWidth - _iconSize - kIconGap) / 2;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const qreal iconLeft = rtl ? left + textWidth + kIconGap : left;
  const qreal textLeft = rtl ? left : left + _iconSize + kIconGap;
  FIcons::paint(p, QRectF(iconLeft, card.center().y() - _iconSize / 2.0, _iconSize, _iconSize), _icon,
                shownTextColor());
  p.drawText(QRectF(textLeft, card.top(), textWidth, card.height()), Qt::AlignCenter | Qt::TextSingleLine, shown);
}

// ---- FBackButton ----

FBackButton::FBackButton(bool labelled, QWidget* parent) : QAbstractButton(parent), _labelled(labelled) {
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  if (labelled) setText(QStringLiteral("بازگشت"));
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (_onTap) _onTap();
  });
}

void FBackButton::setColor(std::optional<LiveColor> color) { _color = color; update(); }
QColor FBackButton::shownColor() const { return _color.value_or(FColors::cardTitle); }

QSize FBackButton::sizeHint() const {
  // The bare form is 25 + 8 = 33 wide. A word of 40 adds 44 and makes 77, which leaves 8 beyond
  // the chevron once the word's 4 of padding is taken.
  int w = kBackIconSize + 8;
  if (_labelled) w += QFontMetrics(appFont(FontSize::small)).horizontalAdvance(text()) + 4;
  return QSize(w, kBackIconSize + 10);
}

void FBackButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = rect();
  if (isDown() || underMouse()) {
    p.setPen(Qt::NoPen);
    p.setBrush(kit::highlightOver(FColors::primaryBackground, isDown()));
    p.drawRoundedRect(r, kHighlightRadius, kHighlightRadius);
  }
  const QColor color = shownColor();
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const qreal iconTop = (r.height() - kBackIconSize) / 2;
  if (!_labelled) {
    FIcons::paint(p, QRectF((r.width() - kBackIconSize) / 2, iconTop, kBackIconSize, kBackIconSize),
                  QStringLiteral("close"), color);
    return;
  }
  // The word first in reading order, then the chevron.
  p.setFont(appFont(FontSize::small));
  p.setPen(color);
  const qreal textWidth = p.fontMetrics().horizontalAdvance(text());
  const qreal pad = 4;
  QRectF textRect, iconRect;
  // The chevron touches the word on its far side. Right to left in a width of 77, a word of 40
  // spans 33 to 73 and the chevron 8 to 33.
  if (rtl) {
    textRect = QRectF(r.right() - pad - textWidth, 0, textWidth, r.height());
    iconRect = QRectF(textRect.left() - kBackIconSize, iconTop, kBackIconSize, kBackIconSize);
  } else {
    textRect = QRectF(pad, 0, textWidth, r.height());
    iconRect = QRectF(textRect.right(), iconTop, kBackIconSize, kBackIconSize);
  }
  p.drawText(textRect, Qt::AlignCenter, text());
  FIcons::paint(p, iconRect, QStringLiteral("chevron-left"), color);
}

// ---- CircleIcon ----

CircleIcon::CircleIcon(const QString& icon, qreal radius, QWidget* parent)
    : QAbstractButton(parent), _icon(icon), _radius(radius), _color(FColors::accent) {
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (_onTap) _onTap();
  });
  // The size depends on the radius and margin, so it is set once the members hold their values.
  updateSize();
}

void CircleIcon::setColor(const QColor& color) {
  // The argument is wrapped because the member is a LiveColor; an equal colour saves the repaint.
  if (_color == LiveColor(color)) return;
  _color = color;
  update();
}
void CircleIcon::setIcon(const QString& icon) { _icon = icon; update(); }
// The icon's size has no part in sizeHint(), so a repaint is enough.
void CircleIcon::setIconSize(int size) { _iconSize = size; update(); }
void CircleIcon::setIconColor(const QColor& color) {
  if (_iconColor == LiveColor(color)) return;
  _iconColor = color;
  update();
}
void CircleIcon::setElevation(std::optional<qreal> elevation) { _elevation = elevation; update(); }
void CircleIcon::setMargin(const QMargins& margin) { _margin = margin; updateSize(); }
void CircleIcon::setCardSize(std::optional<qreal> width, std::optional<qreal> height) {
  _width = width;
  _height = height;
  updateSize();
}

// The widget's size is fixed, so a layout cannot stretch it. Whatever changes the margin or the
// card's size must come through here, or the widget keeps its old size.
void CircleIcon::updateSize() {
  setFixedSize(sizeHint());
  update();
}

QSize CircleIcon::sizeHint() const {
  // A side that is not set falls back to the diameter. Fractions round up so the card is not cut:
  // a radius of 20.25 with margins of 4 gives 41 + 8 = 49.
  return QSize(qCeil(_width.value_or(2 * _radius)) + _margin.left() + _margin.right(),
               qCeil(_height.value_or(2 * _radius)) + _margin.top() + _margin.bottom());
}

void CircleIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF card = QRectF(rect().marginsRemoved(_margin));
  // The radius holds even when the card's size is set apart from it: 60 by 40 with a radius of 20
  // is a pill, not a circle.
  kit::paintCard(p, card, _radius, _color, _elevation.value_or(kCardElevation));
  if (isDown() || underMouse()) {
    p.setPen(Qt::NoPen);
    p.setBrush(kit::highlightOver(_color, isDown()));
    p.drawRoundedRect(card, _radius, _radius);
  }
  FIcons::paint(p, QRectF(card.center().x() - _iconSize / 2.0, card.center().y() - _iconSize / 2.0, _iconSize, _iconSize),
                _icon, _iconColor);
}

}  // namespace app
