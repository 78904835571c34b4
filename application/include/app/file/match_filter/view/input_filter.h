#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "app/common/common_export.h"
#include "local_database/entities/form_input.h"
#include "local_database/models/filter/filter_model.h"

class QLabel;

namespace app {

class FButton;
class FCheckBox;
class MatchFilterBloc;

// The arithmetic of one tolerance row: a lower and an upper bound around the file's value, as
// percentages of it or as whole amounts, widened or narrowed one step at a time. Texts that do
// not read as numbers count as 0; nothing here fails.
struct FOLVAN_APP_EXPORT InputFilterState {
  std::string value;  // the file's value; its commas go the first time bounds are computed
  bool checked = false;
  bool isPercent = true;
  std::int64_t minusStep = 0;
  std::int64_t plusStep = 0;
  std::string showValue;
  // What the summary reads of the row.
  std::string title;
  std::string key;
  bool currency = false;

  // The steps derived from the row's condition (defaults without one) and the summary.
  static InputFilterState setUp(const localdb::FormInput& input, const std::string& title,
                                const std::optional<localdb::FilterModel>& condition, std::string value);

  void pressMinus();
  void pressPlus();
  // Lower and upper bound as decimal integers.
  std::pair<std::string, std::string> bounds();
  void updateShowValue();
  std::string minusLabel() const;
  std::string plusLabel() const;
};

// One tolerance row of the match filter page: the check box, title and value on a strip, then
// minus, the range and plus. Every change goes to the page's state holder as an event.
class FOLVAN_APP_EXPORT InputFilter : public QWidget {
  Q_OBJECT

 public:
  InputFilter(MatchFilterBloc& bloc, const localdb::FormInput& input, const std::string& title,
              const std::optional<localdb::FilterModel>& condition, const std::string& value,
              QWidget* parent = nullptr);

  const InputFilterState& rowState() const { return state_; }
  const localdb::FormInput& input() const { return input_; }
  FButton* minusButton() const { return minus_; }
  FButton* plusButton() const { return plus_; }
  FCheckBox* checkBox() const { return box_; }

  void pressMinus();
  void pressPlus();
  void setChecked(bool checked);

 private:
  void refresh();

  MatchFilterBloc& bloc_;
  localdb::FormInput input_;
  InputFilterState state_;
  QWidget* strip_ = nullptr;
  FCheckBox* box_ = nullptr;
  QLabel* summary_ = nullptr;
  FButton* minus_ = nullptr;
  FButton* plus_ = nullptr;
};

}  // namespace app
