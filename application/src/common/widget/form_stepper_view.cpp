/*
 * Shows a title beside a pill-shaped box holding a plus button, the current number and a minus
 * button. A click goes through step(), which stops at zero, updates the number through setValue()
 * and then reports it to the callback. Colours are written into style sheets, so they are rebuilt
 * on palette and style changes, while the pill itself is painted by the outer widget behind the
 * box.
 */
#include "app/common/widget/form_stepper_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"

namespace app {

namespace {
constexpr int kBoxWidth = 200;
constexpr int kStepperBoxHeight = 45;
}  // namespace

FormStepperView::FormStepperView(localdb::FormInput input, const QString& title,
                                 std::function<void(std::int64_t)> onChanged, std::int64_t value, QWidget* parent)
    : QWidget(parent), _input(std::move(input)), _onChanged(std::move(onChanged)), _value(value) {
  setObjectName(QStringLiteral("formStepper"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 4, 4, 4);
  _title = new QLabel(title, this);
  _title->setObjectName(QStringLiteral("formStepperTitle"));
  _title->setFont(appFont(16));
  row->addWidget(_title, 1);

  _box = new QWidget(this);
  _box->setObjectName(QStringLiteral("formStepperBox"));
  _box->setFixedSize(kBoxWidth, kStepperBoxHeight);
  auto* inner = new QHBoxLayout(_box);
  inner->setContentsMargins(6, 0, 6, 0);
  // The buttons are children of _box and not of the outer widget, because they are placed by the
  // box's inner layout.
  auto makeButton = [this](const QString& glyph, const char* name) {
    auto* b = new QToolButton(_box);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(glyph);
    b->setFont(appFont(24, QFont::Bold));
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(40, 40);
    return b;
  };
  _plus = makeButton(QStringLiteral("+"), "formStepperPlus");
  _minus = makeButton(QStringLiteral("−"), "formStepperMinus");
  _shown = new QLabel(QString::number(_value), _box);
  _shown->setObjectName(QStringLiteral("formStepperValue"));
  _shown->setAlignment(Qt::AlignCenter);
  _shown->setFont(appFont(22, QFont::Bold));
  inner->addWidget(_plus);
  inner->addWidget(_shown, 1);
  inner->addWidget(_minus);
  row->addWidget(_box);

  connect(_plus, &QToolButton::clicked, this, [this] { step(1); });
  connect(_minus, &QToolButton::clicked, this, [this] { step(-1); });
  restyle();
}

// For values that come from outside: it updates the number without calling _onChanged and applies
// no lower bound. Only step() reports back, so a caller can set a value from its own callback
// without a loop.
void FormStepperView::setValue(std::int64_t value) {
  _value = value;
  _shown->setText(QString::number(_value));
}

// From 1, minus gives 0 and reports it; another minus returns before the callback, so no unchanged
// value is reported. The callback runs last and finds the new number already stored and shown.
void FormStepperView::step(int delta) {
  if (delta < 0 && _value <= 0) return;
  setValue(_value + delta);
  if (_onChanged) _onChanged(_value);
}

// Style sheets hold the colours as fixed text and would keep the old ones after a change between
// day and night. Setting them on the children sends the style change to those children, not to
// this widget, so changeEvent() does not call back into here endlessly.
void FormStepperView::restyle() {
  const QString text = FColors::primaryTextColor.name();
  _title->setStyleSheet(QStringLiteral("color: %1;").arg(text));
  _shown->setStyleSheet(QStringLiteral("color: %1;").arg(text));
  const QString button = QStringLiteral("QToolButton { color: %1; border: none; background: transparent; }").arg(
      FColors::cardTitle.name());  // blue 900 by day, light blue on the night input
  _plus->setStyleSheet(button);
  _minus->setStyleSheet(button);
}

void FormStepperView::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) restyle();
  QWidget::changeEvent(event);
}

void FormStepperView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(FColors::primaryInputBg);
  // The geometry of _box is in this widget's coordinates, which is what the painter needs. With a
  // height of 45 the radius is 22.5, so the ends are half circles.
  const QRectF box = QRectF(_box->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.drawRoundedRect(box, kStepperBoxHeight / 2.0, kStepperBoxHeight / 2.0);
}

}  // namespace app
