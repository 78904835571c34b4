#include "app/common/widget/f_search_bar.h"

#include <QKeyEvent>

#include <QLineEdit>

#include "app/common/values/f_colors.h"
#include "app/common/values/material_colors.h"
#include "app/common/widget/f_button.h"

namespace app {

namespace {
constexpr qreal kClearRadius = 17.5;
constexpr int kClearInset = 15;
}  // namespace

FSearchBar::FSearchBar(const QString& hint, QWidget* parent) : FTextField(false, parent) {
  setHint(hint);
  setDense(true);
  setKeyboard(std::nullopt);
  lineEdit()->setMaxLength(50);
  _clear = new CircleIcon(QStringLiteral("close"), kClearRadius, this);
  _clear->setIconSize(16);
  _clear->setElevation(0);
  _clear->setFocusPolicy(Qt::NoFocus);
  _clear->setTapAction([this] { clear(); });
  _clear->hide();
  setLeftReserve(kClearInset + static_cast<int>(2 * kClearRadius));
  placeClearButton();
  connect(lineEdit(), &QLineEdit::textChanged, this, [this](const QString& t) {
    _clear->setVisible(!t.isEmpty());
    placeClearButton();
  });
  connect(this, &FTextField::textEdited, this, [this](const QString& t) {
    if (_onChange) _onChange(t);
  });
  connect(lineEdit(), &QLineEdit::returnPressed, this, [this] {
    if (_onSubmit) _onSubmit(text());
    if (_onEnter) _onEnter(text());
  });
  lineEdit()->installEventFilter(this);
}

bool FSearchBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lineEdit() && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down && static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
    // The next control the Tab key would reach outside this field, within what holds it (a dialog,
    // or the page's window), never a page behind a dialog.
    QWidget* scope = this;
    while (scope->parentWidget() && !scope->parentWidget()->isWindow()) scope = scope->parentWidget();
    for (QWidget* next = lineEdit()->nextInFocusChain(); next && next != lineEdit(); next = next->nextInFocusChain()) {
      if (next == this || isAncestorOf(next) || !scope->isAncestorOf(next)) continue;
      if ((next->focusPolicy() & Qt::TabFocus) && next->isVisible() && next->isEnabled()) {
        next->setFocus(Qt::TabFocusReason);
        return true;
      }
    }
  }
  return FTextField::eventFilter(watched, event);
}

void FSearchBar::setFillColor(std::optional<LiveColor> color) { _fill = color; update(); }

void FSearchBar::setKeyboard(std::optional<KeyboardType> type) { setKeyboardType(type.value_or(KeyboardType::text)); }

void FSearchBar::clear() {
  lineEdit()->clear();
  if (_onChange) _onChange(QString());
  if (_onSubmit) _onSubmit(QString());
}

FTextField::Look FSearchBar::look() const {
  const QColor fill = _fill.value_or(FColors::secondaryInputBg);
  if (hasEditorFocus()) return {fill, materialColor(MaterialSwatch::blue, 500), 25};
  // The palette's input fill is the page's own colour by night and nearly so by day: a blue grey
  // edge (3:1 on either) shows where the field is. A fill of the caller's stands out by itself.
  return {fill, _fill ? fill : FColors::dark10, 25};
}

QColor FSearchBar::hintColor() const { return FColors::secondaryTextColor; }

void FSearchBar::paintEvent(QPaintEvent* event) {
  _clear->setColor(FColors::secondaryTextColor);
  _clear->setIconColor(FColors::primaryBackground);
  FTextField::paintEvent(event);
}

void FSearchBar::resizeEvent(QResizeEvent* event) {
  FTextField::resizeEvent(event);
  placeClearButton();
}

void FSearchBar::placeClearButton() {
  const QRectF box = boxRect();
  _clear->move(static_cast<int>(box.left()) + kClearInset, static_cast<int>(box.center().y() - kClearRadius));
}

}  // namespace app
