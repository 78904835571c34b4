/*
 * A vertical wheel of text rows from which one is picked by drag, click, scroll or key. Two values
 * carry the state: index_ is the chosen row, and offset_ is the scroll position in pixels, equal
 * to index_ * rowHeight at rest. User input ends in snapTo, which updates the index at once and
 * lets the animation bring the offset after it. Painting reads only the offset, and setOffset
 * keeps it within the list.
 */
#include "app/common/widget/wheel_picker.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <cmath>

#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/font_size.h"

namespace app {

// Shared by all pickers; when false, snapTo jumps straight to the row.
bool WheelPicker::animate = true;

WheelPicker::WheelPicker(QStringList items, int index, QWidget* parent)
    : QWidget(parent), items_(std::move(items)), snap_(new QVariantAnimation(this)) {
  setFixedHeight(wheelHeight);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::OpenHandCursor);
  snap_->setDuration(150);
  snap_->setEasingCurve(QEasingCurve::OutCubic);
  connect(snap_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setOffset(v.toReal()); });
  index_ = items_.isEmpty() ? 0 : qBound(0, index, static_cast<int>(items_.size()) - 1);
  offset_ = index_ * rowHeight;
}

void WheelPicker::setCurrentIndex(int index) {
  // An empty list would give qBound an upper limit of -1, below its lower one.
  if (items_.isEmpty()) return;
  // A snap still running would overwrite the offset set next.
  snap_->stop();
  const int bounded = qBound(0, index, static_cast<int>(items_.size()) - 1);
  setOffset(bounded * rowHeight);
  if (bounded != index_) {
    index_ = bounded;
    emit currentIndexChanged(index_);
  }
}

void WheelPicker::setOffset(qreal offset) {
  // The last row's offset: 5 items at a rowHeight of 40 give 160, and an empty list gives 0.
  const qreal last = qMax<qreal>(0, (items_.size() - 1) * rowHeight);
  offset_ = qBound<qreal>(0, offset, last);
  update();
}

void WheelPicker::snapTo(int index) {
  if (items_.isEmpty()) return;
  const int bounded = qBound(0, index, static_cast<int>(items_.size()) - 1);
  const bool changed = bounded != index_;
  // Set before the animation runs, so quick repeated keys or notches count from the target row,
  // not from the one passing by.
  index_ = bounded;
  snap_->stop();
  if (animate && isVisible()) {
    snap_->setStartValue(offset_);
    snap_->setEndValue(qreal(bounded * rowHeight));
    snap_->start();
  } else {
    setOffset(bounded * rowHeight);
  }
  // Sent when the turn begins, not when it ends, and not at all if the wheel returns to the same
  // row.
  if (changed) emit currentIndexChanged(index_);
}

void WheelPicker::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(appFont(FontSize::large));
  const qreal centre = height() / 2.0;
  for (int i = 0; i < items_.size(); ++i) {
    // Row i sits at the centre when offset_ equals i * rowHeight.
    const qreal middle = centre + i * rowHeight - offset_;
    if (middle < -rowHeight || middle > height() + rowHeight) continue;
    // Rows fade and shrink a little away from the centre, as on a turning drum.
    const qreal distance = qMin<qreal>(1.0, std::abs(middle - centre) / (rowHeight * 1.5));
    QColor color = FColors::primaryTextColor;
    // One row from the centre distance is about 0.67, so alpha is 0.6; from 1.5 rows on it stays
    // at 0.4.
    color.setAlphaF(1.0 - 0.6 * distance);
    painter.setPen(color);
    painter.save();
    painter.translate(width() / 2.0, middle);
    painter.scale(1.0, 1.0 - 0.25 * distance);
    painter.drawText(QRectF(-width() / 2.0, -rowHeight / 2.0, width(), rowHeight), Qt::AlignCenter, items_[i]);
    painter.restore();
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(FColors::splitterLine);
  painter.drawRect(QRectF(0, height() / 3.0, width(), 1));
  painter.drawRect(QRectF(0, height() * 2.0 / 3.0, width(), 1));
}

void WheelPicker::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  // Otherwise the animation would keep moving the offset under the drag.
  snap_->stop();
  dragging_ = true;
  dragStartY_ = event->position().y();
  dragStartOffset_ = offset_;
  setCursor(Qt::ClosedHandCursor);
  setFocus(Qt::MouseFocusReason);
  event->accept();
}

void WheelPicker::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return QWidget::mouseMoveEvent(event);
  // Measured from the press, not from the last move. Dragging down 30 pixels lowers the offset by
  // 30 and brings earlier rows in.
  setOffset(dragStartOffset_ - (event->position().y() - dragStartY_));
  event->accept();
}

void WheelPicker::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragging_) return QWidget::mouseReleaseEvent(event);
  dragging_ = false;
  setCursor(Qt::OpenHandCursor);
  const qreal moved = event->position().y() - dragStartY_;
  // Movement under 3 pixels counts as a click.
  if (std::abs(moved) < 3) {
    // A click on the row above or below the middle turns to it.
    const qreal fromCentre = event->position().y() - height() / 2.0;
    // With a rowHeight of 40, a click 45 below the centre rounds to one row further on.
    snapTo(index_ + qRound(fromCentre / rowHeight));
  } else {
    // Settles on the nearest row: offset 95 at a rowHeight of 40 gives row 2.
    snapTo(qRound(offset_ / rowHeight));
  }
  event->accept();
}

void WheelPicker::wheelEvent(QWheelEvent* event) {
  // Integer division drops part notches: a delta of 60 gives 0 and the event is left to the
  // parent.
  const int notches = event->angleDelta().y() / 120;
  if (notches == 0) return event->ignore();
  // A positive delta, the wheel turned away from the user, goes to earlier rows.
  snapTo(index_ - notches);
  event->accept();
}

void WheelPicker::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up: snapTo(index_ - 1); break;
    case Qt::Key_Down: snapTo(index_ + 1); break;
    // No range check is needed for these keys, since snapTo bounds the index.
    case Qt::Key_PageUp: snapTo(index_ - rowsShown); break;
    case Qt::Key_PageDown: snapTo(index_ + rowsShown); break;
    case Qt::Key_Home: snapTo(0); break;
    case Qt::Key_End: snapTo(static_cast<int>(items_.size()) - 1); break;
    default: return QWidget::keyPressEvent(event);
  }
  event->accept();
}

}  // namespace app
