#include "app/common/widget/form_toggle_view.h"

#include <QMouseEvent>
#include <QPainter>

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
  setAccessibleName(title());
}

bool FormToggleView::isSingleChoice() const {
  const std::string parent = option_.parentKey.value_or(std::string());
  return singleChoice_ || parent == "trade" || parent == "property";
}

QString FormToggleView::title() const {
  QString text = QString::fromStdString(option_.title.value_or(std::string()));
  if (option_.parentKey.value_or(std::string()) == "trade") text.remove(QStringLiteral("متقاضی "));
  return text;
}

bool FormToggleView::isChosen() const {
  if (isSingleChoice()) return isChosen_ ? isChosen_(option_) : false;
  return checked_;
}

QSize FormToggleView::sizeHint() const { return {120, 40}; }

void FormToggleView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool chosen = isChosen();
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  const qreal radius = std::min(box.height() / 2, 20.0);
  QColor fill = chosen ? FColors::togglePressedButton : FColors::toggleButton;
  QColor text = chosen ? FColors::toggleTextPressedButton : FColors::toggleTextButton;
  if (disabled_) {
    fill = FColors::readonlyInputBg;
    text = FColors::tertiaryTextColor;
  }
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(box, radius, radius);
  p.setPen(text);
  p.setFont(appFont(15));
  p.drawText(box.adjusted(6, 0, -6, 0), Qt::AlignCenter | Qt::TextSingleLine,
             p.fontMetrics().elidedText(title(), Qt::ElideRight, int(box.width()) - 12));
}

void FormToggleView::mouseReleaseEvent(QMouseEvent* event) {
  if (disabled_ || event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  if (!isSingleChoice()) checked_ = !checked_;
  update();
  if (onTap_) onTap_();
}

}  // namespace app
