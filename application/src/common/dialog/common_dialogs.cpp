/*
 * Builds the content of the menu, message, input and check list dialogs and leaves the frame,
 * header and search bar to BaseDialog. Each show fills a DialogInfo whose builder makes the body;
 * BaseDialog calls that builder again after a search, so whatever must survive a rebuild lives in
 * a shared state object rather than in widgets. On a search, BaseDialog runs onSearch first, which
 * narrows the shown list, and the rebuilt body then reads it. Check list ticks are written into
 * the shared items as soon as they are made, so the submit callback needs no arguments.
 */
#include "app/common/dialog/common_dialogs.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app/common/dialog/base_dialog.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/font_size.h"
#include "app/common/values/material_colors.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_check_box.h"
#include "app/common/widget/f_input_view.h"
#include "app/common/widget/simple_menu_widget.h"
#include "app/common/widget/text_label.h"
#include "common/dialog/frame_parts.h"
#include "local_database/entities/user.h"
#include "local_database/util/util.h"

namespace app {

namespace {

// The size of the window the dialog stands over (the screen's when there is none).
QSize screenOf(QWidget* context) {
  // The order matters: the window counts first, then the available part of the primary screen. The
  // fixed size at the end keeps the height limits computed from this result above zero.
  if (context && context->window()) return context->window()->size();
  if (QScreen* screen = QApplication::primaryScreen()) return screen->availableSize();
  return {1280, 800};
}

QLabel* wrappedLabel(const QString& text, int size, const QColor& color, QWidget* parent) {
  QLabel* label = textLabel(text, size, color, parent);
  label->setWordWrap(true);
  return label;
}


}  // namespace

// ---- MenuDialog ----

QList<MenuModel> MenuDialog::filter(const QList<MenuModel>& items, const QString& text) {
  // The typed text passes through fixNumbers and is lower-cased, while titles and descriptions are
  // only lower-cased. Filtering always starts from the list passed in, so deleting a letter brings
  // rows back. An empty text returns the whole list.
  const QString wanted =
      QString::fromStdString(localdb::Util::fixNumbers(text.toStdString())).toLower();
  if (wanted.isEmpty()) return items;
  QList<MenuModel> shown;
  for (const MenuModel& item : items)
    if (item.title.toLower().contains(wanted) || item.description.toLower().contains(wanted)) shown << item;
  return shown;
}

QPointer<ModalRoute> MenuDialog::show(QWidget* context) const {
  // Shared by the search callbacks, the builder and the row actions, which all run after show has
  // returned. The full list stays unchanged; shown is replaced at each search.
  struct State {
    QList<MenuModel> items;
    QList<MenuModel> shown;
    std::function<void(int)> onSelected;
    int maxHeight = 0;
    QPointer<SimpleMenuWidget> firstRow;  // of the rows shown now
  };
  auto state = std::make_shared<State>();
  state->items = items;
  state->shown = items;
  state->onSelected = onSelected;
  // The list may take 72 percent of the window's height: 576 for a window 800 high. Beyond that it
  // scrolls.
  state->maxHeight = qRound(screenOf(context).height() * 0.72);

  DialogInfo info;
  info.width = 550;
  info.title = title;
  info.icon = icon;
  info.hasHeader = hasHeader;
  info.hasDivider = hasHeader;
  // Decided once from the full count, so the search bar does not vanish when a search leaves few
  // rows.
  info.hasSearch = items.size() >= searchFrom;
  if (info.hasSearch) info.onSearch = [state](const QString& text) { state->shown = filter(state->items, text); };
  // Enter in the search field chooses the first row it leaves.
  if (info.hasSearch) info.onSearchEnter = [state](const QString&) {
    // Goes through the row's own tap, so Enter closes the dialog and reports the id just as a
    // click does.
    if (state->firstRow) state->firstRow->tap();
  };
  info.builder = [state](QWidget* parent, const std::function<void()>&) -> QWidget* {
    auto* rows = new QWidget;
    rows->setObjectName(QStringLiteral("menuDialogRows"));
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    int height = 0;
    for (const MenuModel& model : state->shown) {
      auto* row = new SimpleMenuWidget(model, rows);
      // Measured at 550, the width given to the dialog, because the new row has not been laid out
      // yet and has no real width to ask for.
      height += row->heightForWidth(550);
      row->setTapAction([row, state, model] {
        // Positions refer to the whole list, never to the filtered one.
        const int id = MenuModel::reportedId(state->items, model);
        // The id is worked out before the pop and the callback runs after it, so the callback may
        // open another dialog.
        ModalRoute::popOf(row);
        if (state->onSelected) state->onSelected(id);
      });
      column->addWidget(row);
      // The rows of the previous build may still exist, so a non-null pointer is not enough; its
      // parent tells whether it belongs to this build. The first pass of the loop replaces an old
      // row and later passes leave the new one alone.
      if (!state->firstRow || state->firstRow->parentWidget() != rows) state->firstRow = row;
    }
    // With no match the loop does not run, and the pointer could still name a row of the previous
    // build; clearing it makes Enter do nothing.
    if (state->shown.isEmpty()) state->firstRow = nullptr;
    column->addStretch(1);
    QScrollArea* list = frame::scrollingList(parent, rows);
    list->setObjectName(QStringLiteral("menuDialogList"));
    // The list shrinks with the rows: three rows of 50 give 150, while twenty of them, 1000 in
    // all, are held to the limit.
    list->setFixedHeight(qMin(height, state->maxHeight));
    return list;
  };
  return BaseDialog(std::move(info)).show(context);
}

// ---- MessageDialog ----

QPointer<ModalRoute> MessageDialog::show(QWidget* context) const {
  // The builder runs with its own copy of the dialog, so it does not depend on this object still
  // existing.
  const MessageDialog dialog = *this;
  DialogInfo info;
  info.width = 550;
  info.title = title;
  info.icon = icon;
  info.builder = [dialog](QWidget* parent, const std::function<void()>&) -> QWidget* {
    auto* body = new QWidget(parent);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!dialog.image.isEmpty()) {
      const QColor color = dialog.imageColor;
      auto* image = new frame::IconView(dialog.image, 120, [color] { return color; }, body);
      image->setObjectName(QStringLiteral("messageDialogImage"));
      column->addWidget(image, 0, Qt::AlignHCenter);
      column->addSpacing(10);
    }
    auto* message = wrappedLabel(QString(), FontSize::big, FColors::secondaryTextColor, body);
    message->setObjectName(QStringLiteral("messageDialogMessage"));
    message->setAlignment(Qt::AlignCenter);
    // Rich text is needed for the line height, so the message must be escaped to show its own
    // angle brackets and ampersands literally. Escaping comes before the newlines become break
    // tags; the other way round, the tags themselves would be shown as text.
    message->setTextFormat(Qt::RichText);
    // Line height 1.4.
    message->setText(QStringLiteral("<div style=\"line-height:140%;\">%1</div>")
                         .arg(dialog.message.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"))));
    column->addWidget(message);
    column->addSpacing(20);
    auto* button = new FButton(dialog.buttonText, body);
    button->setObjectName(QStringLiteral("messageDialogButton"));
    button->setBoxSize(0, 55);
    button->setCornerRadius(22.5);
    const std::function<void()> onPressed = dialog.onPressed;
    button->setTapAction([button, onPressed] {
      ModalRoute::popOf(button);
      if (onPressed) onPressed();
    });
    column->addWidget(button);
    column->addSpacing(10);
    return body;
  };
  return BaseDialog(std::move(info)).show(context);
}

// ---- InputDialog ----

namespace {
// Selects the whole text of the field whenever it gains the focus, also after the click that
// gave it (which would otherwise place the caret).
void selectAllOnFocus(FInputView2* field) {
  // Selects at once, and again on the next turn of the event loop, because a mouse press that
  // brings focus goes on to place the caret and would clear the first selection.
  QObject::connect(field, &FTextField::focusGained, field, [field] {
    const auto select = [field = QPointer<FInputView2>(field)] {
      if (!field) return;
      // The field has either a one-line or a multi-line editor, so the one that exists is used.
      if (QLineEdit* line = field->lineEdit()) {
        line->setSelection(0, static_cast<int>(line->text().size()));
      } else if (QPlainTextEdit* edit = field->textEdit()) {
        edit->selectAll();
      }
    };
    select();
    QTimer::singleShot(0, field, select);
  });
}
}  // namespace

QPointer<ModalRoute> InputDialog::show(QWidget* context) const {
  // The dialog is copied into the builder. The submit button then follows one of two paths:
  // without onChecked it closes and calls onSubmitted; with onChecked the dialog stays open until
  // the answer arrives, and onSubmitted is not called.
  const InputDialog dialog = *this;
  DialogInfo info;
  info.width = 400;
  info.title = title;
  info.icon = titleLeading;
  info.builder = [dialog](QWidget* parent, const std::function<void()>&) -> QWidget* {
    auto* body = new QWidget(parent);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (dialog.details && !dialog.details->isEmpty()) {
      auto* details = wrappedLabel(*dialog.details, FontSize::medium, FColors::tertiaryTextColor, body);
      details->setAlignment(Qt::AlignCenter);
      column->addWidget(details);
      column->addSpacing(30);
    }
    auto* label = wrappedLabel(dialog.label, FontSize::medium, FColors::cardTitle, body);
    column->addWidget(label);
    column->addSpacing(5);
    // A limit of zero or less would leave no line to type in, so it counts as one.
    const int maxLines = qMax(1, dialog.maxLines);
    auto* field = new FInputView2(QString(), 1, maxLines, body);
    field->setObjectName(QString::fromLatin1(fieldName));
    field->setKeyboard(dialog.keyboardType);
    field->setFontSize(20);
    field->setTextAlignment(Qt::AlignCenter);
    field->setCornerRadius(25);
    if (dialog.initialValue) field->setText(*dialog.initialValue);
    // Connected before the field first gets the focus, so an initial value is selected when the
    // dialog opens and the first key typed replaces it.
    selectAllOnFocus(field);
    column->addWidget(field);
    // Why the text was refused, in the error colour; hidden until then.
    QLabel* refusal = refusalLabel(QString(), body);
    refusal->setObjectName(QString::fromLatin1(refusalName));
    column->addSpacing(8);
    column->addWidget(refusal);
    column->addSpacing(12);
    auto* submit = new FButton(QStringLiteral("ثبت"), body);
    submit->setObjectName(QString::fromLatin1(submitName));
    submit->setBoxSize(0, 55);
    submit->setCornerRadius(27.5);
    const auto onSubmitted = dialog.onSubmitted;
    const auto onChecked = dialog.onChecked;
    // Held by a shared pointer because the answer may arrive after the dialog and this lambda are
    // gone, and it still writes to the flag.
    auto waiting = std::make_shared<bool>(false);
    submit->setTapAction([submit, field, refusal, onSubmitted, onChecked, waiting] {
      // As typed: the callers check the text themselves.
      const QString text = field->text();
      // The text was read above, before the pop, since the field belongs to the dialog being
      // closed.
      if (!onChecked) {
        ModalRoute::popOf(submit);
        if (onSubmitted) onSubmitted(text);
        return;
      }
      // While a check is running, further presses are ignored, so one text is not sent twice. The
      // answer clears the flag first, which lets the user submit again after a refusal.
      if (*waiting) return;
      *waiting = true;
      const QPointer<FButton> button = submit;
      const QPointer<QLabel> reason = refusal;
      const QPointer<FInputView2> input = field;
      // An empty optional means accepted and closes the dialog; a string is the reason for the
      // refusal, shown under the field with the error mark. The widgets are held by QPointer since
      // the check may answer at any later time.
      onChecked(text, [button, reason, input, waiting](const std::optional<QString>& refused) {
        *waiting = false;
        if (!button) return;  // the dialog has gone meanwhile
        if (!refused) {
          ModalRoute::popOf(button);
          return;
        }
        if (reason) {
          reason->setText(*refused);
          reason->show();
        }
        if (input) {
          input->setError(true);
          input->setFocus();
        }
      });
    });
    // Typing again takes the refusal away.
    QObject::connect(field, &FTextField::textEdited, refusal, [field, refusal] {
      refusal->hide();
      field->setError(false);
    });
    column->addWidget(submit);
    // Enter in a one-line field sends it as "ثبت" does.
    if (QLineEdit* line = field->lineEdit())
      QObject::connect(line, &QLineEdit::returnPressed, submit, &QAbstractButton::click);
    return body;
  };
  // The field is created inside the builder, so it is looked up by object name once the route
  // exists. If push gave no route, there is nothing to focus.
  QPointer<ModalRoute> route = BaseDialog(std::move(info)).show(context);
  // Typing goes to the field at once.
  if (route)
    if (auto* field = route->findChild<FInputView2*>(QString::fromLatin1(fieldName)))
      field->editor()->setFocus(Qt::OtherFocusReason);
  return route;
}

// ---- CheckListItem and CheckListDialog ----

void CheckListItem::setChecked(bool value) {
  // Besides its own flag, the item updates the user it stands for, stored either as a raw or a
  // shared pointer. The pointer form of any_cast returns null for another type, so other data is
  // left as it is. A raw pointer is not owned here and must still be valid at each call.
  isChecked = value;
  if (auto* user = std::any_cast<localdb::User*>(&data)) {
    if (*user) (*user)->checked = value;
  } else if (auto* shared = std::any_cast<std::shared_ptr<localdb::User>>(&data)) {
    if (*shared) (*shared)->checked = value;
  }
}

const QString& CheckListDialog::selectAllText() {
  static const QString text = QStringLiteral("انتخاب همه");
  return text;
}

CheckListDialog::CheckListDialog(CheckListItems items, QString title, QString icon, bool hasSelectAll,
                                 bool singleSelection, std::function<void()> onSubmit)
    : _state(std::make_shared<State>()) {
  // The argument is moved into the state first and shown is then copied from the state, because
  // the argument is no longer usable after the move. Both lists hold pointers to the same items,
  // so a tick made through one is seen in the other.
  _state->items = std::move(items);
  _state->shown = _state->items;
  _state->title = std::move(title);
  _state->icon = std::move(icon);
  _state->hasSelectAll = hasSelectAll;
  _state->singleSelection = singleSelection;
  _state->onSubmit = std::move(onSubmit);
}

void CheckListDialog::search(const QString& text) {
  // Only the shown list changes here; items hidden by a search keep their ticks.
  if (text.isEmpty()) {
    _state->shown = _state->items;
    return;
  }
  // Compared as typed: case and digits as they are.
  CheckListItems shown;
  for (const auto& item : _state->items)
    if (item->title.contains(text)) shown << item;
  _state->shown = shown;
}

void CheckListDialog::toggle(const std::shared_ptr<CheckListItem>& item, bool value) {
  if (_state->singleSelection) {
    // Every row, hidden ones too, so that one row at most stays ticked.
    for (const auto& other : _state->items) other->setChecked(false);
  }
  // Set after the clearing loop, which resets this item as well. With single selection, clicking B
  // while A is ticked clears A and ticks B; clicking A again passes false and leaves nothing
  // ticked.
  item->setChecked(value);
}

void CheckListDialog::toggleAll(bool value) {
  // Works on the rows left by the search: with 3 of 20 items shown, 3 are changed and the other 17
  // keep their state.
  for (const auto& item : _state->shown) item->setChecked(value);
}

bool CheckListDialog::allShownChecked() const {
  // Without this an empty result would count as fully ticked, and the select-all row would appear
  // checked above no rows.
  if (_state->shown.isEmpty()) return false;
  for (const auto& item : _state->shown)
    if (!item->isChecked) return false;
  return true;
}

namespace {
// A row of the check list, 40 high: the box, a gap of 10 and the title; a click anywhere on
// it toggles it.
class CheckRow : public QWidget {
 public:
  // The row keeps the value it was made with and never updates it. A toggle changes the item, and
  // the rebuild that follows makes new rows with the new value.
  CheckRow(const QString& title, bool value, std::function<void(bool)> onToggle, QWidget* parent)
      : QWidget(parent), _value(value), _onToggle(std::move(onToggle)) {
    setFixedHeight(40);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // A click on the box reports the box's new value, while a click elsewhere on the row reports
    // the opposite of the stored one; both reach the same callback.
    _box = new FCheckBox(value, [this](bool v) { _onToggle(v); }, this);
    row->addWidget(_box);
    row->addSpacing(10);
    auto* label = wrappedLabel(title, FontSize::big, FColors::secondaryTextColor, this);
    label->setWordWrap(false);
    row->addWidget(label, 1);
  }
  FCheckBox* box() const { return _box; }

 protected:
  // QWidget ignores a press by default and passes it to the parent; accepting it keeps the
  // following release with this row.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Letting go outside the row cancels the click, as with an ordinary button.
    if (rect().contains(event->position().toPoint())) _onToggle(!_value);
  }

 private:
  bool _value;
  std::function<void(bool)> _onToggle;
  FCheckBox* _box;
};
}  // namespace

QPointer<ModalRoute> CheckListDialog::show(QWidget* context) {
  // Drops the filter of an earlier show, since the search field starts anew while the state object
  // is kept.
  _state->shown = _state->items;
  _state->screen = screenOf(context);
  // The rows' actions live as long as the dialog, whatever becomes of this object.
  auto self = std::make_shared<CheckListDialog>(*this);

  DialogInfo info;
  info.width = 550;
  info.title = _state->title;
  info.icon = _state->icon;
  // Taken from the full list, so the search bar stays for the life of the dialog.
  info.hasSearch = _state->items.size() >= searchFrom;
  if (info.hasSearch) info.onSearch = [self](const QString& text) { self->search(text); };
  info.builder = [self](QWidget* parent, const std::function<void()>& rebuild) -> QWidget* {
    const auto& state = *self->_state;
    // An empty list with a text set for it shows just that text, without a submit button. If no
    // text is set, the ordinary body follows, 70 high.
    if (state.items.isEmpty() && !state.emptyText.isEmpty()) {
      auto* box = new QWidget(parent);
      auto* column = new QVBoxLayout(box);
      column->setContentsMargins(20, 30, 20, 40);
      auto* empty = emptyListLabel(state.emptyText, box);
      empty->setObjectName(QString::fromLatin1(emptyName));
      column->addWidget(empty);
      return box;
    }
    // Counts all items, not the shown ones, so the dialog keeps its height during a search. Four
    // items give 290; ten would give 620, which a window 800 high limits to 480.
    const int height = qMin(static_cast<int>(state.items.size()) * 55 + 70, qRound(state.screen.height() * 0.6));
    auto* body = new QWidget(parent);
    body->setFixedHeight(height);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* rows = new QWidget;
    auto* list = new QVBoxLayout(rows);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    // Ticking everything would contradict single selection, so the row is left out there even when
    // asked for.
    if (state.hasSelectAll && !state.singleSelection) {
      const bool all = self->allShownChecked();
      auto* row = new CheckRow(selectAllText(), all,
                               [self, rebuild](bool v) {
                                 self->toggleAll(v);
                                 rebuild();
                               },
                               rows);
      row->setObjectName(QString::fromLatin1(selectAllName));
      list->addWidget(row);
    }
    for (int i = 0; i < state.shown.size(); ++i) {
      const std::shared_ptr<CheckListItem> item = state.shown[i];
      // The item is changed before rebuild is called, because the new rows, and the select-all row
      // above them, read their ticks from the items. The lambda holds the item itself, so a
      // changed filter can't shift it to another one.
      auto* row = new CheckRow(item->title, item->isChecked,
                               [self, rebuild, item](bool v) {
                                 self->toggle(item, v);
                                 rebuild();
                               },
                               rows);
      // The number is the position among the shown rows, so the same item can have another name
      // after a search.
      row->setObjectName(QStringLiteral("checkListRow_%1").arg(i));
      list->addWidget(row);
    }
    list->addStretch(1);
    QScrollArea* area = frame::scrollingList(body, rows);
    area->setObjectName(QStringLiteral("checkListRows"));
    column->addWidget(area, 1);

    auto* submit = new FButton(QStringLiteral("ثبت"), body);
    submit->setObjectName(QString::fromLatin1(submitName));
    submit->setBoxSize(0, 65);
    submit->setMargin(QMargins(5, 5, 5, 5));
    submit->setCornerRadius(25);
    // Closed first, so that onSubmit may open another dialog. The state is reached through self,
    // which keeps it alive here.
    submit->setTapAction([submit, self] {
      ModalRoute::popOf(submit);
      if (self->_state->onSubmit) self->_state->onSubmit();
    });
    column->addWidget(submit);
    return body;
  };
  return BaseDialog(std::move(info)).show(context);
}

}  // namespace app
