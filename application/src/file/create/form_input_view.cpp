/*
 * Shows and edits one input of the file form. The constructor settles the kind from the input's
 * group and key, and buildField() makes the matching field: a chooser, a name with a gender box, a
 * mobile, or plain text. Typed text is checked, shown in its formatted form and sent to the bloc
 * after a pause, while choosers send their event at once. applyState() brings the bloc's value
 * back, but leaves the field alone while a pause is running. _lastText must match what the field
 * shows and _lastReported what the bloc was last told, since refusals and repeat reports are
 * decided by them.
 */
#include "app/file/create/form_input_view.h"

#include <QComboBox>

#include <algorithm>
#include <QDateTime>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include "app/common/dialog/base_dialog.h"
#include "app/common/dialog/common_dialogs.h"
#include "app/common/dialog/f_date_picker.h"
#include "app/common/dialog/tag_dialogs.h"
#include "app/common/util/form_labels.h"
#include "app/common/util/decimal_formatter.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "app/common/values/material_colors.h"
#include "app/common/widget/f_auto_complete.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_input_view.h"
#include "app/file/create/file_bloc.h"
#include "calendar/date_util.h"
#include "local_database/util/util.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"

namespace app {

namespace {

// Used both to choose the kind and to pick the label. A key added here also needs its options in
// optionsOf() and a label in displayText(), where a key without its own line ends up with the
// floor_all labels.
bool isInfoCount(const std::string& group, const std::string& key) {
  return group == "info" && (key == "floor_one" || key == "floor_all" || key == "unit_one" || key == "room");
}

std::int64_t currentJalaliYear() { return calendar::DateUtil::getJalaliYear(QDateTime::currentMSecsSinceEpoch()); }

// An unknown key gives an empty list, on which openOptions() opens nothing.
QVector<FormOption> optionsOf(const std::string& key) {
  if (key == "room") return FormLabels::roomOptions();
  if (key == "unit_one") return FormLabels::unitOptions();
  if (key == "floor_one") return FormLabels::floorOptions();
  if (key == "floor_all") return FormLabels::floorAllOptions();
  if (key == "build_year") return FormLabels::buildYearOptions(currentJalaliYear());
  return {};
}

QString fromStd(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// The order matters: buildField() depends on the kind, the suggestions flag and the rule, and
// applyState() needs the finished field.
FormInputView::FormInputView(FileBloc& bloc, localdb::FormInput input, TextInputAction action, QWidget* parent)
    : QWidget(parent), _bloc(bloc), _input(std::move(input)), _action(action) {
  setObjectName(QStringLiteral("formInput_%1_%2")
                    .arg(fromStd(_input.parentKey.value_or(std::string())), fromStd(_input.key.value_or(std::string()))));
  const std::string group = _input.parentKey.value_or(std::string());
  const std::string key = _input.key.value_or(std::string());
  // City and build_year are choosers in whatever group they appear, while due_date is one only
  // under "tenant" and the counts only under "info".
  if (group == "district" || key == "city" || key == "build_year" || (group == "tenant" && key == "due_date") ||
      isInfoCount(group, key)) {
    _kind = Kind::selection;
  } else if (group == "customer" && key == "name_family") {
    _kind = Kind::name;
    // Decided once, when the view is made. Without a known user the name becomes a plain field and
    // no contacts are offered.
    _suggestions = state().user && state().user->canSeeSensitiveInfo();
  } else if (group == "customer" && key == "mobile_1") {
    _kind = Kind::mobile;
  }
  _rule = TypedInput::ruleOf(_input);
  _debounce = new QTimer(this);
  // Each start() begins the wait anew, so a run of quick keys ends in a single report().
  _debounce->setSingleShot(true);
  _debounce->setInterval(debounceMs);
  connect(_debounce, &QTimer::timeout, this, &FormInputView::report);
  buildField();
  applyState();
}

FormInputView::~FormInputView() {
  // Text still waiting for its pause is dropped here. A caller that wants it sent must call
  // flush() first.
  _debounce->stop();
  // The field's line loses its focus while the widgets below this one go: what it tells then
  // (editing finished) must not reach this view, which is no longer whole.
  if (_field) {
    _field->disconnect(this);
    if (_field->lineEdit()) _field->lineEdit()->disconnect(this);
  }
}

const FileState& FormInputView::state() const { return _bloc.state(); }

QString FormInputView::label() const {
  // Types above 8 are folded onto the lower ones, then those below 5 take the title and the rest
  // the request title. So 10 becomes 2 and shows the title, while 14 becomes 6 and shows the
  // request title; 8 itself is not folded.
  std::int64_t trade = state().tradeType;
  if (trade > 8) trade -= 8;
  return fromStd((trade < 5 ? _input.title : _input.requestTitle).value_or(std::string()));
}

QString FormInputView::text() const { return _field->text(); }

bool FormInputView::wordsAllowed() const {
  const std::string key = _input.key.value_or(std::string());
  return _input.parentKey.value_or(std::string()) == "price" &&
         (key == "price_1" || key == "price_2" || key == "total_price");
}

// Runs once, from the constructor. The words line and the refusal line sit below the field in that
// order and stay hidden until they have text.
void FormInputView::buildField() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  const std::string key = _input.key.value_or(std::string());
  // An absent or non-positive limit falls back to 32767, the default limit of QLineEdit.
  const int maxLength = _input.maxLength && *_input.maxLength > 0 ? int(*_input.maxLength) : 32767;

  if (_kind == Kind::name && _suggestions) {
    auto* auto_ = new FAutoComplete(label(), this);
    // Checked here as the plain fields are, so that a paste too long is refused whole, never cut.
    _maxLength = maxLength;
    auto_->setChangeAction([this](const QString& t) {
      // checkTyped() has already put the old text back, so a refused change must not be reported.
      if (!checkTyped(t).accepted()) return;
      // Suggestions follow every key, so the holder hears every change at once.
      _lastText = t;
      _lastReported = normalised(t);
      _bloc.add(FileInputChangedEvent{_lastReported, _input});
    });
    auto_->setSelectionAction([this](const SuggestionModel& s) {
      _field->editor()->clearFocus();
      _bloc.add(FileCustomerSelectedEvent{s.value.toStdString()});
    });
    _field = auto_;
    offerContacts();
  } else {
    auto* plain = new FInputView(label(), 1, 1, this);
    plain->setFontSize(18);
    _field = plain;
    // A chooser is never typed into. It gets no change handler and no length limit, and so no
    // refusal line further down.
    if (_kind != Kind::selection) {
      // The length is checked here, on what the field would show, so that a paste that does not
      // fit is refused whole rather than cut by the line edit.
      _maxLength = maxLength;
      plain->setChangeAction([this](const QString& t) { onTextChanged(t); });
    }
  }
  QLineEdit* line = _field->lineEdit();
  line->setAlignment(Qt::AlignCenter);

  if (_kind == Kind::selection) {
    line->setReadOnly(true);
    // Reached by Tab (its frame turns blue) and opened by Enter or Space; a click opens it without
    // taking the focus.
    line->setFocusPolicy(Qt::TabFocus);
    line->setContextMenuPolicy(Qt::NoContextMenu);
    line->setCursor(Qt::PointingHandCursor);
    line->installEventFilter(this);
    // Watched as well as the line, because a click on the frame around the line arrives at the
    // field.
    _field->installEventFilter(this);
    _field->setCursor(Qt::PointingHandCursor);
    _clear = new CircleIcon(QStringLiteral("close"), 14);
    _clear->setObjectName(QStringLiteral("formInputClear"));
    _clear->setColor(materialColor(MaterialSwatch::blue, 500));
    _clear->setIconColor(Qt::white);
    _clear->setIconSize(16);
    _clear->setTapAction([this] { clearValue(); });
    _field->setTrailing(_clear);
    line->setLayoutDirection(Qt::RightToLeft);
  } else if (_kind == Kind::mobile) {
    _field->setKeyboardType(KeyboardType::phone);
    line->setLayoutDirection(Qt::LeftToRight);
    _customerFiles = new CircleIcon(QStringLiteral("folder-account"), 18);
    _customerFiles->setObjectName(QStringLiteral("formInputCustomerFiles"));
    _customerFiles->setColor(materialColor(MaterialSwatch::red, 500));
    _customerFiles->setIconColor(Qt::white);
    _customerFiles->setTapAction([this] { openCustomerFiles(); });
    _field->setTrailing(_customerFiles);
  } else {
    const auto type = _input.inputType.value_or(0);
    if (type == 2 || type == 3) _field->setKeyboardType(KeyboardType::number);
    // Matched as part of the key, so name_family reads right to left as well. This branch also
    // serves the name kind, with or without suggestions.
    const bool rtl = key.find("address") != std::string::npos || key.find("name") != std::string::npos;
    line->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
  }
  column->addWidget(_field);

  if (_kind == Kind::name) {
    // Floats over the field instead of sitting in the layout. eventFilter() places it whenever the
    // field is resized, which is why the field is watched below.
    auto* gender = new QComboBox(_field);
    gender->setObjectName(QStringLiteral("formInputGender"));
    gender->addItem(QStringLiteral("آقا"), 1);
    gender->addItem(QStringLiteral("خانم"), 2);
    gender->setFixedSize(70, 50);
    gender->setFont(appFont(14));
    // Drawn in the palette, not as the platform's light box, so that it reads at night too.
    gender->setStyleSheet(
        QStringLiteral("QComboBox { color: %1; background: %2; border: 1px solid %3; border-radius: 8px;"
                       " padding: 0 6px; }"
                       "QComboBox::drop-down { border: none; width: 14px; }"
                       "QComboBox QAbstractItemView { color: %1; background: %4; border: 1px solid %3;"
                       " selection-background-color: %5; selection-color: white; outline: 0; }")
            .arg(FColors::primaryTextColor.name(), FColors::secondaryInputBg.name(), FColors::splitterLine.name(),
                 FColors::primaryBackground.name(), FColors::colorPrimaryDark.name()));
    // activated is emitted only for a choice made by the user, so setCurrentIndex() in
    // applyState() does not send the gender back to the bloc.
    connect(gender, &QComboBox::activated, this, [this, gender](int index) {
      const QVariant value = gender->itemData(index);
      _bloc.add(ContactGenderEvent{value.isValid() ? value.toLongLong() : 1});
    });
    _gender = gender;
    _field->installEventFilter(this);
    // It stands at the field's right end, where a right-to-left line starts: Tab reaches it first.
    QWidget::setTabOrder(gender, line);
  }

  if (wordsAllowed()) {
    _wordsLine = new QLabel(this);
    _wordsLine->setObjectName(QString::fromLatin1(wordsName));
    _wordsLine->setAlignment(Qt::AlignCenter);
    _wordsLine->setWordWrap(true);
    _wordsLine->setFont(appFont(16));
    _wordsLine->setStyleSheet(QStringLiteral("color: %1;").arg(FColors::secondaryTextColor.name()));
    _wordsLine->hide();
    column->addWidget(_wordsLine);
  }

  if (_maxLength > 0) {  // a field typed into through onTextChanged
    _refusalLine = new QLabel(this);
    _refusalLine->setObjectName(QString::fromLatin1(refusalName));
    _refusalLine->setAlignment(Qt::AlignCenter);
    _refusalLine->setWordWrap(true);
    _refusalLine->setFont(appFont(13));
    _refusalLine->setStyleSheet(QStringLiteral("color: %1;").arg(materialColor(MaterialSwatch::red, 500).name()));
    _refusalLine->hide();
    column->addWidget(_refusalLine);
  }

  if (_kind != Kind::selection) {
    connect(_field, &FTextField::focusGained, this, [this] {
      // After the click that gave the focus has placed the caret.
      QTimer::singleShot(0, this, [this] {
        // The focus may have moved on before this delayed call runs.
        if (_field->hasEditorFocus()) _field->lineEdit()->selectAll();
      });
    });
    if (_rule == TypedRule::mobile) {
      // A number left unfinished is said so when the field is left; it is kept for the user to finish.
      connect(line, &QLineEdit::editingFinished, this, [this, line] {
        // An empty field is not an unfinished number and gets no message.
        if (!line->text().isEmpty() && !TypedInput::isMobile(line->text().toStdString()))
          setRefusal(TypedInput::kMobileIncomplete);
      });
    }
    // "Next" walks on in Tab order, while "done" only gives up the focus.
    connect(line, &QLineEdit::returnPressed, this, [this, line] {
      if (_action == TextInputAction::next) focusNextChild();
      else line->clearFocus();
    });
  }
}

// Returning true keeps a handled click or key from the line itself. Other keys, Tab among them,
// pass through, so the keyboard can still leave a chooser.
bool FormInputView::eventFilter(QObject* watched, QEvent* event) {
  if (_kind == Kind::selection && event->type() == QEvent::MouseButtonRelease &&
      (watched == _field || watched == _field->lineEdit())) {
    openChooser();
    return true;
  }
  if (_kind == Kind::selection && watched == _field->lineEdit() && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
      openChooser();
      return true;
    }
  }
  if (watched == _field && event->type() == QEvent::Resize && _gender) {
    // Over the field's right end.
    _gender->move(_field->width() - _gender->width() - 8, (_field->height() - _gender->height()) / 2);
  }
  return QWidget::eventFilter(watched, event);
}

// Turns shown text into the form that is reported and compared. Only currency inputs lose their
// commas ("1,250,000" becomes "1250000"); in other inputs a comma belongs to the text.
std::string FormInputView::normalised(const QString& text) const {
  QString value = text;
  if (_input.currency) value.remove(QLatin1Char(','));
  return localdb::Util::fixNumbers(value.toStdString());
}

// Inputs without a words line ignore the call, and unchanged words skip the label update.
void FormInputView::setWords(const QString& words) {
  if (!_wordsLine || words == _words) return;
  _words = words;
  _wordsLine->setText(words);
  _wordsLine->setVisible(!words.isEmpty());
}

// Use this for text set by the program. If _lastText fell behind the field, the next refusal would
// bring back an outdated text.
void FormInputView::setFieldText(const QString& text) {
  _field->setText(text);
  _lastText = text;
  updateButtons();
}

QString FormInputView::refusal() const { return _refusalLine ? _refusalLine->text() : QString(); }

void FormInputView::setRefusal(const QString& message) {
  if (!_refusalLine || _refusalLine->text() == message) return;
  _refusalLine->setText(message);
  _refusalLine->setVisible(!message.isEmpty());
}

TypedCheck FormInputView::checkTyped(const QString& typed) {
  QLineEdit* line = _field->lineEdit();
  TypedCheck checked = TypedInput::check(_rule, typed, _maxLength);
  if (!checked.accepted()) {
    // The field goes back to what it showed, the caret where it stood, and says why.
    const int caret = line->cursorPosition() - int(typed.size() - _lastText.size());
    line->setText(_lastText);
    line->setCursorPosition(std::clamp(caret, 0, int(_lastText.size())));
  }
  // Set on both outcomes, so that a message left by an earlier key does not outlive the text it
  // was about.
  setRefusal(checked.refusal);
  return checked;
}

void FormInputView::onTextChanged(const QString& typed) {
  QLineEdit* line = _field->lineEdit();
  const TypedCheck checked = checkTyped(typed);
  if (!checked.accepted()) return;
  // A change of more than one character in a mobile is taken as a paste and sent without waiting:
  // going from "0912" to "09121234567" adds seven. Removing several characters at once goes the
  // same way.
  if (_kind == Kind::mobile && std::abs(typed.size() - _lastText.size()) > 1) {
    applyPasteRule(checked);
    return;
  }
  if (checked.shown != typed) {
    // Keep the caret before the same digits it stood before (grouping adds and moves commas).
    const auto digitsAfter = [](const QString& text, int from) {
      int n = 0;
      for (int i = from; i < text.size(); ++i) n += text.at(i) != QLatin1Char(',');
      return n;
    };
    // Typing 9 into "12,345" after the 3 gives "12,3945" with two digits behind the caret. The
    // text is regrouped to "123,945", and stepping back from its end until two digits lie behind
    // puts the caret at 5, again just after the 9.
    const int after = digitsAfter(typed, line->cursorPosition());
    line->setText(checked.shown);
    int caret = int(checked.shown.size());
    while (caret > 0 && digitsAfter(checked.shown, caret) < after) --caret;
    line->setCursorPosition(caret);
  }
  _lastText = checked.shown;
  if (_wordsLine) setWords(FormLabels::amountWords(checked.shown));
  // Kept apart from the field, so report() sends the text that passed the check.
  _pending = checked.shown;
  _debounce->start();
}

// Sends waiting text now instead of at the end of the pause. With nothing waiting it does nothing,
// so it can be called freely.
void FormInputView::flush() {
  if (!_debounce->isActive()) return;
  _debounce->stop();
  report();
}

void FormInputView::report() {
  const std::string value = normalised(_pending);
  // A character typed and removed again within one pause ends at the value already reported, and
  // no event is sent.
  if (value == _lastReported) return;
  _lastReported = value;
  _bloc.add(FileInputChangedEvent{value, _input});
}

// The timer has to stop first, or an earlier half-typed text in _pending would be reported after
// the pasted number and replace it. The stored form from the check is sent as it is, while the
// field gets the shown form.
void FormInputView::applyPasteRule(const TypedCheck& pasted) {
  // The check has already taken the blanks, dashes and country code away.
  _debounce->stop();
  setFieldText(pasted.shown);
  _lastReported = pasted.stored;
  _bloc.add(FileInputChangedEvent{_lastReported, _input});
}

// The way from a stored value to what the field shows. Dates and counts are stored as numbers and
// shown as labels; one that cannot be read as a number shows as empty rather than as raw text.
QString FormInputView::displayText(const std::string& value) const {
  if (value.empty()) return {};
  const std::string group = _input.parentKey.value_or(std::string());
  const std::string key = _input.key.value_or(std::string());
  if (group == "tenant" && key == "due_date") {
    const auto ms = localdb::StringUtil::toInt(value);
    return ms ? calendar::DateUtil::getDate(*ms) : QString();
  }
  if (key == "build_year" || isInfoCount(group, key)) {
    const auto n = localdb::StringUtil::toInt(localdb::Util::fixNumbers(value));
    if (!n) return {};
    if (key == "build_year") return FormLabels::buildYearLabel(*n, currentJalaliYear());
    if (key == "room") return FormLabels::roomLabel(*n);
    if (key == "unit_one") return FormLabels::unitLabel(*n);
    if (key == "floor_one") return FormLabels::floorLabel(*n);
    return FormLabels::floorAllLabel(*n);
  }
  if (_input.currency) return fromStd(localdb::Util::putComma(std::nullopt, value));
  return fromStd(value);
}

// Does nothing unless the field was built with suggestions. Contacts without a name are left out,
// and those without a mobile are offered with an empty one.
void FormInputView::offerContacts() {
  auto* names = qobject_cast<FAutoComplete*>(_field);
  if (!names) return;
  QList<SuggestionModel> suggestions;
  for (const auto& c : state().contacts) {
    if (!c.fullName || c.fullName->empty()) continue;
    suggestions.push_back({fromStd(*c.fullName), fromStd(c.mobile.value_or(std::string())),
                           fromStd(c.serverId.value_or(std::string()))});
  }
  // applyState() comes here every time, so an unchanged list is not handed to the field again.
  if (suggestions == _offered) return;
  _offered = suggestions;
  names->setSuggestions(std::move(suggestions));
}

// May run at any time, also while the user is typing. The label is set anew because it depends on
// the trade type in the state.
void FormInputView::applyState() {
  _field->setLabel(label(), 16);
  offerContacts();
  const std::string stored = _bloc.inputValue(_input);
  const QString shown = displayText(stored);
  // While a pause of typing runs, the field holds newer text than the state.
  if (!_debounce->isActive() && _field->text() != shown) setFieldText(shown);
  // Taken from the state even while a pause runs, so report() compares the typed text with what
  // the bloc really holds.
  _lastReported = normalised(fromStd(stored));
  if (_wordsLine) setWords(FormLabels::amountWords(_debounce->isActive() ? _field->text() : shown));
  if (auto* gender = qobject_cast<QComboBox*>(_gender)) {
    // Without a file, a customer or a stored gender the first item is selected, as for any value
    // other than 2.
    std::int64_t value = 1;
    if (state().fileModel) {
      if (const auto customer = state().fileModel->file()->customer.target(); customer && customer->gender)
        value = *customer->gender;
    }
    gender->setCurrentIndex(value == 2 ? 1 : 0);
  }
  updateButtons();
}

// Each button exists for one kind only, so either pointer may be null.
void FormInputView::updateButtons() {
  if (_clear) _clear->setVisible(!_field->text().isEmpty());
  if (_customerFiles) _customerFiles->setVisible(state().hasCustomerFiles);
}

void FormInputView::clearValue() {
  const std::string key = _input.key.value_or(std::string());
  if (_input.parentKey.value_or(std::string()) == "district") {
    // District and city are cleared through events of their own. The field is not touched here and
    // changes when the new state arrives through applyState().
    _bloc.add(FileDistrictsSelectedEvent{std::nullopt});
    return;
  }
  if (key == "city") {
    _bloc.add(FileCitySelectedEvent{std::nullopt});
    return;
  }
  _bloc.add(FileInputChangedEvent{std::string(), _input});
  _field->setText(QString());
  if (key != "due_date") {
    _lastText.clear();
    _lastReported.clear();
  }
  updateButtons();
}

// The bloc receives the option's raw value while the field shows its label, so displayText() must
// know every key that has options.
void FormInputView::applyOption(const QString& value) {
  _bloc.add(FileInputChangedEvent{value.toStdString(), _input});
  _lastReported = normalised(value);
  setFieldText(displayText(value.toStdString()));
}

// Reached only for choosers, so due_date can be told by its key alone: the constructor has already
// required the "tenant" group.
void FormInputView::openChooser() {
  const std::string group = _input.parentKey.value_or(std::string());
  const std::string key = _input.key.value_or(std::string());
  if (group == "district") openDistricts();
  else if (key == "city") openCities();
  else if (key == "due_date") openDueDate();
  else openOptions();
}

void FormInputView::openOptions() {
  const QVector<FormOption> options = optionsOf(_input.key.value_or(std::string()));
  if (options.isEmpty()) return;
  // Compared as text with the option values to mark the current choice, so a value stored in
  // another spelling gets no check mark.
  const QString current = fromStd(_bloc.inputValue(_input));
  // The view can be rebuilt away while the dialog is open; the guarded pointer makes a late choice
  // do nothing.
  QPointer<FormInputView> self = this;
  DialogInfo info;
  info.width = 550;
  info.title = label();
  info.builder = [self, options, current](QWidget* parent, const std::function<void()>&) -> QWidget* {
    auto* list = new QListWidget(parent);
    list->setObjectName(QStringLiteral("formOptions"));
    list->setFixedHeight(420);
    list->setFrameShape(QFrame::NoFrame);
    list->setFont(appFont(18));
    list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; color: %1; }"
                                       "QListWidget::item { padding: 8px; }")
                            .arg(FColors::primaryTextColor.name()));
    for (const FormOption& option : options) {
      auto* item = new QListWidgetItem(option.label, list);
      item->setTextAlignment(Qt::AlignCenter);
      item->setData(Qt::UserRole, option.value);
      if (option.value == current) {
        item->setIcon(QIcon(FIcons::pixmap(QStringLiteral("check"), FColors::primaryIconColor, 24)));
        item->setSelected(true);
      }
    }
    QObject::connect(list, &QListWidget::itemClicked, list, [self, list](QListWidgetItem* item) {
      // Read before the dialog closes, because the item belongs to the list being closed.
      const QString value = item->data(Qt::UserRole).toString();
      BaseDialog::close(list);
      if (self) self->applyOption(value);
    });
    return list;
  };
  BaseDialog(info).show(this);
}

void FormInputView::openDistricts() {
  // The input holds one district: a newly created one is selected right away, and from a chosen
  // list only the first is taken. An empty choice leaves the current district as it is; removing
  // it is the clear button's work.
  QPointer<FormInputView> self = this;
  const bool canCreate = state().user && state().user->isManagerLevel();
  DistrictDialog dialog(
      state().districts, false,
      [self](const localdb::District& created) {
        if (self) self->_bloc.add(FileDistrictsSelectedEvent{std::vector<localdb::District>{created}});
      },
      [self](const std::vector<localdb::District>& chosen) {
        if (self && !chosen.empty())
          self->_bloc.add(FileDistrictsSelectedEvent{std::vector<localdb::District>{chosen.front()}});
      },
      {}, canCreate);
  dialog.show(this);
}

void FormInputView::openCities() {
  const std::vector<localdb::City> cities = _bloc.repository().accountRepository().getCities();
  MenuDialog menu;
  menu.title = QStringLiteral("انتخاب شهر");
  // Every city gets an item, even one without a title, because the chosen index is used directly
  // on the list of cities.
  for (const auto& city : cities) menu.items.push_back(MenuModel(fromStd(city.title.value_or(std::string()))));
  QPointer<FormInputView> self = this;
  // The handler keeps its own copy of the cities, so the index refers to the list the menu was
  // filled from even if the stored cities change meanwhile.
  menu.onSelected = [self, cities](int i) {
    if (self && i >= 0 && i < int(cities.size())) self->_bloc.add(FileCitySelectedEvent{cities[std::size_t(i)]});
  };
  menu.show(this);
}

void FormInputView::openDueDate() {
  // Stays empty when the file has no tenant or the date is missing or below 1, and the picker then
  // opens without a preset.
  std::optional<std::int64_t> preset;
  if (state().fileModel) {
    if (const auto tenant = state().fileModel->file()->tenant.target(); tenant && tenant->dueDate.value_or(0) >= 1)
      preset = tenant->dueDate;
  }
  QPointer<FormInputView> self = this;
  FDatePicker picker(
      [self](std::int64_t date) {
        if (!self) return;
        // The date travels as decimal text, which displayText() reads back into a number. The
        // field is filled at once with the same date format it uses there.
        self->_bloc.add(FileInputChangedEvent{std::to_string(date), self->_input});
        self->setFieldText(calendar::DateUtil::getDate(date));
      },
      preset, PDatePickerMode::day, QStringLiteral("انتخاب تاریخ تخلیه"));
  picker.show(this);
}

void FormInputView::openCustomerFiles() {
  // Used only in the page title. The list itself is filtered by the customer id from the state, so
  // a missing mobile does not change which files appear.
  std::string mobile;
  if (state().fileModel) {
    if (const auto customer = state().fileModel->file()->customer.target()) mobile = customer->mobile.value_or("");
  }
  using Json = nlohmann::ordered_json;
  // In this library an inner brace list becomes an object when each of its elements is a pair
  // starting with a string, so "value" turns into an object of value_1 and value_2.
  const Json filters = Json::array({
      Json{{"key", "customer_id"}, {"value", {{"value_1", std::to_string(state().searchCustomerId)}}}, {"enabled", true}},
      Json{{"key", "trade_ref"}, {"value", {{"value_1", "1"}, {"value_2", "16"}}}, {"enabled", true}},
      Json{{"key", "ignore_delete"}, {"value", {{"value_1", "true"}}}, {"enabled", true}},
  });
  const Json query{{"filters", filters},
                   {"channel_page", false},
                   {"page_title", "فایل های " + mobile},
                   {"remove_when_delete", false},
                   {"is_search", false},
                   {"is_filtered", true},
                   {"can_set_archive_date", false},
                   {"lottie_animation", (Utility::assetsRoot() + QStringLiteral("/lottie/anim_guitar.json")).toStdString()},
                   {"requires_access_check", true}};
  // The page receives the whole query as one JSON string under "query".
  Utility::pushPage(this, QStringLiteral("file_list"), {{QStringLiteral("query"), fromStd(query.dump())}});
}

}  // namespace app
