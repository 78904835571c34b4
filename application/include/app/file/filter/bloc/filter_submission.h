#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/common/common_export.h"
#include "app/file/filter/bloc/filter_state.h"
#include "app/file/list/model/file_list_open_model.h"

namespace repository {
class ApplicationRepository;
}

namespace app {

// What the filter editor knows of its inputs and what saving hands on: the inputs that get a
// range card, which of them are tested for a reversed range, the list handed back to the opener
// and the file list that shows the matching files the user may reach.
class FOLVAN_APP_EXPORT FilterSubmission {
 public:
  // The filterable inputs of the form cards, in card order, each condition key once; inputs of
  // the districts and the city are chosen elsewhere and left out. The downloaded forms put
  // inputs on several cards, so every card is read, not only the first.
  static std::vector<localdb::FormInput> rangeInputs(const std::vector<localdb::FormCard>& cards);
  // The registration date input the page makes for itself ("date.register").
  static localdb::FormInput registerDateInput();

  // Inputs whose values are picked from a list (build year, floor, floors, units, rooms).
  static bool usesSelectionDialog(const localdb::FormInput& input);
  static bool isDateInput(const localdb::FormInput& input);
  // Money inputs: their value is also shown in words.
  static bool isAmountInput(const localdb::FormInput& input);
  // Tested for an upper bound below the lower one: typed money, whole or decimal numbers.
  static bool supportsRangeValidation(const localdb::FormInput& input);
  // A typed bound as a number: digits made ASCII, "٬" and "," dropped, then only digits and "."
  // kept; a decimal number when it holds ".", else a whole one. None when empty, unreadable or
  // beyond the integer range.
  static std::optional<long double> parseBound(const std::string& text);
  // Both bounds are numbers and the upper one is the smaller.
  static bool isReversed(const std::optional<std::string>& lower, const std::optional<std::string>& upper);

  // Whether a range-tested input of the state's cards has its upper bound below the lower.
  static bool hasInvalidNumericRanges(const FilterState& state);
  // The list handed back to the opener: the trade, the property type, then the conditions.
  static std::vector<localdb::FilterModel> handedBack(const FilterState& state);
  // The conditions searched: the state's, plus the chosen label and districts when no
  // condition of their key is there.
  static std::vector<localdb::FilterModel> searchFilters(const FilterState& state);
  // The file list of the search with `count` matching files.
  static FileListOpenModel fileListModel(const FilterState& state, std::vector<localdb::FilterModel> filters,
                                         std::int64_t count);
  // The matching files the user may reach: all of them for a manager-level user or without the
  // access check, else those of the binders on his shelves of the same trade and property type,
  // each read under the user's conditions and its own on keys the user left free (as the file
  // list reads them), counted once.
  static std::int64_t accessibleFileCount(repository::ApplicationRepository& repository,
                                          const std::vector<localdb::FilterModel>& filters,
                                          std::optional<std::int64_t> propertyType, bool accessCheck,
                                          std::optional<std::int64_t> tradeType);

  static const QString kRangeError;
  static const QString kSearching;
  static const QString kReadOnlyNote;
};

}  // namespace app
