/*
 * Turns the state of the filter screen into a search and its result list. A caller first checks
 * the typed ranges, then builds the filters, counts the files that match and passes both into the
 * model that opens the list. A screen opened to return its choice takes the other way out and gets
 * its filters back with the two types in front. Nothing is stored here: the functions work on the
 * FilterState they are given, and only the count reads the repository.
 */
#include "app/file/filter/bloc/filter_submission.h"

#include <charconv>
#include <set>

#include "app/file/filter/bloc/filter_bloc.h"
#include "app/file/list/state/file_list_bloc.h"
#include "local_database/models/user_model.h"
#include "local_database/util/util.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"
#include "repository/file_repository.h"

namespace app {

using localdb::FilterModel;
using localdb::FilterValueModel;
using localdb::FormInput;

const QString FilterSubmission::kRangeError = QStringLiteral("مقدار حداکثر نمیتواند کمتر از مقدار حداقل باشد");
const QString FilterSubmission::kSearching = QStringLiteral("در حال جستجو بین فایلها");
const QString FilterSubmission::kReadOnlyNote =
    QStringLiteral("این مقدارها مربوط به فیلتر فولوان هستند و غیر قابل تغییر می باشند.");

namespace {

// Lets searchFilters() add a label or district entry only where the state's own filters do not
// hold that key yet.
bool hasKey(const std::vector<FilterModel>& filters, const std::string& key) {
  for (const FilterModel& filter : filters)
    if (filter.key() == key) return true;
  return false;
}

}  // namespace

// Keeps the order of the cards. District inputs and the city are left out; the screen offers
// districts on a card of their own.
std::vector<FormInput> FilterSubmission::rangeInputs(const std::vector<localdb::FormCard>& cards) {
  std::vector<FormInput> inputs;
  std::set<std::string> keys;
  for (const localdb::FormCard& card : cards) {
    for (const FormInput& input : card.inputs) {
      if (!input.filter || input.parentKey.value_or(std::string()) == "district" ||
          input.key.value_or(std::string()) == "city")
        continue;
      // insert() reports false for a key already seen, so an input that stands on two cards is
      // taken from the first one only.
      if (!keys.insert(FilterState::inputKey(input)).second) continue;
      inputs.push_back(input);
    }
  }
  return inputs;
}

// Made by hand rather than taken from a form card; the parent key "date" is what isDateInput()
// looks for.
FormInput FilterSubmission::registerDateInput() {
  FormInput input;
  input.parentKey = "date";
  input.key = "register";
  input.title = "تاریخ";
  input.requestTitle = "تاریخ";
  input.filter = true;
  return input;
}

// "build_year" counts under any parent, the other four only under "info": a "room" with another
// parent gives false.
bool FilterSubmission::usesSelectionDialog(const FormInput& input) {
  const std::string key = input.key.value_or(std::string());
  if (key == "build_year") return true;
  return input.parentKey.value_or(std::string()) == "info" &&
         (key == "floor_one" || key == "floor_all" || key == "unit_one" || key == "room");
}

bool FilterSubmission::isDateInput(const FormInput& input) { return input.parentKey.value_or(std::string()) == "date"; }

bool FilterSubmission::isAmountInput(const FormInput& input) {
  return input.parentKey.value_or(std::string()) == "price";
}

// Inputs with a selection dialog are turned down before their type is read. A missing type counts
// as 0, so only the currency flag can then let the input in.
bool FilterSubmission::supportsRangeValidation(const FormInput& input) {
  if (usesSelectionDialog(input)) return false;
  const std::int64_t type = input.inputType.value_or(0);
  return input.currency || type == 2 || type == 3;
}

// Gives no value for text without digits or not wholly readable as one number. "1,200" loses its
// separator and gives 1200; "1.2.3" stops at the second dot, so end differs from last and nothing
// is returned.
std::optional<long double> FilterSubmission::parseBound(const std::string& text) {
  const QString normal = QString::fromStdString(localdb::Util::fixNumbers(text));
  std::string kept;
  for (const QChar c : normal) {
    if (c == QChar(0x066C) || c == QLatin1Char(',')) continue;
    if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.')) kept.push_back(char(c.unicode()));
  }
  if (kept.empty()) return std::nullopt;
  const char* first = kept.data();
  const char* last = kept.data() + kept.size();
  if (kept.find('.') != std::string::npos) {
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last) return std::nullopt;
    return static_cast<long double>(value);
  }
  // Text without a dot is read as a whole number. One too large for 64 bits, such as twenty nines,
  // sets error and counts as no bound.
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last) return std::nullopt;
  return static_cast<long double>(value);
}

// True only when both bounds can be read: 500 to 300 is reversed, 300 to 300 is not, and an open
// end never is.
bool FilterSubmission::isReversed(const std::optional<std::string>& lower, const std::optional<std::string>& upper) {
  const auto from = parseBound(lower.value_or(std::string()));
  const auto to = parseBound(upper.value_or(std::string()));
  return from && to && *to < *from;
}

bool FilterSubmission::hasInvalidNumericRanges(const FilterState& state) {
  for (const FormInput& input : rangeInputs(state.cards)) {
    if (!supportsRangeValidation(input)) continue;
    const auto value = state.inputValue(input);
    if (value && isReversed(value->value1(), value->value2())) return true;
  }
  return false;
}

// The trade type comes first and the property type second, even when unset: the entry then holds
// empty text, so the positions stay fixed.
std::vector<FilterModel> FilterSubmission::handedBack(const FilterState& state) {
  const auto text = [](std::optional<std::int64_t> type) { return type ? std::to_string(*type) : std::string(); };
  std::vector<FilterModel> list;
  list.emplace_back("trade", FilterValueModel(text(state.tradeType)));
  list.emplace_back("property", FilterValueModel(text(state.propertyType)));
  list.insert(list.end(), state.filters.begin(), state.filters.end());
  return list;
}

std::vector<FilterModel> FilterSubmission::searchFilters(const FilterState& state) {
  std::vector<FilterModel> filters = state.filters;
  // LabelCard sends -1 when a label is let go, so only a label above 0 becomes a filter.
  if (state.label.value_or(0) > 0 && !hasKey(filters, "label"))
    filters.emplace_back("label", FilterValueModel(std::to_string(*state.label)));
  // Ids and titles are joined in the same order, so the nth title belongs to the nth id.
  if (!state.selectedDistricts.empty() && !hasKey(filters, "district_array")) {
    std::string ids;
    std::string titles;
    for (std::size_t i = 0; i < state.selectedDistricts.size(); ++i) {
      const localdb::District& district = state.selectedDistricts[i];
      if (i > 0) {
        ids += FilterBloc::kDistrictSeparator;
        titles += " , ";
      }
      ids += district.serverId.value_or(std::string());
      titles += district.title.value_or(std::string());
    }
    filters.emplace_back("district_array", FilterValueModel(ids), titles);
  }
  return filters;
}

FileListOpenModel FilterSubmission::fileListModel(const FilterState& state, std::vector<FilterModel> filters,
                                                  std::int64_t count) {
  FileListOpenModel model;
  model.tradeType = state.tradeType;
  model.propertyType = state.propertyType;
  model.filters = std::move(filters);
  model.pageTitle = "تعداد " + std::to_string(count) + " فایل پیدا شد";
  model.channelPage = false;
  model.removeWhenDelete = true;
  model.isSearch = true;
  model.isFiltered = false;
  model.canSetArchiveDate = false;
  model.emptyAnimation = FileListOpenModel::placeholder("search_empty.webp");
  model.requiresAccessCheck = state.canChangeTrade;
  return model;
}

std::int64_t FilterSubmission::accessibleFileCount(repository::ApplicationRepository& repository,
                                                   const std::vector<FilterModel>& filters,
                                                   std::optional<std::int64_t> propertyType, bool accessCheck,
                                                   std::optional<std::int64_t> tradeType) {
  const repository::FileRepository files = repository.fileRepository();
  // getFileCount() takes the property type before the trade type, selectFolvans() the other way
  // round. Both are optional integers, so a swap would still compile.
  if (!accessCheck || repository.accountRepository().getCurrentUserModel().isManagerLevel())
    return files.getFileCount(filters, std::nullopt, propertyType, tradeType);
  // The binders of the same types; those on several shelves count once.
  const auto folvans =
      FileListBloc::selectFolvans(FileListBloc::accessibleFolvans(repository), tradeType, propertyType);
  return folvans.empty() ? 0 : files.countFilesForFolvans(folvans, filters);
}

}  // namespace app
