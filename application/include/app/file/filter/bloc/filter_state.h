#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/common/common_export.h"
#include "local_database/entities/district.h"
#include "local_database/entities/form_card.h"
#include "local_database/entities/form_input.h"
#include "local_database/entities/form_toggle.h"
#include "local_database/entities/hashtag.h"
#include "local_database/models/filter/filter_model.h"

namespace app {

// What the last change of the filter editor was; only its identity matters.
enum class FilterStatus {
  open,            // nothing loaded yet: the screen shows nothing
  normal,
  selectTrade,     // the screen opens the trade menu
  selectProperty,  // the screen opens the property menu
  valueChanged,    // a bound was typed: the screen keeps its fields as they are
};

// The conditions being composed on the filter editor, with what its choosers offer. Every
// emitted state is a new one, even when only the conditions changed, and reaches the view.
struct FOLVAN_APP_EXPORT FilterState {
  FilterStatus status = FilterStatus::open;
  std::optional<std::int64_t> tradeType;     // -1 after clearing a changeable trade
  std::optional<std::int64_t> propertyType;  // -1 or -2 while only the trade is chosen
  std::optional<QString> tradeName;
  std::optional<QString> propertyName;
  std::vector<localdb::FilterModel> filters;
  // The conditions the page opened with, unchanged: they tell the read-only ones.
  std::vector<localdb::FilterModel> initialFilters;
  std::vector<localdb::FormCard> cards;  // of the chosen types: inputs, then option groups
  bool canChangeTrade = true;
  std::optional<std::int64_t> label;  // 1 to 6
  std::vector<localdb::District> districts;  // all, offered by the district chooser
  std::vector<localdb::District> selectedDistricts;
  std::vector<localdb::Hashtag> hashtags;  // all, offered by the Tags card
  bool returnResults = false;
  // The notes under upper bounds below their lower bounds are shown (after a save attempt).
  bool showRangeErrors = false;

  // The condition key of a form input: its parent key, ".", its key.
  static std::string inputKey(const localdb::FormInput& input);

  // Index in `filters` of the input's first condition, or -1.
  int inputFilter(const localdb::FormInput& input) const;
  // The values of that condition, or none.
  std::optional<localdb::FilterValueModel> inputValue(const localdb::FormInput& input) const;
  // Index of the first condition of the option (key under parentKey), or -1.
  int toggleFilter(std::int64_t toggleKey, const std::string& parentKey) const;
  bool toggleChecked(std::int64_t toggleKey, const std::string& parentKey) const;
  // Whether the page opened with that input's (or, with isToggle, option's) condition marked
  // read-only; `key` is the option's key in decimal for an option.
  bool isDefault(const std::string& key, const std::string& parentKey, bool isToggle = false) const;
};

// --- events, one per user action ---

struct FilterInitialEvent {
  QString query;  // the open model as JSON text; empty when the route had none
};
struct FilterTradeTypeEvent {};
struct FilterTradeTypeChangedEvent {
  std::int64_t tradeType = 0;
  QString tradeName;
};
struct FilterPropertyTypeEvent {};
struct FilterPropertyTypeChangedEvent {
  std::int64_t propertyType = 0;
  QString propertyName;
};
struct FilterInputChangedEvent {
  QString text;
  localdb::FormInput input;
  bool isMin = true;  // the lower bound
};
struct FilterToggleChangeEvent {
  bool selected = false;
  localdb::FormToggle toggle;
};
// The conditions the file list hands back.
struct FiltersChangedEvent {
  std::vector<localdb::FilterModel> filters;
};
struct FilterLabelChangedEvent {
  std::int64_t label = -1;  // -1: none
};
struct FilterDistrictsSelectedEvent {
  std::vector<localdb::District> districts;
};
struct FilterRemoveEvent {};
struct FilterRangeValidationVisibilityChangedEvent {
  bool visible = false;
};

}  // namespace app
