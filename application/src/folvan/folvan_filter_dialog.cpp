/*
 * Shows a dialog for one filter and reports the result as a pair of strings. Without an input in
 * the options it offers the toggles of a card and reports the key and title of the chosen one;
 * with an input it shows a lower and an upper field and reports the range that checkRange accepts.
 * The builders and button callbacks share one State through a shared pointer, so the values
 * survive rebuilds and do not depend on the dialog object. Range text goes through
 * localdb::Util::fixNumbers before it is parsed.
 */
#include "app/folvan/folvan_filter_dialog.h"

#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/common/dialog/base_dialog.h"
#include "app/common/dialog/f_date_picker.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/decimal_formatter.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_input_view.h"
#include "app/common/widget/form_toggle_view.h"
#include "calendar/date_util.h"
#include "local_database/util/util.h"

namespace app {

const QString FolvanFilterDialog::kInvalid = QStringLiteral("لطفا مقادیر  کوچکتر و بزرگتر را صحیح وارد نمایید.");

// The toggle form uses chosen, the range form lower and upper. The range fields keep references
// and pointers into lower and upper, so the State has to live as long as they do.
struct FolvanFilterDialog::State {
  std::function<void(const QString&, const QString&)> onResult;
  Options options;
  std::optional<localdb::FormToggle> chosen;
  QString lower;
  QString upper;
};

namespace {

QString plain(const QString& text) { return QString::fromStdString(localdb::Util::fixNumbers(text.toStdString())); }

// Commas are dropped before parsing, so "1,250" is read as 1250. Empty or unreadable text gives 0,
// which makes a blank field count as zero.
double numberOf(const QString& text) {
  QString digits = plain(text);
  digits.remove(QLatin1Char(','));
  bool ok = false;
  const double value = digits.trimmed().toDouble(&ok);
  return ok ? value : 0;
}

// Here 0 means empty or unreadable: checkRange refuses it, and pick then opens without a starting
// year.
std::int64_t yearOf(const QString& text) {
  bool ok = false;
  const qint64 value = plain(text).trimmed().toLongLong(&ok);
  return ok ? value : 0;
}

// Digits and commas only, at most 15 characters.
TextEditingValue digitsOnly(const TextEditingValue& oldValue, const TextEditingValue& newValue) {
  // Returning the old value undoes the edit. Commas count towards the limit: "100,000,000,000" has
  // exactly 15 characters, so one more digit is refused.
  if (newValue.text.size() > 15) return oldValue;
  for (const QChar c : newValue.text)
    if (!c.isDigit() && c != QLatin1Char(',')) return oldValue;
  return newValue;
}

QLabel* heading(const QString& text) {
  auto* label = new QLabel(text);
  label->setFont(appFont(22));
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, FColors::cardTitle);
  label->setPalette(pal);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);  // mirrored: the start side
  return label;
}

// Opens the date picker for a range field: a day for dates, a year for build years; the
// field starts from its own value when that is a time after the epoch.
void pick(FInputView2* field, QString* value, FolvanFilterDialog::Mode mode) {
  const bool date = mode == FolvanFilterDialog::Mode::date;
  std::optional<std::int64_t> initial;
  if (date) {
    const std::int64_t at = calendar::DateUtil::getTimestamp(plain(*value).trimmed());
    if (at > 0) initial = at;
  } else {
    const std::int64_t year = yearOf(*value);
    const std::int64_t at = year != 0 ? calendar::DateUtil::getTimestampByJalaliYear(year) : -1;
    if (at > 0) initial = at;
  }
  QPointer<FInputView2> target = field;
  FDatePicker picker(
      [target, value, date](std::int64_t chosen) {
        // The field may be gone by the time a date is chosen. The test comes first so that neither
        // the text behind value nor the field is touched then.
        if (!target) return;
        *value = date ? calendar::DateUtil::getDate(chosen) : QString::number(calendar::DateUtil::getJalaliYear(chosen));
        target->setText(*value);
      },
      initial, date ? PDatePickerMode::day : PDatePickerMode::year, QStringLiteral("انتخاب تاریخ"));
  picker.show(field);
}

FButton* submitButton() {
  auto* button = new FButton(QStringLiteral("ثبت"));
  button->setObjectName(QLatin1String(FolvanFilterDialog::submitName));
  button->setBoxSize(0, 50);
  button->setCornerRadius(27.5);
  return button;
}

}  // namespace

FolvanFilterDialog::FolvanFilterDialog(std::function<void(const QString&, const QString&)> onResult, Options options)
    : state_(std::make_shared<State>()) {
  state_->onResult = std::move(onResult);
  state_->options = std::move(options);
}

// Parses both ends by mode and returns them as normalised strings, or nothing if the range is
// refused. Equal ends are accepted in all three modes. In number mode a blank end is 0, so two
// blank fields give the range 0 to 0, while a lower end of 5 with a blank upper end is refused.
std::optional<std::pair<QString, QString>> FolvanFilterDialog::checkRange(const QString& lower, const QString& upper,
                                                                         Mode mode) {
  switch (mode) {
    case Mode::date: {
      const std::int64_t from = calendar::DateUtil::getTimestamp(plain(lower).trimmed());
      const std::int64_t to = calendar::DateUtil::getTimestamp(plain(upper).trimmed());
      // A timestamp of -1 is taken as a date that could not be read, so both ends must be filled
      // in.
      if (from == -1 || to == -1 || to < from) return std::nullopt;
      // The whole of the last day, to its last second, local time.
      const QDate last = QDateTime::fromMSecsSinceEpoch(to).date();
      const qint64 end = QDateTime(last, QTime(23, 59, 59)).toMSecsSinceEpoch();
      return std::make_pair(QString::number(from), QString::number(end));
    }
    case Mode::buildYear: {
      const std::int64_t from = yearOf(lower);
      const std::int64_t to = yearOf(upper);
      if (from == 0 || to == 0 || to < from) return std::nullopt;
      return std::make_pair(QString::number(from), QString::number(to));
    }
    case Mode::number: {
      const double from = numberOf(lower);
      const double to = numberOf(upper);
      if (from > to) return std::nullopt;
      return std::make_pair(QString::fromStdString(localdb::doubleUtils::toStringPretty(from)),
                            QString::fromStdString(localdb::doubleUtils::toStringPretty(to)));
    }
  }
  // Each case above returns, so only a mode without a case of its own gets here.
  return std::nullopt;
}

// Four columns are used only for exactly four toggles with short titles. Lengths of 7, 7, 7 and 8
// add up to 29 and give four columns; 8, 8, 7 and 7 add up to 30 and give three, as does a single
// title of 13 characters.
int FolvanFilterDialog::columnsFor(const localdb::FormCard& card) {
  if (card.toggles.size() != 4) return 3;
  int total = 0;
  for (const localdb::FormToggle& toggle : card.toggles) {
    // Measured as a QString, because the size of the UTF-8 string would count a Persian letter as
    // two.
    const int length = int(QString::fromStdString(toggle.title.value_or(std::string())).size());
    if (length > 12) return 3;
    total += length;
  }
  return total < 30 ? 4 : 3;
}

QPointer<ModalRoute> FolvanFilterDialog::show(QWidget* context) const {
  // The builders capture this copy of the pointer and not the dialog object, so they can still run
  // after that object is gone.
  std::shared_ptr<State> state = state_;
  DialogInfo info;
  info.width = 550;
  info.title = QStringLiteral("افزودن فیلتر فولوان");
  info.hasDivider = true;
  info.hasSearch = false;
  info.barrierDismissible = true;
  if (!state->options.input) {
    info.builder = [state](QWidget* parent, const std::function<void()>& rebuild) -> QWidget* {
      auto* body = new QWidget(parent);
      body->setObjectName(QStringLiteral("folvanFilterCard"));
      auto* column = new QVBoxLayout(body);
      column->setContentsMargins(0, 0, 0, 0);
      // Without a card the form shows an empty heading and no toggles, and can still be submitted.
      const localdb::FormCard card = state->options.card.value_or(localdb::FormCard{});
      column->addWidget(heading(QString::fromStdString(card.title.value_or(std::string()))));
      column->addSpacing(4);
      auto* grid = new QGridLayout;
      grid->setHorizontalSpacing(2);
      grid->setVerticalSpacing(4);
      const int columns = columnsFor(card);
      // The 550 repeats info.width, so the two must change together. Three columns give (550 - 40
      // - 4) / 3 = 168 and a chip height of 56; four give (550 - 40 - 6) / 4 = 126 and a height of
      // 42.
      const int cellWidth = (550 - 40 - (columns - 1) * 2) / columns;
      int i = 0;
      for (const localdb::FormToggle& toggle : card.toggles) {
        auto* chip = new FormToggleView(
            false, false, toggle,
            [state, toggle, rebuild] {
              // The choice is stored before the rebuild, so that chips drawn afterwards compare
              // themselves with the new one. They compare by the toggle's value, not its position.
              state->chosen = toggle;
              rebuild();
            },
            [state](const localdb::FormToggle& option) { return state->chosen && *state->chosen == option; }, true);
        chip->setFixedHeight(cellWidth / 3);
        grid->addWidget(chip, i / columns, i % columns);
        ++i;
      }
      column->addLayout(grid);
      column->addSpacing(10);
      FButton* submit = submitButton();
      submit->setTapAction([state, submit] {
        // With nothing chosen both strings are empty, and the callback still gets them.
        const QString key = state->chosen && state->chosen->key ? QString::number(*state->chosen->key) : QString();
        const QString title = state->chosen ? QString::fromStdString(state->chosen->title.value_or(std::string())) : QString();
        // Copied to a local first, because closing may delete the button and with it this lambda's
        // captures, and the callback runs after that.
        auto result = state->onResult;
        BaseDialog::close(submit);
        if (result) result(key, title);
      });
      column->addWidget(submit);
      return body;
    };
  } else {
    info.builder = [state](QWidget* parent, const std::function<void()>&) -> QWidget* {
      const Options& options = state->options;
      // If both flags are set, the date wins. The mode decides the kind of field here and the way
      // checkRange reads the text later.
      const Mode mode = options.isDate ? Mode::date : options.isBuildYear ? Mode::buildYear : Mode::number;
      auto* body = new QWidget(parent);
      body->setObjectName(QStringLiteral("folvanFilterRange"));
      auto* column = new QVBoxLayout(body);
      column->setContentsMargins(0, 0, 0, 0);
      column->addWidget(heading(options.title.value_or(QString::fromStdString(options.input->getTitle(1)))));
      auto* row = new QHBoxLayout;
      row->setContentsMargins(8, 12, 8, 12);
      row->setSpacing(5);
      // The last argument marks the lower field. The value parameter must refer to a member of the
      // State and not to a local, because the actions installed below keep using it after the
      // builder has returned.
      auto makeField = [&](const QString& hint, const char* name, QString& value, bool lower) {
        auto* field = new FInputView2(hint);
        field->setObjectName(QLatin1String(name));
        field->setFontSize(20);
        field->setCornerRadius(25);
        field->setTextAlignment(Qt::AlignCenter);
        // A missing, zero or negative maximum sets no limit.
        if (options.input->maxLength && *options.input->maxLength > 0) field->setMaxLength(int(*options.input->maxLength));
        if (mode == Mode::number) {
          field->setKeyboard(KeyboardType::number);
          // The upper field is an amount field in number mode whatever the currency flag says; the
          // lower one is only with currency, and otherwise takes digitsOnly.
          if (!lower || options.input->currency) {
            field->setAmount(true);
          } else {
            field->setInputFormatters({digitsOnly});
          }
        } else {
          // Dates and build years come from the date picker.
          field->setReadOnly(true);
          QString* text = &value;
          field->setTapAction([field, text, mode] { pick(field, text, mode); });
        }
        // The stored text is put in before the change action is attached, so filling the field
        // does not report a change. It also brings back what was entered before a rebuild.
        field->setText(value);
        field->setChangeAction([&value](const QString& text) { value = text; });
        row->addWidget(field, 1);
      };
      makeField(QStringLiteral("از"), lowerName, state->lower, true);
      makeField(QStringLiteral("تا"), upperName, state->upper, false);
      column->addLayout(row);
      FButton* submit = submitButton();
      submit->setTapAction([state, submit, mode] {
        // The range is read from the State, which typing and the picker both keep current. A
        // refused range shows a message and leaves the dialog open with its values.
        const auto range = checkRange(state->lower, state->upper, mode);
        if (!range) {
          Utility::showSnack(kInvalid);
          return;
        }
        auto result = state->onResult;
        BaseDialog::close(submit);
        if (result) result(range->first, range->second);
      });
      column->addWidget(submit);
      return body;
    };
  }
  return BaseDialog(info).show(context);
}

}  // namespace app
