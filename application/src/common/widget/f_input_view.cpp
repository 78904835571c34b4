/*
 * Two text fields built on FTextField, which supplies the editor, its signals and the frame drawn
 * from look(). The first carries a label and passes edits and focus on to callbacks. The second
 * runs single-line edits through formatters before reporting them, and adds a length limit, hidden
 * text, an error state and tap and submit callbacks. Both work with either a single-line or a
 * multi-line editor, chosen at construction by whether maxLines is 1, so editor-specific setters
 * first ask which one exists.
 */
#include "app/common/widget/f_input_view.h"

#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>

#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/material_colors.h"
#include "common/widget/kit_paint.h"

namespace app {

namespace {
QColor focusBlue() { return materialColor(MaterialSwatch::blue, 500); }
QColor errorRed() { return materialColor(MaterialSwatch::red, 500); }
}  // namespace

// ---- FInputView ----

FInputView::FInputView(const QString& label, int minLines, int maxLines, QWidget* parent)
    : FTextField(maxLines != 1, parent), _labelText(label) {
  setLabel(label, 16);
  setLines(minLines, maxLines);
  setKeyboardType(maxLines == 1 ? KeyboardType::text : KeyboardType::multiline);
  connect(this, &FTextField::textEdited, this, [this](const QString& t) {
    if (_onChange) _onChange(t);
  });
  connect(this, &FTextField::focusGained, this, [this] {
    if (_onFocus) _onFocus();
  });
}

// The base takes text and size together, which is why the label's text is kept in _labelText.
void FInputView::setLabelSize(int size) { setLabel(_labelText, size); }

void FInputView::setTextDirection(std::optional<Qt::LayoutDirection> direction) {
  if (direction) editor()->setLayoutDirection(*direction);
  else editor()->unsetLayoutDirection();
}

// The second colour equals the first unless the editor has the focus, so only focus makes the edge
// stand out. A disabled field is decided first and ignores focus.
FTextField::Look FInputView::look() const {
  const qreal radius = kit::designRadius(27.5);
  if (!isEnabled()) return {FColors::readonlyInputBg, FColors::readonlyInputBg, radius};
  return {FColors::secondaryInputBg, hasEditorFocus() ? focusBlue() : FColors::secondaryInputBg, radius};
}

// ---- FInputView2 ----

FInputView2::FInputView2(const QString& hint, int minLines, int maxLines, QWidget* parent)
    : FTextField(maxLines != 1, parent) {
  setHint(hint);
  setLines(minLines, maxLines);
  setDense(true);
  setKeyboard(std::nullopt);
  if (QLineEdit* line = lineEdit()) {
    _shownText = line->text();
    // For a single line _onChange is called by applyFormatters(), with the formatted text. The
    // multi-line branch connects it straight to the edit signal, and formatters play no part
    // there.
    connect(line, &QLineEdit::textEdited, this, &FInputView2::applyFormatters);
    // textChanged, unlike textEdited, is also emitted for text set from code, so _shownText
    // follows such changes too.
    connect(line, &QLineEdit::textChanged, this, [this](const QString& t) { _shownText = t; });
    connect(line, &QLineEdit::returnPressed, this, [this] {
      if (_onSubmit) _onSubmit(text());
    });
    line->installEventFilter(this);
  } else {
    connect(this, &FTextField::textEdited, this, [this](const QString& t) {
      if (_onChange) _onChange(t);
    });
    // A scroll area gets its mouse events on the viewport. A filter on the editor itself would
    // miss the taps that eventFilter() looks for.
    textEdit()->viewport()->installEventFilter(this);
  }
}

void FInputView2::setAmount(bool amount) {
  _amount = amount;
  applyMaxLength();
}

void FInputView2::setMaxLength(int length) {
  _maxLength = length;
  applyMaxLength();
}

// Both setters end here, so they may be called in either order. With a limit of 9 an amount gets 9
// + 8 / 3 = 11 characters, just enough for "123,456,789"; a plain field gets 9. A multi-line
// editor has no such limit and is left alone.
void FInputView2::applyMaxLength() {
  QLineEdit* line = lineEdit();
  if (!line) return;
  if (_maxLength <= 0) {
    // Zero or less means no limit of ours: 32767 is QLineEdit's own default.
    line->setMaxLength(32767);
    return;
  }
  // An amount's limit is of digits: the thousands' commas the field adds do not take their room.
  line->setMaxLength(_amount ? _maxLength + (_maxLength - 1) / 3 : _maxLength);
}

void FInputView2::setObscure(bool obscure) {
  QLineEdit* line = lineEdit();
  if (!line) return;
  line->setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
  // The hidden characters are shown as "•" whatever the style's own choice.
  line->setStyleSheet(obscure ? QStringLiteral("QLineEdit { lineedit-password-character: 8226; "
                                               "background: transparent; border: none; }")
                              : QString());
  // The three flags are added to or taken from the hints already there, so the others, such as
  // those for a kind of keyboard, survive.
  line->setInputMethodHints(obscure ? (line->inputMethodHints() | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                                       Qt::ImhNoAutoUppercase)
                                    : (line->inputMethodHints() & ~(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                                                                    Qt::ImhNoAutoUppercase)));
}

void FInputView2::setError(bool error) { _error = error; update(); }

void FInputView2::setReadOnly(bool readOnly) {
  if (lineEdit()) lineEdit()->setReadOnly(readOnly);
  else textEdit()->setReadOnly(readOnly);
}

void FInputView2::setCornerRadius(qreal radius) { _radius = radius; update(); }

void FInputView2::setTextAlignment(Qt::Alignment alignment) {
  if (lineEdit()) lineEdit()->setAlignment(alignment);
}

void FInputView2::setFontFamily(const QString& family) {
  // The font is built afresh from the application's font at the current size, so an empty family
  // brings that font back.
  QFont f = appFont(fontSize());
  if (!family.isEmpty()) f.setFamily(family);
  editor()->setFont(f);
}

// With no type given, the kind of editor decides between text and multiline. Plain text is laid
// out from right to left; the other kinds inherit the direction of the parent.
void FInputView2::setKeyboard(std::optional<KeyboardType> type) {
  const bool plain = !type || *type == KeyboardType::text || *type == KeyboardType::multiline;
  setKeyboardType(type.value_or(textEdit() ? KeyboardType::multiline : KeyboardType::text));
  if (plain) editor()->setLayoutDirection(Qt::RightToLeft);
  else editor()->unsetLayoutDirection();
}

// In amount mode the decimal formatter replaces the list instead of joining it. The list is kept
// and applies again once the mode is off.
QList<InputFormatter> FInputView2::activeFormatters() const {
  if (_amount) return {InputFormatter(&DecimalFormatter::formatEditUpdate)};
  return _formatters;
}

// Runs after each edit by the user. The formatters form a chain: each gets the same old value and
// the result of the one before it.
void FInputView2::applyFormatters(const QString& edited) {
  QLineEdit* line = lineEdit();
  const TextEditingValue oldValue = TextEditingValue::collapsedAt(_shownText, static_cast<int>(_shownText.size()));
  TextEditingValue value = TextEditingValue::collapsedAt(edited, line->cursorPosition());
  for (const InputFormatter& format : activeFormatters()) value = format(oldValue, value);
  if (value.text != edited) {
    // setText() emits textChanged, which is held back here. That is why _shownText is written by
    // hand below, and the owner hears of the edit through _onChange.
    const QSignalBlocker block(line);
    line->setText(value.text);
  }
  _shownText = value.text;
  // No caret given: it goes to the end, as after any replacement of the text.
  const int caret = value.selectionExtent >= 0 ? value.selectionExtent : static_cast<int>(value.text.size());
  // setText() leaves the caret at the end, so it is put where the formatters want it. The bound
  // keeps a position past the end of a shortened text in range.
  line->setCursorPosition(qMin(caret, static_cast<int>(value.text.size())));
  update();
  if (_onChange) _onChange(value.text);
}

bool FInputView2::eventFilter(QObject* watched, QEvent* event) {
  // The tap is only observed: the event still goes on to the base class and the editor, which
  // place the caret as usual.
  if (event->type() == QEvent::MouseButtonRelease && _onTap &&
      (watched == lineEdit() || (textEdit() && watched == textEdit()->viewport()))) {
    _onTap();
  }
  return FTextField::eventFilter(watched, event);
}

void FInputView2::setOutlined(bool outlined) {
  _outlined = outlined;
  update();
}

// The first match wins: an error shows red even while the field has the focus, and focus hides the
// resting outline.
FTextField::Look FInputView2::look() const {
  const qreal radius = kit::designRadius(_radius);
  if (_error) return {FColors::secondaryInputBg, errorRed(), radius};
  if (hasEditorFocus()) return {FColors::secondaryInputBg, focusBlue(), radius};
  // Blue grey: 3:1 or more against the dialog's card by day and by night.
  return {FColors::secondaryInputBg, _outlined ? FColors::dark10 : FColors::secondaryInputBg, radius};
}

}  // namespace app
