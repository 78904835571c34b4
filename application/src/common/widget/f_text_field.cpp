/*
 * A text field that wraps one Qt editor, a single-line or a multi-line one chosen at construction,
 * and paints its own box and label around it. Setters store a value, then call layoutEditor() to
 * move the editor and, where the height may change, updateGeometry() so the parent layout asks
 * sizeHint() again. The editor's ground is transparent, so paintEvent() supplies the fill, outline
 * and label behind it. Text and focus changes in the editor come back through signals and an event
 * filter, and trigger the repaint that moves the label between its resting and floating places.
 */
#include "app/common/widget/f_text_field.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextOption>

#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"

namespace app {

namespace {
constexpr int kSidePadding = 14;
constexpr int kLabelTop = 5;

// Runs on every paint through syncEditorLook(), so the comparison matters: setPalette() asks the
// editor for another repaint, and an unconditional call would keep painting going. All three
// colour groups are set, so the editor looks the same active, inactive and disabled.
void setEditorColors(QWidget* editor, const QColor& text, const QColor& hint) {
  QPalette pal = editor->palette();
  // The grounds count too: by night the application palette's own text may already be these
  // colours while its ground is opaque, and the field's label stands behind the editor.
  if (pal.color(QPalette::Text) == text && pal.color(QPalette::PlaceholderText) == hint &&
      pal.color(QPalette::Base) == Qt::transparent && pal.color(QPalette::Window) == Qt::transparent)
    return;
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    pal.setColor(group, QPalette::Text, text);
    pal.setColor(group, QPalette::PlaceholderText, hint);
    pal.setColor(group, QPalette::Base, Qt::transparent);
    pal.setColor(group, QPalette::Window, Qt::transparent);
  }
  editor->setPalette(pal);
}
}  // namespace

// Exactly one of _line and _multi is created here, and the other methods pick their branch by
// testing _line. The editor must exist before setFontSize() and syncEditorLook() at the end, since
// both reach it through editor().
FTextField::FTextField(bool multiLine, QWidget* parent) : QWidget(parent) {
  if (multiLine) {
    _multi = new QPlainTextEdit(this);
    _multi->setFrameShape(QFrame::NoFrame);
    // Tab leaves the field as it leaves a line: typed into a form, it would trap the keyboard.
    _multi->setTabChangesFocus(true);
    _multi->viewport()->setAutoFillBackground(false);
    QTextOption option = _multi->document()->defaultTextOption();
    option.setAlignment(Qt::AlignHCenter);
    _multi->document()->setDefaultTextOption(option);
    // QPlainTextEdit has no signal for typed changes alone, so in this branch setText() also ends
    // in textEdited. The single-line branch forwards QLineEdit::textEdited, which stays silent for
    // setText().
    connect(_multi, &QPlainTextEdit::textChanged, this, [this] {
      update();
      emit textEdited(_multi->toPlainText());
    });
  } else {
    _line = new QLineEdit(this);
    _line->setFrame(false);
    _line->setAlignment(Qt::AlignCenter);
    // The label floats or rests depending on whether there is text, so each change repaints the
    // whole field and not just the editor.
    connect(_line, &QLineEdit::textChanged, this, [this] { update(); });
    connect(_line, &QLineEdit::textEdited, this, &FTextField::textEdited);
  }
  editor()->setAutoFillBackground(false);
  editor()->installEventFilter(this);
  // Focus given to the field lands in the editor, which is why hasEditorFocus() asks the editor.
  setFocusProxy(editor());
  setFontSize(18);
  syncEditorLook();
}

QWidget* FTextField::editor() const { return _line ? static_cast<QWidget*>(_line) : _multi; }

QString FTextField::text() const { return _line ? _line->text() : _multi->toPlainText(); }

void FTextField::setText(const QString& text) {
  if (_line) _line->setText(text);
  else _multi->setPlainText(text);
}

bool FTextField::hasEditorFocus() const { return editor()->hasFocus(); }

void FTextField::setMargin(const QMargins& margin) {
  _margin = margin;
  updateGeometry();
  layoutEditor();
}

void FTextField::setFontSize(int size) {
  _fontSize = size;
  editor()->setFont(appFont(size));
  updateGeometry();
  layoutEditor();
}

void FTextField::setLabel(const QString& label, int size) {
  _label = label;
  _labelSize = size;
  updateGeometry();
  layoutEditor();
}

void FTextField::setHint(const QString& hint) {
  if (_line) _line->setPlaceholderText(hint);
  else _multi->setPlaceholderText(hint);
}

// The hints replace any earlier ones and guide an on-screen keyboard. Nothing here checks the text
// itself, so a caller that needs a number must still validate it.
void FTextField::setKeyboardType(KeyboardType type) {
  Qt::InputMethodHints hints = Qt::ImhNone;
  switch (type) {
    case KeyboardType::number: hints = Qt::ImhFormattedNumbersOnly; break;
    case KeyboardType::phone: hints = Qt::ImhDialableCharactersOnly; break;
    case KeyboardType::email: hints = Qt::ImhEmailCharactersOnly; break;
    case KeyboardType::url: hints = Qt::ImhUrlCharactersOnly; break;
    case KeyboardType::multiline: hints = Qt::ImhMultiLine; break;
    case KeyboardType::text: break;
  }
  editor()->setInputMethodHints(hints);
}

void FTextField::setLines(int minLines, int maxLines) {
  // maxLines is not stored; when positive it only caps the minimum. setLines(5, 3) gives 3,
  // setLines(2, 0) gives 2, and setLines(0, 0) is raised to 1.
  _minLines = qMax(1, maxLines > 0 ? qMin(minLines, maxLines) : minLines);
  updateGeometry();
  layoutEditor();
}

void FTextField::setDense(bool dense) {
  _dense = dense;
  updateGeometry();
  layoutEditor();
}

void FTextField::setTrailing(QWidget* view) {
  // The field owns its trailing view. The old one goes through deleteLater() because the swap may
  // come from a handler of that very view. Passing the same view again keeps it, and passing null
  // removes it.
  if (_trailing && _trailing != view) _trailing->deleteLater();
  _trailing = view;
  if (view) {
    view->setParent(this);
    view->show();
  }
  layoutEditor();
}

void FTextField::setLeftReserve(int pixels) {
  _leftReserve = pixels;
  layoutEditor();
}

QColor FTextField::textColor() const { return FColors::primaryTextColor; }
QColor FTextField::labelColor() const { return FColors::inputTextHint; }
QColor FTextField::hintColor() const { return FColors::inputTextHint; }

// The height here and the placement in layoutEditor() use the same label and line metrics, so
// change them together. A dense field with three lines of 20 pixels and no label asks for 60 + 16
// = 76 plus the margins.
QSize FTextField::sizeHint() const {
  const int lineHeight = QFontMetrics(appFont(_fontSize)).lineSpacing();
  int h = lineHeight * (_multi ? _minLines : 1) + (_dense ? 16 : 24);
  // A floating label is drawn at three quarters of its size in integer arithmetic: 16 gives 12, 18
  // gives 13. layoutEditor() and paintEvent() repeat the same expression and must agree with it.
  if (!_label.isEmpty()) h += kLabelTop + QFontMetrics(appFont(_labelSize * 3 / 4)).height();
  return QSize(240, h + _margin.top() + _margin.bottom());
}

QSize FTextField::minimumSizeHint() const { return QSize(80, sizeHint().height()); }

// The half-pixel inset puts the one-pixel outline on pixel centres, so it stays sharp and inside
// the widget.
QRectF FTextField::boxRect() const { return QRectF(rect().marginsRemoved(_margin)).adjusted(0.5, 0.5, -0.5, -0.5); }

bool FTextField::labelFloats() const { return hasEditorFocus() || !text().isEmpty(); }

// Places the trailing view first, then gives the editor what is left. The room for a floating
// label is kept whenever a label is set, so the editor does not jump when the label moves.
void FTextField::layoutEditor() {
  const QRect box = rect().marginsRemoved(_margin);
  int top = box.top();
  if (!_label.isEmpty()) top += kLabelTop + QFontMetrics(appFont(_labelSize * 3 / 4)).height();
  int left = box.left() + kSidePadding + _leftReserve;
  int right = box.right() - kSidePadding;
  if (_trailing) {
    const QSize s = _trailing->sizeHint();
    // The trailing view sits at the end side, which is the left in a right-to-left layout. With
    // left 14, right 185 and a view 24 wide, left-to-right puts it at 161 and pulls right back to
    // 157, leaving a gap of 4.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int x = rtl ? left : right - s.width();
    _trailing->setGeometry(x, box.center().y() - s.height() / 2, s.width(), s.height());
    if (rtl) left += s.width() + 4;
    else right -= s.width() + 4;
  }
  const int lineHeight = QFontMetrics(appFont(_fontSize)).lineSpacing();
  const int editorHeight = _multi ? box.bottom() - top - 6 : lineHeight + 6;
  // A single line is centred below the label space: with top 0, bottom 49 and an editor 26 high, y
  // is 11. A multi-line editor instead fills the height from 3 pixels below the top.
  const int y = _multi ? top + 3 : top + (box.bottom() - top - editorHeight) / 2;
  // The floor of 10 keeps the editor's size positive while the field is still narrower or lower
  // than its paddings.
  editor()->setGeometry(left, y, qMax(10, right - left), qMax(10, editorHeight));
}

void FTextField::syncEditorLook() { setEditorColors(editor(), textColor(), hintColor()); }

void FTextField::paintEvent(QPaintEvent*) {
  // The colours are read again at paint time, so a change between day and night reaches the editor
  // without a call from outside.
  syncEditorLook();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Look l = look();
  const QRectF box = boxRect();
  p.setPen(QPen(l.outline, 1));
  p.setBrush(l.fill);
  p.drawRoundedRect(box, l.radius, l.radius);
  if (_label.isEmpty()) return;
  p.setPen(labelColor());
  if (labelFloats()) {
    p.setFont(appFont(_labelSize * 3 / 4));
    p.drawText(QRectF(box.left() + kSidePadding, box.top() + kLabelTop, box.width() - 2 * kSidePadding,
                      p.fontMetrics().height()),
               Qt::AlignCenter, _label);
  } else {
    // At rest the label sits where the text will be.
    p.setFont(appFont(_labelSize));
    p.drawText(box.adjusted(kSidePadding, 0, -kSidePadding, 0), Qt::AlignCenter, _label);
  }
}

void FTextField::resizeEvent(QResizeEvent*) { layoutEditor(); }

// Only watches the editor's focus. The base result is returned, so the editor still handles the
// event itself.
bool FTextField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editor()) {
    if (event->type() == QEvent::FocusIn) {
      update();
      emit focusGained();
    } else if (event->type() == QEvent::FocusOut) {
      update();
    }
  }
  return QWidget::eventFilter(watched, event);
}

void FTextField::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange || event->type() == QEvent::LayoutDirectionChange) {
    layoutEditor();
    update();
  }
  QWidget::changeEvent(event);
}

}  // namespace app
