/*
 * A chip that can be tapped or triggered from the keyboard and fades its fill between a chosen and
 * an unchosen colour. A multiple-choice chip keeps its own checked state, while a single-choice
 * chip asks a callback whether its option is the chosen one. Both go through isChosen(), which
 * drives the fade and the painting. Taps and keys meet in tap(), which updates the chip first and
 * then tells the owner.
 */
#include "app/common/widget/form_toggle_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"

namespace app {

FormToggleView::FormToggleView(bool checked, bool disabled, localdb::FormToggle option, std::function<void()> onTap,
                               std::function<bool(const localdb::FormToggle&)> isChosen, bool singleChoice,
                               QWidget* parent)
    : QWidget(parent),
      option_(std::move(option)),
      checked_(checked),
      disabled_(disabled),
      singleChoice_(singleChoice),
      onTap_(std::move(onTap)),
      isChosen_(std::move(isChosen)) {
  setObjectName(QStringLiteral("formToggle"));
  setCursor(disabled ? Qt::ArrowCursor : Qt::PointingHandCursor);
  // Tab focus only: a click operates the chip without moving the keyboard focus to it.
  if (!disabled) setFocusPolicy(Qt::TabFocus);
  setAccessibleName(title());
  fade_ = new QVariantAnimation(this);
  fade_->setDuration(fadeMs);
  fade_->setEasingCurve(QEasingCurve::OutCubic);
  connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    fill_ = v.value<QColor>();
    update();
  });
  // The explicit this-> is needed because the constructor parameter isChosen hides the method.
  // Both values are set directly, so the chip first appears in its right colour without a fade.
  shownChosen_ = this->isChosen();
  fill_ = targetFill();
}

// For a single-choice chip this changes only the stored flag, since isChosen() answers from the
// callback.
void FormToggleView::setChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  fadeToTarget();
}

void FormToggleView::setOption(localdb::FormToggle option, bool singleChoice) {
  if (option == option_ && singleChoice == singleChoice_) return;
  option_ = std::move(option);
  singleChoice_ = singleChoice;
  setAccessibleName(title());
  fadeToTarget();
}

QColor FormToggleView::targetFill() const {
  if (disabled_) return FColors::secondaryBackground;
  return isChosen() ? FColors::togglePressedButton : FColors::toggleButton;
}

void FormToggleView::fadeToTarget() {
  const bool chosen = isChosen();
  // With the same answer and no fade under way, the colour is set at once, which also picks up a
  // new palette. In other cases the fade restarts from the colour now on screen, so a quick second
  // tap turns back without a jump.
  if (chosen == shownChosen_ && fade_->state() != QAbstractAnimation::Running) {
    fill_ = targetFill();
    update();
    return;
  }
  shownChosen_ = chosen;
  fade_->stop();
  fade_->setStartValue(fill_);
  fade_->setEndValue(targetFill());
  fade_->start();
}

// A chip counts as single-choice by the caller's flag or by its parent key, so options under these
// two keys are single-choice even when the flag is false.
bool FormToggleView::isSingleChoice() const {
  const std::string parent = option_.parentKey.value_or(std::string());
  return singleChoice_ || parent == "trade" || parent == "property";
}

// The shortened text is only for display and the accessible name; option_ keeps its full title for
// the callback.
QString FormToggleView::title() const {
  QString text = QString::fromStdString(option_.title.value_or(std::string()));
  if (option_.parentKey.value_or(std::string()) == "trade") text.remove(QStringLiteral("متقاضی "));
  return text;
}

bool FormToggleView::isChosen() const {
  // Without a callback a single-choice chip is never shown as chosen.
  if (isSingleChoice()) return isChosen_ ? isChosen_(option_) : false;
  return checked_;
}

QSize FormToggleView::sizeHint() const { return {120, 40}; }

void FormToggleView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool chosen = isChosen();
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  // At the hinted height of 40 the box is 38 high and the radius 19, a full pill. Taller chips
  // stop at 20.
  const qreal radius = std::min(box.height() / 2, 20.0);
  // Between fades the fill follows the chip's answer and the palette (day and night) directly;
  // a radio chip's answer may change without a call here.
  if (fade_->state() != QAbstractAnimation::Running) {
    shownChosen_ = chosen;
    fill_ = targetFill();
  }
  const QColor fill = fill_;
  QColor text = chosen ? QColor(Qt::white) : FColors::toggleTextButton;
  if (disabled_) text = FColors::primaryTextColor;
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(box, radius, radius);
  p.setPen(text);
  p.setFont(appFont(15));
  p.drawText(box.adjusted(6, 0, -6, 0), Qt::AlignCenter | Qt::TextSingleLine,
             p.fontMetrics().elidedText(title(), Qt::ElideRight, int(box.width()) - 12));
}

// The control acts on the release, and its press is its own: passed on, a sheet, pager or
// card behind would take it for the start of a drag or a long press of theirs.
void FormToggleView::mousePressEvent(QMouseEvent* event) { event->setAccepted(event->button() == Qt::LeftButton); }

// A release outside the chip cancels the tap.
void FormToggleView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  tap();
}

void FormToggleView::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // Other keys go to the base class, which leaves them unaccepted so that a parent can use them.
  if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space) return QWidget::keyPressEvent(event);
  tap();
}

void FormToggleView::tap() {
  if (disabled_) return;
  if (!isSingleChoice()) checked_ = !checked_;
  // A single-choice chip is asked for its answer here before onTap_ has run, so a choice made by
  // that callback shows at the next paint. onTap_ comes last, and no member is used after it
  // returns.
  fadeToTarget();
  if (onTap_) onTap_();
}

}  // namespace app
