#include "app/common/widget/number_input_row.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTimer>

#include <algorithm>

#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/material_colors.h"
#include "local_database/util/util.h"

namespace app {

// --- NumberInputState ---

NumberInputState::NumberInputState(int count, const std::optional<QString>& text, QObject* parent)
    : QObject(parent) {
  boxes_.reserve(static_cast<size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) {
    auto* box = new QLineEdit;
    box->setObjectName(QStringLiteral("numberBox_%1").arg(i));
    box->setMaxLength(1);
    box->setFrame(false);
    box->setAlignment(Qt::AlignCenter);
    box->setInputMethodHints(Qt::ImhDigitsOnly);
    box->setContextMenuPolicy(Qt::NoContextMenu);
    box->setAcceptDrops(false);
    box->setDragEnabled(false);
    box->installEventFilter(this);
    boxes_.emplace_back(box);
  }
  fill(text);
}

NumberInputState::~NumberInputState() {
  // A box placed in a row belongs to the row from then on: deleting it here would run the
  // row's filter on a half-destroyed box.
  for (const QPointer<QLineEdit>& box : boxes_)
    if (box && !box->parent()) delete box.data();
}

QLineEdit* NumberInputState::getController(int index) const {
  if (index < 0 || index >= count()) return nullptr;
  return boxes_[static_cast<size_t>(index)];
}

QWidget* NumberInputState::getFocus(int index) const { return getController(index); }

QString NumberInputState::text() const {
  QString joined;
  for (const QPointer<QLineEdit>& box : boxes_)
    if (box) joined += box->text();
  return joined;
}

void NumberInputState::fill(const std::optional<QString>& text) {
  const QString source = text.value_or(QString());
  for (int i = 0; i < count(); ++i) {
    QLineEdit* box = boxes_[static_cast<size_t>(i)];
    if (!box) continue;
    box->setText(i < source.size() ? QString(source.at(i)) : QString());
    box->deselect();
  }
}

bool NumberInputState::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    // After the click that gave the focus has placed the cursor.
    QPointer<QLineEdit> box = qobject_cast<QLineEdit*>(watched);
    QTimer::singleShot(0, this, [box] {
      if (box && box->hasFocus()) box->selectAll();
    });
  }
  return false;
}

// --- NumberInputRow ---

NumberInputRow::NumberInputRow(int count, int fixed, NumberInputState* state, QWidget* parent)
    : QWidget(parent), count_(count), fixed_(fixed), state_(state) {
  setObjectName(QStringLiteral("numberInputRow"));
  // Digits read left to right, also in the right to left interface.
  setLayoutDirection(Qt::LeftToRight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(2, 0, 2, 0);
  row->setSpacing(1);
  for (int i = 0; state && i < count; ++i) {
    QLineEdit* box = state->getController(i);
    if (!box) continue;
    box->setParent(this);
    box->setFixedHeight(boxHeight);
    box->setMinimumWidth(8);
    box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    box->setEnabled(i >= fixed);
    box->setFocusPolicy(i >= fixed ? Qt::StrongFocus : Qt::NoFocus);
    box->installEventFilter(this);
    connect(box, &QLineEdit::textEdited, this, [this, box](const QString& text) {
      // Typed keys are handled with the key; this catches input methods.
      if (!text.isEmpty() && !box->property("inKey").toBool()) advance(indexOf(box));
    });
    row->addWidget(box, 1);
  }
  setFixedHeight(boxHeight);
}

void NumberInputRow::setObscure(bool obscure) {
  obscure_ = obscure;
  for (int i = 0; state_ && i < state_->count(); ++i)
    if (QLineEdit* box = state_->getController(i)) {
      // The password mode also keeps the character off the clipboard.
      box->setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
      box->update();
    }
}

void NumberInputRow::setDigitsOnly(bool digitsOnly) {
  digitsOnly_ = digitsOnly;
  // The keys are checked as they are typed; the validator also stops what an input method
  // hands over.
  static const QRegularExpression digit(QStringLiteral("[0-9\u06F0-\u06F9\u0660-\u0669]?"));
  for (int i = 0; state_ && i < state_->count(); ++i)
    if (QLineEdit* box = state_->getController(i))
      box->setValidator(digitsOnly ? new QRegularExpressionValidator(digit, box) : nullptr);
}

int NumberInputRow::indexOf(const QObject* box) const {
  for (int i = 0; state_ && i < state_->count(); ++i)
    if (state_->getController(i) == box) return i;
  return -1;
}

std::optional<QString> NumberInputRow::pasteResult(const QString& clipboard) {
  const std::string normalised = localdb::Util::fixNumbers(clipboard.toStdString());
  if (!localdb::StringUtil::isNumeric(normalised)) return std::nullopt;
  const QString text = QString::fromStdString(std::string(localdb::StringUtil::trimmed(normalised)));
  static const QRegularExpression mobile(QStringLiteral(
      R"((0|\+98)?([ ]|,|-|[()]){0,2}9[1|2|3|4]([ ]|,|-|[()]){0,2}(?:[0-9]([ ]|,|-|[()]){0,2}){8})"));
  if (mobile.match(text).hasMatch()) return QStringLiteral("09") + text.right(9);
  if (text.size() == 6) return text;
  return std::nullopt;
}

void NumberInputRow::paste() {
  const std::optional<QString> result = pasteResult(QGuiApplication::clipboard()->text());
  if (result && onPaste_) onPaste_(*result);
}

void NumberInputRow::advance(int index) {
  if (index < 0) return;
  if (index < count_ - 1) {
    if (QWidget* next = state_ ? state_->getFocus(index + 1) : nullptr) next->setFocus(Qt::TabFocusReason);
  } else if (onComplete_) {
    onComplete_();
  }
}

NumberInputRow::~NumberInputRow() {
  // The boxes die with the row as children; their last events are not the row's to handle.
  for (QObject* child : children())
    if (child->isWidgetType()) child->removeEventFilter(this);
}

bool NumberInputRow::eventFilter(QObject* watched, QEvent* event) {
  // A box in its own destruction is no longer a line edit: look it up only once it is one.
  auto* box = qobject_cast<QLineEdit*>(watched);
  if (!box) return QWidget::eventFilter(watched, event);
  const int index = indexOf(watched);
  if (index < 0) return QWidget::eventFilter(watched, event);
  QObject* target = box;  // QObject::event is public: the box's own handling, run by hand

  switch (event->type()) {
    case QEvent::Paint:
      paintBox(box);
      return true;
    case QEvent::MouseButtonPress:
      // A click in an empty box past an empty one types from the first empty box: digits stay
      // together and the last one is not pushed out of the row.
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && box->text().isEmpty() && state_) {
        for (int i = fixed_; i < index; ++i) {
          QLineEdit* earlier = state_->getController(i);
          if (!earlier || !earlier->text().isEmpty()) continue;
          if (QWidget* first = state_->getFocus(i)) first->setFocus(Qt::MouseFocusReason);
          return true;
        }
      }
      [[fallthrough]];
    case QEvent::MouseButtonRelease:
      // The middle button would paste the selection buffer into the box.
      return static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton;
    case QEvent::KeyRelease: {
      const int key = static_cast<QKeyEvent*>(event)->key();
      return key == Qt::Key_Return || key == Qt::Key_Enter;
    }
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->matches(QKeySequence::Paste)) {
        paste();
        return true;
      }
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        // One press submits once: its release and the field's own submit do nothing more.
        if (index == count_ - 1 && !key->isAutoRepeat() && onSubmit_) onSubmit_();
        return true;
      }
      if (key->key() == Qt::Key_Backspace) {
        QPointer<NumberInputRow> self(this);
        target->event(event);
        if (self && index - 1 >= fixed_ && state_)
          if (QWidget* previous = state_->getFocus(index - 1)) previous->setFocus(Qt::BacktabFocusReason);
        return true;
      }
      const QString typed = key->text();
      const bool printable = !typed.isEmpty() && typed.at(0).isPrint() &&
                             !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
      if (printable) {
        if (digitsOnly_ && !std::all_of(typed.begin(), typed.end(), &Utility::isTypedDigit)) return true;
        const QString before = box->text();
        const bool replacing = box->hasSelectedText();
        box->setProperty("inKey", true);
        target->event(event);
        box->setProperty("inKey", false);
        if (!box->text().isEmpty() && (box->text() != before || replacing)) advance(index);
        return true;
      }
      return false;
    }
    default:
      return false;
  }
}

void NumberInputRow::paintBox(QLineEdit* box) {
  QPainter p(box);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF area = QRectF(box->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  shape.addRoundedRect(area, 5, 5);
  p.fillPath(shape, FColors::nightMode ? QColor(Qt::black) : materialColor(MaterialSwatch::blueGrey, 900));
  if (box->hasFocus()) {
    p.setPen(QPen(Qt::white, 1));
    p.drawPath(shape);
  }
  if (box->text().isEmpty()) return;
  p.setPen(Qt::white);
  p.setFont(appFont(26, QFont::Bold));
  p.drawText(box->rect(), Qt::AlignCenter, obscure_ ? QStringLiteral("•") : box->text());
}

}  // namespace app
