#pragma once

#include <QPointer>
#include <QString>
#include <QVector>
#include <QWidget>

#include <cstdint>
#include <optional>

#include "app/common/common_export.h"
#include "app/common/util/form_labels.h"
#include "local_database/entities/form_input.h"

class QLabel;

namespace app {

class CircleIcon;
class FInputView2;
class FilterBloc;
class ModalRoute;
struct FilterState;

// One card of the filter editor for one form input: a lower ("از") and an upper ("تا") field
// whose values become the input's condition. It knows the input's kind: typed numbers (whole or
// decimal), money grouped by thousands with its value in words, days on the Jalali calendar,
// and values picked from a list (build year, floor, floors, units, rooms). It marks an upper
// bound below the lower one once a save was tried, and is read-only for a condition the page
// was opened with from a binder.
//
// Typing is sent at once and never rebuilds the page; fill() takes the state's values again
// whenever the page rebuilds, so what the state holds wins over what a field shows.
class FOLVAN_APP_EXPORT FilterInputCard : public QWidget {
  Q_OBJECT
 public:
  FilterInputCard(FilterBloc& bloc, localdb::FormInput input, std::int64_t tradeType, QWidget* parent = nullptr);

  void fill(const FilterState& state);

  const localdb::FormInput& input() const { return _input; }
  FInputView2* field(bool lower) const { return lower ? _from : _to; }
  CircleIcon* clearButton(bool lower) const { return lower ? _fromClear : _toClear; }
  QLabel* wordsLabel(bool lower) const { return lower ? _fromWordsLabel : _toWordsLabel; }
  QLabel* rangeNote() const { return _rangeNote; }
  const std::optional<QString>& value(bool lower) const { return lower ? _fromValue : _toValue; }
  QString words(bool lower) const { return lower ? _fromWords : _toWords; }
  bool rangeInvalid() const { return _rangeInvalid; }
  bool isReadOnly() const { return _isDefault; }
  // The read-only note last shown, while it shows.
  QPointer<QWidget> note() const { return _note; }

  // What a tap on a field does: the read-only note, the list of values or the calendar.
  void tapField(bool lower);
  // The list of values of a side, as tapping its field opens it (nothing without values).
  QPointer<ModalRoute> openSelection(bool lower);
  QPointer<ModalRoute> openDatePicker(bool lower);
  // A value picked for a side (a row of the list); a lower bound above an upper whole bound
  // clears the upper side.
  void applyOption(bool lower, const QString& value);
  // A day picked for a side: its first moment for the lower bound, its last second for the upper.
  void applyDate(bool lower, std::int64_t dayMs);
  // The close mark of a picked side: the side is emptied.
  void clearSide(bool lower);

  // The values a side offers; the upper side only those at or above the whole lower bound.
  static QVector<FormOption> options(const localdb::FormInput& input, std::optional<std::int64_t> lowerBound,
                                     std::int64_t currentYear);
  // What a list field shows for a stored value; empty for an empty or non-whole value.
  static QString optionLabel(const localdb::FormInput& input, const QString& value, std::int64_t currentYear);
  static QString buildYearLabel(std::int64_t year, std::int64_t currentYear);
  // A money text in words with " تومان" (digits only are read); empty when it has none.
  static QString amountWords(const QString& text);

  static constexpr const char* fromName = "filterFrom";
  static constexpr const char* toName = "filterTo";
  static constexpr const char* rangeNoteName = "filterRangeError";
  static constexpr const char* optionsName = "filterOptions";

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  FInputView2* makeField(bool lower);
  void onTyped(bool lower, const QString& text);
  void setSide(bool lower, const std::optional<QString>& value, const QString& shown);
  void updateDecorations();
  void checkRange();
  QString shownText(const std::optional<QString>& value) const;
  std::int64_t currentYear() const;

  FilterBloc& _bloc;
  localdb::FormInput _input;
  std::int64_t _tradeType;
  bool _isDefault = false;
  bool _list = false;
  bool _date = false;
  bool _amount = false;
  bool _ranged = false;
  bool _showErrors = false;
  FInputView2* _from = nullptr;
  FInputView2* _to = nullptr;
  CircleIcon* _fromClear = nullptr;
  CircleIcon* _toClear = nullptr;
  QLabel* _fromWordsLabel = nullptr;
  QLabel* _toWordsLabel = nullptr;
  QLabel* _rangeNote = nullptr;
  std::optional<QString> _fromValue;
  std::optional<QString> _toValue;
  QString _fromWords;
  QString _toWords;
  bool _rangeInvalid = false;
  QPointer<QWidget> _note;
};

}  // namespace app
