#include "app/common/widget/f_search_bar.h"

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
  });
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
  return {fill, hasEditorFocus() ? materialColor(MaterialSwatch::blue, 500) : fill, 25};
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
