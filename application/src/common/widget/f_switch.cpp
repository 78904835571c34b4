/*
 * Draws an on/off switch and offers it as two widgets, a bare one and one with a label beside it.
 * Both paint through the same helper and act on a left release inside the switch, but they differ
 * in who owns the value. The bare switch flips itself and then reports the new value, whereas the
 * labelled one only reports the value asked for and waits for its owner to set it. Setting a value
 * from code repaints without calling back, so an owner may do so from inside its handler.
 */
#include "app/common/widget/f_switch.h"

#include <QMouseEvent>
#include <QPainter>

#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "app/common/values/font_size.h"

namespace app {

namespace {

// The widget is larger than the track, leaving 7 pixels at either side and 8 above and below that
// still take clicks.
constexpr QSize kSwitchSize(60, 40);
constexpr qreal kTrackWidth = 46;
constexpr qreal kTrackHeight = 24;
constexpr qreal kThumb = 20;
constexpr qreal kIconSize = 12;

// Draws the switch centred in area, from back to front: track, outline when off, shadow, thumb,
// icon. The painter's state is saved and restored, so the pen, brush and antialiasing set here do
// not reach the caller.
void paintSwitch(QPainter& p, const QRectF& area, bool on) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF track(area.center().x() - kTrackWidth / 2, area.center().y() - kTrackHeight / 2, kTrackWidth,
                     kTrackHeight);
  p.setPen(Qt::NoPen);
  p.setBrush(on ? FColors::accent : FColors::tertiaryBackground);
  p.drawRoundedRect(track, kTrackHeight / 2, kTrackHeight / 2);
  if (!on) {
    // The day track is white on white: a hairline keeps it visible.
    p.setPen(QPen(FColors::secondaryBackground.darker(115), 1));
    p.setBrush(Qt::NoBrush);
    // A one pixel pen straddles its path, so the path is pulled in by half a pixel to keep the
    // line within the track.
    p.drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), kTrackHeight / 2, kTrackHeight / 2);
    p.setPen(Qt::NoPen);
  }
  const qreal inset = (kTrackHeight - kThumb) / 2;
  // The inset is (24 - 20) / 2 = 2. In an area 60 wide that starts at 0, the track starts at 7,
  // and the thumb's left edge is at 9 when off and at 31 when on.
  const qreal x = on ? track.right() - inset - kThumb : track.left() + inset;
  const QRectF thumb(x, track.top() + inset, kThumb, kThumb);
  p.setBrush(QColor(0, 0, 0, 40));
  p.drawEllipse(thumb.translated(0, 1));
  p.setBrush(on ? FColors::white : FColors::secondaryIconColor);
  p.drawEllipse(thumb);
  const QRectF icon(thumb.center().x() - kIconSize / 2, thumb.center().y() - kIconSize / 2, kIconSize, kIconSize);
  FIcons::paint(p, icon, on ? QStringLiteral("check") : QStringLiteral("close"),
                on ? FColors::accent : FColors::primaryBackground);
  p.restore();
}

}  // namespace

// ---- FSwitch ----

FSwitch::FSwitch(bool value, bool enabled, QWidget* parent) : QWidget(parent), _value(value), _toggleable(enabled) {
  setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setFixedSize(kSwitchSize);
}

void FSwitch::setValue(bool value) {
  if (_value == value) return;
  _value = value;
  update();
}

// No repaint is needed, since the drawing depends on the value alone.
void FSwitch::setToggleable(bool enabled) {
  _toggleable = enabled;
  setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QSize FSwitch::sizeHint() const { return kSwitchSize; }

void FSwitch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintSwitch(p, QRectF(rect()), _value);
}

// The control acts on the release, and its press is its own: passed on, a sheet, pager or
// card behind would take it for the start of a drag or a long press of theirs.
void FSwitch::mousePressEvent(QMouseEvent* event) { event->setAccepted(event->button() == Qt::LeftButton); }

void FSwitch::mouseReleaseEvent(QMouseEvent* event) {
  // The pointer may have left the widget since the press; letting go outside cancels the click.
  if (event->button() != Qt::LeftButton || !_toggleable || !rect().contains(event->position().toPoint())) return;
  // Changed before the callback, so a handler can still put the old value back with setValue().
  _value = !_value;
  update();
  if (_onChange) _onChange(_value);
}

// ---- SettingSwitch ----

SettingSwitch::SettingSwitch(const QString& label, bool value, std::function<void(bool)> changeAction, QWidget* parent)
    : QWidget(parent), _label(label), _value(value), _onChange(std::move(changeAction)) {
  setMinimumHeight(kSwitchSize.height());
}

void SettingSwitch::setValue(bool value) {
  if (_value == value) return;
  _value = value;
  update();
}

void SettingSwitch::setLabel(const QString& label) {
  _label = label;
  update();
}

QRect SettingSwitch::switchRect() const {
  // Five shares for the label, three for the switch; the label leads.
  const int labelWidth = width() * 5 / 8;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  return rtl ? QRect(0, 0, width() - labelWidth, height()) : QRect(labelWidth, 0, width() - labelWidth, height());
}

// Works the 5 to 3 split backwards, so that either part fits its share. The switch's 60 pixels ask
// for 160 in total, of which the label gets 100.
QSize SettingSwitch::sizeHint() const {
  const int labelWidth = QFontMetrics(appFont(FontSize::small)).horizontalAdvance(_label) + 16;
  return QSize(qMax(labelWidth * 8 / 5, kSwitchSize.width() * 8 / 3), kSwitchSize.height() + 8);
}

void SettingSwitch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect sw = switchRect();
  // QRect::right() is the last pixel inside the rectangle, so the label starts one further on.
  const QRect labelRect = layoutDirection() == Qt::RightToLeft ? QRect(sw.right() + 1, 0, width() - sw.width(), height())
                                                               : QRect(0, 0, sw.left(), height());
  p.setFont(appFont(FontSize::small));
  p.setPen(FColors::primaryTextColor);
  p.drawText(labelRect, Qt::AlignCenter | Qt::TextWordWrap, _label);
  // The switch keeps its fixed size in the middle of its share, however wide the widget grows.
  const QRectF area(sw.center().x() - kSwitchSize.width() / 2.0, sw.center().y() - kSwitchSize.height() / 2.0,
                    kSwitchSize.width(), kSwitchSize.height());
  paintSwitch(p, area, _value);
}

void SettingSwitch::mousePressEvent(QMouseEvent* event) { event->setAccepted(event->button() == Qt::LeftButton); }

void SettingSwitch::mouseReleaseEvent(QMouseEvent* event) {
  // A release over the label does nothing, though the press there was accepted.
  if (event->button() != Qt::LeftButton || !switchRect().contains(event->position().toPoint())) return;
  // The owner decides: the shown value changes only when it calls setValue().
  if (_onChange) _onChange(!_value);
}

}  // namespace app
