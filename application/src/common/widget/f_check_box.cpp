/*
 * Draws and flips yes/no values in three forms: a bare box, a titled row that holds such a box as
 * a child, and a titled row that paints its own box and also answers the Space key. A left release
 * inside the widget stores the new value, asks for a repaint and then calls the owner's callback.
 * A value set from outside through setValue() changes the picture without calling back. The free
 * helpers at the top hold the shared geometry, so box and title keep to matching sides in either
 * layout direction.
 */
#include "app/common/widget/f_check_box.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "app/common/values/font_size.h"

namespace app {

namespace {

constexpr int kTapSide = 40;
constexpr qreal kBox = 18;

void paintBox(QPainter& p, const QPointF& centre, bool ticked) {
  // The saved state keeps the pen, brush and antialiasing set here from leaking into what the
  // caller draws next, such as a row's title.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(centre.x() - kBox / 2, centre.y() - kBox / 2, kBox, kBox);
  if (ticked) {
    p.setPen(Qt::NoPen);
    p.setBrush(FColors::accent);
    p.drawRoundedRect(box, 2, 2);
    FIcons::paint(p, box.adjusted(1, 1, -1, -1), QStringLiteral("check"), FColors::white);
  } else {
    // A pen is centred on its path, so half of its 2 px would fall outside the box. The outline is
    // moved in by 1 and its outer edge then meets the same 18 px square that the ticked box fills.
    p.setPen(QPen(FColors::secondaryTextColor, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 1.5, 1.5);
  }
  p.restore();
}

// Where the box stands in a row: on the leading side.
QPointF leadingCentre(const QWidget* w) {
  // In a row 200 wide the centre is at x = 20 from left to right, and at 200 - 20 = 180 from right
  // to left.
  const qreal x = w->layoutDirection() == Qt::RightToLeft ? w->width() - kTapSide / 2.0 : kTapSide / 2.0;
  return QPointF(x, w->height() / 2.0);
}

// Gives the title what the 40 px tap square and a 4 px gap leave. In a row 200 wide that is 156
// px, starting at x = 44 from left to right and at x = 0 from right to left.
QRect textRectAfterBox(const QWidget* w) {
  return w->layoutDirection() == Qt::RightToLeft ? QRect(0, 0, w->width() - kTapSide - 4, w->height())
                                                 : QRect(kTapSide + 4, 0, w->width() - kTapSide - 4, w->height());
}

}  // namespace

// ---- FCheckBox ----

FCheckBox::FCheckBox(bool value, std::function<void(bool)> changeAction, QWidget* parent)
    : QWidget(parent), _value(value), _onChange(std::move(changeAction)) {
  // The tap area is wider than the drawn box: 40 against 18 leaves 11 px on each side that still
  // take a click.
  setFixedSize(kTapSide, kTapSide);
  setCursor(Qt::PointingHandCursor);
}

void FCheckBox::setValue(bool value) {
  if (_value == value) return;
  _value = value;
  update();
}

// The value is stored before the callback runs, so an owner that refuses the change can call
// setValue() from inside the callback and have the last word. There is no test for an equal value
// here: the callback runs on each call.
void FCheckBox::changeValue(bool value) {
  _value = value;
  update();
  if (_onChange) _onChange(value);
}

QSize FCheckBox::sizeHint() const { return QSize(kTapSide, kTapSide); }

void FCheckBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The centre is taken from a QRectF, which gives 20.0 for a side of 40. QRect::center() works in
  // whole pixels and would give 19.
  paintBox(p, QRectF(rect()).center(), _value);
}

// The control acts on the release, and its press is its own: passed on, a sheet, pager or
// card behind would take it for the start of a drag or a long press of theirs.
void FCheckBox::mousePressEvent(QMouseEvent* event) { event->setAccepted(event->button() == Qt::LeftButton); }

// Qt sends the release to the widget that took the press, even when the pointer has since left it.
// The test against rect() lets the user drag off to cancel.
void FCheckBox::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) changeValue(!_value);
}

// ---- SimpleCheckBoxItem ----

SimpleCheckBoxItem::SimpleCheckBoxItem(const QString& title, const QColor& titleColor, bool value,
                                       std::function<void(bool)> changeAction, int width, QWidget* parent)
    : QWidget(parent), _title(title), _titleColor(titleColor), _given(value), _onChange(std::move(changeAction)) {
  // A click on the box and a click on the title both end in this lambda, because the row's release
  // handler goes through changeValue() too. The box is a child of the row, so the captured pointer
  // does not outlive it.
  _box = new FCheckBox(value, [this](bool v) {
    if (_onChange) _onChange(v);
  }, this);
  setFixedWidth(width);
  setMinimumHeight(kTapSide);
  setCursor(Qt::PointingHandCursor);
}

void SimpleCheckBoxItem::setValue(bool value) {
  _given = value;
  _box->setValue(value);
}

QSize SimpleCheckBoxItem::sizeHint() const { return QSize(width(), kTapSide); }

void SimpleCheckBoxItem::resizeEvent(QResizeEvent*) {
  const QPointF c = leadingCentre(this);
  // Turns the centre back into the top left corner of the 40 px child. In a row 200 wide it stands
  // at x = 0, or at x = 160 from right to left.
  _box->move(qRound(c.x() - kTapSide / 2.0), qRound(c.y() - kTapSide / 2.0));
}

void SimpleCheckBoxItem::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(appFont(FontSize::small));
  p.setPen(_titleColor);
  p.drawText(textRectAfterBox(this), Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine, _title);
}

void SimpleCheckBoxItem::mousePressEvent(QMouseEvent* event) { event->setAccepted(event->button() == Qt::LeftButton); }

void SimpleCheckBoxItem::mouseReleaseEvent(QMouseEvent* event) {
  // The value asked for is the opposite of _given, the one last handed over by the owner, and not
  // of the box's own state.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) _box->changeValue(!_given);
}

// ---- ListCheckBox ----

ListCheckBox::ListCheckBox(const QString& title, bool value, std::function<void(bool)> changeAction, int titleSize,
                           QWidget* parent)
    : QWidget(parent), _title(title), _value(value), _onChange(std::move(changeAction)), _titleSize(titleSize) {
  setMinimumHeight(48);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // A click keeps the focus where it was, as on the kit's buttons; Tab stops here.
  setFocusPolicy(Qt::TabFocus);
}

void ListCheckBox::setValue(bool value) {
  if (_value == value) return;
  _value = value;
  update();
}

QSize ListCheckBox::sizeHint() const {
  // Room for the title, the tap square and 8 px: 4 are the gap before the text and 4 are spare. A
  // title 100 px wide asks for 148, and textRectAfterBox() then leaves it 104.
  return QSize(QFontMetrics(appFont(_titleSize)).horizontalAdvance(_title) + kTapSide + 8, 48);
}

void ListCheckBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintBox(p, leadingCentre(this), _value);
  p.setFont(appFont(_titleSize));
  p.setPen(FColors::secondaryTextColor);
  p.drawText(textRectAfterBox(this), Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine, _title);
}

void ListCheckBox::mousePressEvent(QMouseEvent* event) { event->setAccepted(event->button() == Qt::LeftButton); }

void ListCheckBox::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  flip();
}

void ListCheckBox::keyPressEvent(QKeyEvent* event) {
  // A held key repeats, and each repeat would flip the value again. Repeats are therefore
  // swallowed without a flip, while other keys, and Space with a modifier, go on to the base
  // class.
  if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
    if (!event->isAutoRepeat()) flip();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Mouse and keyboard share this path. The callback comes last, so it finds the new value already
// stored.
void ListCheckBox::flip() {
  _value = !_value;
  update();
  if (_onChange) _onChange(_value);
}

}  // namespace app
