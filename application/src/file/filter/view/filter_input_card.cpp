/*
 * Draws one filter input as a card with a "from" and a "to" field and keeps it in step with the
 * bloc. The input's kind, worked out once in the constructor, decides whether a side is typed,
 * chosen from a list or picked as a day. State comes in through fill(), which sets values, texts
 * and notes; edits go out as FilterInputChangedEvent, with the card's own copy updated alongside.
 * Stored values and shown texts differ for lists, dates and currency, so the two are kept apart.
 * After a change, updateDecorations() derives the visibility of clear buttons, amount words and
 * the range note.
 */
#include "app/file/filter/view/filter_input_card.h"

#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "app/common/dialog/base_dialog.h"
#include "app/common/dialog/f_date_picker.h"
#include "app/common/overlay/mac_tooltip.h"
#include "app/common/util/hex_color.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "app/common/values/live_color.h"
#include "app/common/values/material_colors.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_input_view.h"
#include "app/file/filter/bloc/filter_bloc.h"
#include "app/file/filter/bloc/filter_submission.h"
#include "calendar/date_util.h"
#include "common/widget/kit_paint.h"
#include "local_database/util/util.h"

namespace app {

namespace {

constexpr int kFieldHeight = 55;

// Gives nullopt for a missing value, so callers can pass an unset side straight in. Surrounding
// spaces are dropped before the text is read.
std::optional<std::int64_t> wholeNumber(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  return localdb::StringUtil::toInt(text->trimmed().toStdString());
}

// Only whole numbers, as typed with any digits.
TextEditingValue digitsOnly(const TextEditingValue& oldValue, const TextEditingValue& newValue) {
  // One foreign character refuses the entire edit: pasting "12a" over "5" leaves "5". Empty text
  // skips the loop and is accepted, so the field can be cleared.
  for (const QChar c : newValue.text)
    if (!Utility::isTypedDigit(c)) return oldValue;
  return newValue;
}

// A number as the shared decimal pattern reads it (a sign, digits with a fraction, or a
// fraction alone), or the empty text.
TextEditingValue decimalOnly(const TextEditingValue& oldValue, const TextEditingValue& newValue) {
  if (newValue.text.isEmpty()) return newValue;
  // The digits are normalised for the match alone; what is kept in the field is newValue, as it
  // was typed.
  const QString ascii = QString::fromStdString(localdb::Util::fixNumbers(newValue.text.toStdString()));
  // Anchoring makes the pattern cover the entire text; unanchored, it would accept a number with
  // other characters around it.
  static const QRegularExpression whole(QRegularExpression::anchoredPattern(decimalRgx().pattern()));
  // A sign alone, or digits and a point, are on their way to a number.
  static const QRegularExpression started(QStringLiteral(R"(^[+-]?$)"));
  if (whole.match(ascii).hasMatch() || started.match(ascii).hasMatch()) return newValue;
  return oldValue;
}

// The table starts at two, so an age sits at index age - 2: five is kAges[3].
const char* const kAges[] = {"دو",       "سه",      "چهار",    "پنج",      "شش",     "هفت",     "هشت",
                             "نه",       "ده",      "یازده",   "دوازده",   "سیزده",  "چهارده",  "پانزده",
                             "شانزده",   "هفده",    "هجده",    "نوزده",    "بیست"};

// 2 to 40 in words: the table to twenty, then tens and units joined by " و ".
QString ageWords(std::int64_t age) {
  // The age must lie between 2 and 40; buildYearLabel() clamps the top and handles 0 and 1 itself.
  // For 35, tens[35 / 10 - 2] is the word for thirty and kAges[5 - 2] the word for five, joined by
  // the conjunction.
  if (age <= 20) return QString::fromUtf8(kAges[age - 2]);
  static const char* const tens[] = {"بیست", "سی", "چهل"};
  const QString ten = QString::fromUtf8(tens[age / 10 - 2]);
  if (age % 10 == 0) return ten;
  const std::int64_t unit = age % 10;
  const QString unitWord = unit == 1 ? QStringLiteral("یک") : QString::fromUtf8(kAges[unit - 2]);
  return ten + QStringLiteral(" و ") + unitWord;
}

// A bound field; a read-only one is drawn in the page's grey, so a binder's values stand apart.
class BoundField : public FInputView2 {
 public:
  using FInputView2::FInputView2;
  Look look() const override {
    // The colours follow the enabled state, which fill() switches when the state marks the input
    // as a default.
    Look base = FInputView2::look();
    if (isEnabled()) return base;
    // At night the input fill and the page grey are alike: the card's own colour with a rule.
    const QColor fill = FColors::nightMode ? FColors::cardBg : FColors::secondaryBackground;
    return {fill, FColors::splitterLine, base.radius};
  }
  QColor textColor() const override { return isEnabled() ? FInputView2::textColor() : FColors::secondaryTextColor; }
};

}  // namespace

// --- values and labels ---

QString FilterInputCard::buildYearLabel(std::int64_t year, std::int64_t currentYear) {
  // A year still to come counts as age 0 and is labelled as new; one more than 40 years back is
  // worded as 40. With 1403 as the current year, 1350 gives 53, clamped to 40, while the label
  // still prints 1350.
  const std::int64_t age = std::clamp<std::int64_t>(currentYear - year, 0, 40);
  const QString number = QString::number(year);
  if (age == 0) return QStringLiteral("نوساز ") + number;
  const QString ageText = age == 1 ? QStringLiteral("یک سال ساخت") : ageWords(age) + QStringLiteral(" سال ساخت");
  return ageText + QStringLiteral(" - ") + number;
}

// Builds the list for one side of the range. A key without a list gives an empty result, on which
// openSelection() opens no dialog. The bound is inclusive, so both sides may hold the same value.
QVector<FormOption> FilterInputCard::options(const localdb::FormInput& input, std::optional<std::int64_t> lowerBound,
                                             std::int64_t currentYear) {
  const std::string key = input.key.value_or(std::string());
  QVector<FormOption> all;
  if (key == "build_year") {
    // Newest first and inclusive at both ends, which makes 41 years, matching the ages 0 to 40
    // that buildYearLabel() can word.
    for (std::int64_t year = currentYear; year >= currentYear - 40; --year)
      all.push_back({QString::number(year), buildYearLabel(year, currentYear)});
  } else if (FilterSubmission::usesSelectionDialog(input)) {
    if (key == "floor_all") all = FormLabels::floorAllOptions();
    else if (key == "floor_one") all = FormLabels::floorOptions();
    else if (key == "unit_one") all = FormLabels::unitOptions();
    else if (key == "room") all = FormLabels::roomOptions();
  }
  if (!lowerBound) return all;
  QVector<FormOption> kept;
  // With the current year 1403 and a bound of 1400, the years 1403, 1402, 1401 and 1400 remain.
  for (const FormOption& option : all)
    if (option.value.toLongLong() >= *lowerBound) kept.push_back(option);
  return kept;
}

// The reverse of options(): finds the label for a stored value. Text that is not a whole number
// gives an empty label, and a number under an unlisted key is shown as it stands.
QString FilterInputCard::optionLabel(const localdb::FormInput& input, const QString& value, std::int64_t currentYear) {
  const auto number = wholeNumber(value);
  if (!number) return {};
  const std::string key = input.key.value_or(std::string());
  if (key == "build_year") return buildYearLabel(*number, currentYear);
  if (key == "floor_all") return FormLabels::floorAllLabel(*number);
  if (key == "floor_one") return FormLabels::floorLabel(*number);
  if (key == "unit_one") return FormLabels::unitLabel(*number);
  if (key == "room") return FormLabels::roomLabel(*number);
  return value;
}

// Takes the field's shown text, so grouping marks have to go: "1,500" becomes "1500" before it is
// worded. The digits are normalised first because the loop keeps ASCII digits alone.
QString FilterInputCard::amountWords(const QString& text) {
  const QString ascii = QString::fromStdString(localdb::Util::fixNumbers(text.toStdString()));
  QString digits;
  for (const QChar c : ascii)
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
  return FormLabels::amountWords(digits);
}

// --- the card ---

FilterInputCard::FilterInputCard(FilterBloc& bloc, localdb::FormInput input, std::int64_t tradeType, QWidget* parent)
    : QWidget(parent), _bloc(bloc), _input(std::move(input)), _tradeType(tradeType) {
  setObjectName(QStringLiteral("filterInput_") + QString::fromStdString(FilterState::inputKey(_input)));
  // These four flags must be set before makeField() and fill() run, since both branch on them.
  _list = FilterSubmission::usesSelectionDialog(_input);
  _date = FilterSubmission::isDateInput(_input);
  _amount = FilterSubmission::isAmountInput(_input);
  _ranged = FilterSubmission::supportsRangeValidation(_input);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(15, 12, 15, 15);
  column->setSpacing(0);
  auto* title = new QLabel(QString::fromStdString(_input.getTitle(_tradeType)), this);
  title->setObjectName(QStringLiteral("filterInputTitle"));
  title->setFont(appFont(20));
  setLiveStyleSheet(title, [] { return QStringLiteral("color: %1;").arg(FColors::cardTitle.name()); });
  column->addWidget(title);
  column->addSpacing(8);

  _from = makeField(true);
  _to = makeField(false);
  // The labels start hidden; updateDecorations() shows one when the input is an amount and there
  // are words for that side.
  const auto words = [this](const char* name) {
    auto* label = new QLabel(this);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(appFont(16));
    label->setAlignment(Qt::AlignCenter);
    setLiveStyleSheet(label, [] { return QStringLiteral("color: %1;").arg(FColors::secondaryTextColor.name()); });
    label->hide();
    return label;
  };
  _fromWordsLabel = words("filterFromWords");
  _toWordsLabel = words("filterToWords");
  _rangeNote = new QLabel(FilterSubmission::kRangeError, this);
  _rangeNote->setObjectName(QLatin1String(rangeNoteName));
  _rangeNote->setFont(appFont(16));
  _rangeNote->setAlignment(Qt::AlignCenter);
  _rangeNote->setWordWrap(true);
  // Red 700 on the day card, red 400 on the night one: both read at 4.5:1, red 600 does on neither.
  setLiveStyleSheet(_rangeNote, [] {
    return QStringLiteral("color: %1;").arg(materialColor(MaterialSwatch::red, FColors::nightMode ? 400 : 700).name());
  });
  _rangeNote->hide();

  column->addWidget(_from);
  column->addWidget(_fromWordsLabel);
  column->addSpacing(10);
  column->addWidget(_to);
  column->addWidget(_toWordsLabel);
  column->addWidget(_rangeNote);
  // Comes last because it writes to the fields, word labels and range note created above.
  fill(bloc.state());
}

// Builds either side; `lower` is captured by the actions, so one set of handlers serves both
// fields. Clear buttons are made for list inputs alone, which is why updateDecorations() tests
// their pointers before use.
FInputView2* FilterInputCard::makeField(bool lower) {
  auto* field = new BoundField(lower ? QStringLiteral("از") : QStringLiteral("تا"), 1, 1, this);
  field->setObjectName(QLatin1String(lower ? fromName : toName));
  field->setFontSize(20);
  field->setTextAlignment(Qt::AlignCenter);
  field->setFixedHeight(kFieldHeight);
  // A list field shows a label, a date field a day: the limit is for what is typed.
  if (!_list && !_date && _input.maxLength.value_or(0) > 0) field->setMaxLength(int(*_input.maxLength));
  // Type 2 takes whole digits and type 3 a decimal number. Other types, and a missing one, get the
  // phone keyboard with no filter on the text.
  if (_input.inputType.value_or(0) == 2) {
    field->setKeyboard(KeyboardType::number);
    field->setInputFormatters({digitsOnly});
  } else {
    field->setKeyboard(KeyboardType::phone);
    if (_input.inputType.value_or(0) == 3) field->setInputFormatters({decimalOnly});
  }
  field->setAmount(_input.currency);
  if (_list) {
    // A list side shows a label in place of its stored value, so typing is shut off and changes
    // come through the selection dialog or the clear button.
    field->setReadOnly(true);
    field->lineEdit()->setCursor(Qt::PointingHandCursor);
    auto* clear = new CircleIcon(QStringLiteral("close"), 12, field);
    clear->setObjectName(QLatin1String(lower ? "filterFromClear" : "filterToClear"));
    clear->setColor(materialColor(MaterialSwatch::blue, 600));
    clear->setIconColor(Qt::white);
    clear->setIconSize(16);
    clear->setTapAction([this, lower] { clearSide(lower); });
    clear->hide();
    field->setTrailing(clear);
    (lower ? _fromClear : _toClear) = clear;
  }
  field->setChangeAction([this, lower](const QString& text) { onTyped(lower, text); });
  field->setTapAction([this, lower] { tapField(lower); });
  return field;
}

std::int64_t FilterInputCard::currentYear() const {
  return calendar::DateUtil::getJalaliYear(QDateTime::currentMSecsSinceEpoch());
}

// Turns a stored value into what the field displays. A list value becomes its label, currency gets
// grouping commas and a timestamp becomes a date; a date value that is not a number shows as
// empty.
QString FilterInputCard::shownText(const std::optional<QString>& value) const {
  if (!value || value->isEmpty()) return {};
  if (_list) return optionLabel(_input, *value, currentYear());
  if (_input.currency) return QString::fromStdString(localdb::Util::putComma(std::nullopt, value->toStdString()));
  if (_date) {
    const auto ms = wholeNumber(value);
    return ms ? calendar::DateUtil::getDate(*ms) : QString();
  }
  return *value;
}

// Replaces the card's values with the bloc's. The stored sides are set before the loop, because
// shownText() is fed from them, and the range check follows the loop since it reads the fields'
// texts.
void FilterInputCard::fill(const FilterState& state) {
  const auto values = state.inputValue(_input);
  _isDefault = state.isDefault(_input.key.value_or(std::string()), _input.parentKey.value_or(std::string()));
  _showErrors = state.showRangeErrors;
  // Missing and empty strings both become nullopt, so has_value() means that the side is filled;
  // the clear buttons depend on this.
  const auto side = [](const std::optional<std::string>& v) -> std::optional<QString> {
    if (!v || v->empty()) return std::nullopt;
    return QString::fromStdString(*v);
  };
  _fromValue = values ? side(values->value1()) : std::nullopt;
  _toValue = values ? side(values->value2()) : std::nullopt;
  for (bool lower : {true, false}) {
    FInputView2* field = this->field(lower);
    field->setEnabled(!_isDefault);
    const QString shown = shownText(value(lower));
    // A text that already matches is left alone, so a state that echoes the user's typing does not
    // rewrite the field being edited.
    if (field->text() != shown) field->setText(shown);
    if (_amount) (lower ? _fromWords : _toWords) = amountWords(shown);
  }
  checkRange();
  updateDecorations();
}

// Changes the stored value and the visible text together, but sends no event and refreshes no
// decorations; the callers do both.
void FilterInputCard::setSide(bool lower, const std::optional<QString>& value, const QString& shown) {
  (lower ? _fromValue : _toValue) = value;
  FInputView2* field = this->field(lower);
  if (field->text() != shown) field->setText(shown);
}

void FilterInputCard::onTyped(bool lower, const QString& text) {
  // The text of a list field is a label; sending it on would put the label where the option's
  // value belongs.
  if (_list) return;
  if (_amount) (lower ? _fromWords : _toWords) = amountWords(text);
  (lower ? _fromValue : _toValue) = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
  checkRange();
  updateDecorations();
  _bloc.add(FilterInputChangedEvent{text, _input, lower});
}

void FilterInputCard::checkRange() {
  // Compares the texts in the fields, not the stored values, so it has to run after those texts
  // are in place.
  _rangeInvalid = _ranged && FilterSubmission::isReversed(_from->text().toStdString(), _to->text().toStdString());
}

void FilterInputCard::updateDecorations() {
  if (_fromClear) _fromClear->setVisible(!_isDefault && _fromValue.has_value());
  if (_toClear) _toClear->setVisible(!_isDefault && _toValue.has_value());
  _fromWordsLabel->setText(_fromWords);
  _fromWordsLabel->setVisible(_amount && !_fromWords.isEmpty());
  _toWordsLabel->setText(_toWords);
  _toWordsLabel->setVisible(_amount && !_toWords.isEmpty());
  // A reversed range is remembered at once but stays unmarked until the state asks for errors to
  // be shown.
  _rangeNote->setVisible(_ranged && _rangeInvalid && _showErrors);
}

// A default input answers a tap with a note on why it cannot be edited. Otherwise list and date
// inputs open their dialogs, and a typed field needs nothing further here.
void FilterInputCard::tapField(bool lower) {
  if (_isDefault) {
    _note = MacTooltip::show(field(lower), FilterSubmission::kReadOnlyNote);
    return;
  }
  if (_list) openSelection(lower);
  else if (_date) openDatePicker(lower);
}

QPointer<ModalRoute> FilterInputCard::openSelection(bool lower) {
  // The lower side is offered the full list. The upper side starts at the chosen lower value, so a
  // reversed pair cannot be picked from it.
  const QVector<FormOption> offered =
      options(_input, lower ? std::nullopt : wholeNumber(_fromValue), currentYear());
  if (offered.isEmpty()) return {};
  const QString current = value(lower).value_or(QString());
  // The dialog may still be open when the card is gone; the guarded pointer turns null then and
  // the choice is dropped.
  QPointer<FilterInputCard> self = this;
  DialogInfo info;
  info.width = 550;
  info.title = QString::fromStdString(_input.getTitle(_tradeType));
  info.hasSearch = false;
  info.builder = [self, offered, current, lower](QWidget* parent, const std::function<void()>&) -> QWidget* {
    auto* list = new QListWidget(parent);
    list->setObjectName(QLatin1String(optionsName));
    list->setFixedHeight(420);
    list->setFrameShape(QFrame::NoFrame);
    list->setFont(appFont(18));
    kit::styleThinScrollBar(list->verticalScrollBar(), FColors::splitterLine);
    list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; color: %1; }"
                                       "QListWidget::item { padding: 8px; border-bottom: 1px solid %2; }")
                            .arg(FColors::primaryTextColor.name(), FColors::secondaryBackground.name()));
    for (const FormOption& option : offered) {
      auto* item = new QListWidgetItem(option.label, list);
      item->setTextAlignment(Qt::AlignCenter);
      item->setData(Qt::UserRole, option.value);
      if (option.value == current) item->setIcon(QIcon(FIcons::pixmap(QStringLiteral("check"), FColors::primaryIconColor, 24)));
    }
    QObject::connect(list, &QListWidget::itemClicked, list, [self, list, lower](QListWidgetItem* item) {
      // The value is copied out before the dialog closes, because the item belongs to the list
      // being closed.
      const QString value = item->data(Qt::UserRole).toString();
      BaseDialog::close(list);
      if (self) self->applyOption(lower, value);
    });
    return list;
  };
  return BaseDialog(info).show(this);
}

void FilterInputCard::applyOption(bool lower, const QString& value) {
  _bloc.add(FilterInputChangedEvent{value, _input, lower});
  setSide(lower, value, optionLabel(_input, value, currentYear()));
  if (lower) {
    const auto upper = wholeNumber(_toValue);
    const auto chosen = wholeNumber(value);
    // Raising the lower side above the upper one empties the upper: with 3 as "to", choosing 5 as
    // "from" clears the 3. Equal values stay. clearSide() refreshes the decorations itself, hence
    // the return.
    if (upper && chosen && *upper < *chosen) {
      clearSide(false);
      return;
    }
  }
  updateDecorations();
}

// An event with empty text tells the bloc that the side has no value, while the card's own copy
// becomes nullopt.
void FilterInputCard::clearSide(bool lower) {
  _bloc.add(FilterInputChangedEvent{QString(), _input, lower});
  setSide(lower, std::nullopt, QString());
  if (_amount) (lower ? _fromWords : _toWords).clear();
  checkRange();
  updateDecorations();
}

QPointer<ModalRoute> FilterInputCard::openDatePicker(bool lower) {
  // The preset day is read back from the shown date text; a result below 1 opens the picker
  // without a preset.
  const std::int64_t at = calendar::DateUtil::getTimestamp(field(lower)->text());
  QPointer<FilterInputCard> self = this;
  FDatePicker picker(
      [self, lower](std::int64_t day) {
        if (self) self->applyDate(lower, day);
      },
      at >= 1 ? std::optional<std::int64_t>(at) : std::nullopt, PDatePickerMode::day, QStringLiteral("انتخاب تاریخ"));
  return picker.show(this);
}

void FilterInputCard::applyDate(bool lower, std::int64_t dayMs) {
  const QDate day = QDateTime::fromMSecsSinceEpoch(dayMs).date();
  // The lower side takes the first second of the local day and the upper side 23:59:59, so
  // choosing one day for both spans that day instead of a single moment. The value sent is in
  // milliseconds, while the field shows the date.
  const QDateTime moment(day, lower ? QTime(0, 0, 0) : QTime(23, 59, 59));
  const QString value = QString::number(moment.toMSecsSinceEpoch());
  _bloc.add(FilterInputChangedEvent{value, _input, lower});
  setSide(lower, value, calendar::DateUtil::getDate(moment.toMSecsSinceEpoch()));
  updateDecorations();
}

void FilterInputCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool flat = Statics::currentSettings && Statics::currentSettings->largeFileItems;
  const qreal radius = flat ? 1 : 10;
  p.setPen(Qt::NoPen);
  p.setBrush(FColors::cardBg);
  // The half-pixel inset keeps the smoothed edge within the widget, where it would otherwise be
  // cut.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

}  // namespace app
