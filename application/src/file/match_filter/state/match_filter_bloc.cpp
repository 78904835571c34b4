/*
 * Loads a file with its form cards and districts, then turns what the user enters into edits of a
 * list of filter conditions. The initial event emits a new state, while the input, enable and
 * toggle handlers change the list behind the state's pointer in place and emit nothing, so a view
 * has to read the state again after adding one of them. What the page shows and what it hands back
 * are derived from a state on demand. Inputs find their condition by key, other toggles by key and
 * value, and all districts share one condition whose value joins their ids.
 */
#include "app/file/match_filter/state/match_filter_bloc.h"

#include <algorithm>
#include <utility>

#include "app/file/match_filter/model/match_filter_open_model.h"
#include "local_database/entities/file.h"
#include "local_database/util/util.h"
#include "repository/application_repository.h"
#include "repository/district_repository.h"
#include "repository/file_repository.h"
#include "repository/form_repository.h"

namespace app {

namespace {

using localdb::FilterModel;
using localdb::FilterValueModel;

bool isDistrictToggle(const localdb::FormToggle& toggle) {
  return toggle.parentKey.value_or(std::string()) == MatchFilterBloc::kDistrictKey;
}

// The text a district toggle looks for in a "district_array" value.
std::string districtPiece(const localdb::FormToggle& toggle) {
  // The separator leads the id, so the first piece of a joined value looks like the later ones: d1
  // and d2 are stored as separator, d1, separator, d2.
  return std::string(MatchFilterBloc::kListSeparator) + toggle.requestTitle.value_or(std::string());
}

// Where a whole piece stands in a joined value: "#,#,#,#d1" is not found in "#,#,#,#d12".
std::size_t findPiece(const std::string& value, const std::string& piece, std::size_t from = 0) {
  static const std::string separator = MatchFilterBloc::kListSeparator;
  for (std::size_t at = value.find(piece, from); at != std::string::npos; at = value.find(piece, at + 1)) {
    const std::size_t end = at + piece.size();
    // A hit counts only if the value ends there or another separator follows; otherwise the search
    // resumes one character further on.
    if (end == value.size() || value.compare(end, separator.size(), separator) == 0) return at;
  }
  return std::string::npos;
}

// A toggle without a key gives "0", the same text as one whose key is 0.
std::string keyText(const localdb::FormToggle& toggle) { return std::to_string(toggle.key.value_or(0)); }

FilterModel withValue(const FilterModel& filter, std::optional<std::string> value) {
  return FilterModel(filter.key(), FilterValueModel(std::move(value), filter.value().value2()), filter.title(),
                     filter.isDefault(), filter.enabled());
}

FilterModel withEnabled(const FilterModel& filter, bool enabled) {
  return FilterModel(filter.key(), filter.value(), filter.title(), filter.isDefault(), enabled);
}

// The input of the total rent, which the form does not hold.
localdb::FormInput totalPriceInput() {
  localdb::FormInput input;
  // With the key below this makes "price.total_price", the joined key that rows looks for before
  // adding this input.
  input.parentKey = "price";
  input.key = "total_price";
  input.title = "اجاره کل";
  // rows skips an input that lacks this flag.
  input.filter = true;
  input.currency = true;
  input.filterType = 2;
  return input;
}

}  // namespace

MatchFilterBloc::MatchFilterBloc(repository::ApplicationRepository& repository)
    : Bloc<MatchFilterState>(MatchFilterState{}), repository_(repository) {
  on<MatchFilterInitialEvent>([this](MatchFilterInitialEvent e) { return onInitial(std::move(e)); });
  on<MatchFilterInputEvent>([this](const MatchFilterInputEvent& e) { onInput(e); });
  on<MatchFilterInputEnableEvent>([this](const MatchFilterInputEnableEvent& e) { onInputEnable(e); });
  on<MatchFilterToggleEvent>([this](const MatchFilterToggleEvent& e) { onToggle(e); });
}

// Inputs are matched by this joined text, toggles by their parent key alone. A missing part counts
// as empty, so the dot is there in either case.
std::string MatchFilterBloc::keyOf(const localdb::FormInput& input) {
  return input.parentKey.value_or(std::string()) + "." + input.key.value_or(std::string());
}

// Folds trade types of 9 and up onto the lower ones, so 10 counts as 2 and 14 as 6. Without a file
// the answer is 0.
std::int64_t MatchFilterBloc::tradeOf(const MatchFilterState& state) {
  if (!state.file) return 0;
  const std::int64_t trade = state.file->file()->tradeType;
  return trade >= 9 ? trade - 8 : trade;
}

// The event is taken by value, so the coroutine frame keeps its own and it stays valid past the
// suspension at co_await.
OwnedTask<> MatchFilterBloc::onInitial(MatchFilterInitialEvent event) {
  auto open = MatchFilterOpenModel::fromJsonText(event.query);
  // An unreadable query leaves the page empty; saving then hands back no conditions.
  if (!open) co_return;
  // Should no file come back, trade and kind fall to 0 and the conditions from the query are kept
  // all the same.
  auto file = co_await repository_.fileRepository().getFileByLocalId(open->fileId);
  MatchFilterState next;
  next.status = MatchFilterStatus::normal;
  next.file = std::move(file);
  const std::int64_t trade = tradeOf(next);
  const std::int64_t kind = next.file ? next.file->file()->propertyType : 0;
  next.cards = repository::FormRepository(repository_.folvanDatabase()).findCards(trade, kind);
  if (next.file && next.file->file()->districts) {
    const repository::DistrictRepository districts = repository_.districtRepository();
    // An id without a stored district gets no toggle, but a condition that already names it keeps
    // that piece.
    for (const std::string& id : *next.file->file()->districts)
      if (auto district = districts.findByServerId(id)) next.districts.push_back(std::move(*district));
  }
  *next.filters = std::move(open->filters);
  emitState(std::move(next));
}

// Only the first card supplies inputs; the later ones go to toggleGroups. An input gets a row if
// it is marked as a filter and the file holds a value for it, so without a file there are no rows.
std::vector<MatchFilterRow> MatchFilterBloc::rows(const MatchFilterState& state) {
  std::vector<MatchFilterRow> out;
  if (state.cards.empty()) return out;
  // A local list, so the total rent added below stays out of the state's card.
  std::vector<localdb::FormInput> inputs = state.cards.front().inputs.toVector();
  const std::int64_t trade = tradeOf(state);
  const auto isTotal = [](const localdb::FormInput& input) { return keyOf(input) == "price.total_price"; };
  // One total-rent row, whether or not the form carries the input itself.
  if ((trade == 2 || trade == 6) && std::none_of(inputs.begin(), inputs.end(), isTotal))
    inputs.push_back(totalPriceInput());
  for (const localdb::FormInput& input : inputs) {
    std::string value;
    if (state.file) {
      // The total is read from the file's own field rather than through get, and the test goes by
      // the key alone, whatever the parent.
      if (input.key.value_or(std::string()) == "total_price") {
        const auto& total = state.file->file()->totalPrice;
        value = total ? std::to_string(*total) : std::string();
      } else {
        value = state.file->get(&input);
      }
    }
    if (!input.filter || value.empty()) continue;
    MatchFilterRow row{input, std::move(value), std::nullopt};
    const std::string key = keyOf(input);
    // The first condition with the key wins, the same one that onInput and onInputEnable would
    // change.
    for (const FilterModel& filter : *state.filters) {
      if (filter.key() == key) {
        row.condition = filter;
        break;
      }
    }
    out.push_back(std::move(row));
  }
  return out;
}

// Districts come first, then one group for each later card, made of the toggles the file has a
// value for and a stepper count above 0. A card that yields nothing is left out, and without cards
// there are no groups at all, not even the districts.
std::vector<MatchFilterToggleGroup> MatchFilterBloc::toggleGroups(const MatchFilterState& state) {
  std::vector<MatchFilterToggleGroup> groups;
  if (state.cards.empty()) return groups;
  if (!state.districts.empty()) {
    MatchFilterToggleGroup group{"محله", {}};
    for (const localdb::District& district : state.districts) {
      localdb::FormToggle toggle;
      toggle.title = district.title.value_or(std::string());
      toggle.parentKey = kDistrictKey;
      toggle.key = 0;
      // The server id is what identifies a district, as districtPiece reads it from here; the key
      // of 0 plays no part in the matching.
      toggle.requestTitle = district.serverId.value_or(std::string());
      group.toggles.push_back(std::move(toggle));
    }
    groups.push_back(std::move(group));
  }
  // Starts at 1 because the first card is the one rows takes its inputs from.
  for (std::size_t i = 1; i < state.cards.size(); ++i) {
    const localdb::FormCard& card = state.cards[i];
    MatchFilterToggleGroup group{card.title.value_or(std::string()), {}};
    for (const localdb::FormToggle& toggle : card.toggles) {
      if (state.file && !state.file->get(nullptr, &toggle).empty()) group.toggles.push_back(toggle);
    }
    if (const auto stepper = card.stepper.target(); stepper && state.file) {
      const std::string value = state.file->get(stepper.get());
      const auto count = localdb::StringUtil::toInt(value);
      // A count of 3 becomes a toggle with "3" after the stepper's title and 3 as its key, so its
      // condition holds the value "3". Text that is no integer, or a count of 0 or less, adds no
      // toggle.
      if (count && *count > 0) {
        localdb::FormToggle toggle;
        toggle.title = stepper->title.value_or(std::string()) + " " + value;
        toggle.parentKey = "np";
        toggle.key = *count;
        group.toggles.push_back(std::move(toggle));
      }
    }
    if (!group.toggles.empty()) groups.push_back(std::move(group));
  }
  return groups;
}

// Goes by the presence of a condition, not by its enabled flag: a disabled one still reads as
// checked.
bool MatchFilterBloc::isChecked(const MatchFilterState& state, const localdb::FormToggle& toggle) {
  const bool district = isDistrictToggle(toggle);
  for (const FilterModel& filter : *state.filters) {
    const std::string value = filter.value().value1().value_or(std::string());
    // Districts share one condition, so the first one found settles the answer either way. Other
    // toggles have a condition each, and the loop has to go on past those with another value.
    if (district && filter.key() == kDistrictKey) return findPiece(value, districtPiece(toggle)) != std::string::npos;
    if (filter.key() == toggle.parentKey.value_or(std::string()) && value == keyText(toggle)) return true;
  }
  return false;
}

// Disabled conditions stay in the state, so that a row can be switched on again with its bounds,
// and are left out only here.
std::vector<FilterModel> MatchFilterBloc::result(const MatchFilterState& state) {
  std::vector<FilterModel> enabled;
  for (const FilterModel& filter : *state.filters)
    if (filter.enabled()) enabled.push_back(filter);
  return enabled;
}

// Replaces both bounds at once and carries over the title and both flags, so a step never switches
// a condition on or off.
void MatchFilterBloc::onInput(const MatchFilterInputEvent& event) {
  MatchFilterList& filters = *state().filters;
  const std::string key = keyOf(event.input);
  for (FilterModel& filter : filters) {
    if (filter.key() != key) continue;
    filter = FilterModel(filter.key(), FilterValueModel(event.min, event.max), filter.title(), filter.isDefault(),
                         filter.enabled());
    return;
  }
  filters.emplace_back(key, FilterValueModel(event.min, event.max));
}

// The event's bounds serve only to create a condition. One that exists keeps its own bounds and
// changes nothing but its enabled flag.
void MatchFilterBloc::onInputEnable(const MatchFilterInputEnableEvent& event) {
  MatchFilterList& filters = *state().filters;
  const std::string key = keyOf(event.input);
  for (FilterModel& filter : filters) {
    if (filter.key() != key) continue;
    filter = withEnabled(filter, event.enabled);
    return;
  }
  filters.emplace_back(key, FilterValueModel(event.min, event.max), std::nullopt, std::nullopt, event.enabled);
}

// A district tick adds its piece to the shared value and an untick cuts it out. Any other toggle
// is a whole condition, added or erased, so several options of one group stand side by side under
// the same key.
void MatchFilterBloc::onToggle(const MatchFilterToggleEvent& event) {
  MatchFilterList& filters = *state().filters;
  const localdb::FormToggle& toggle = event.toggle;
  const bool district = isDistrictToggle(toggle);
  const std::string piece = districtPiece(toggle);
  for (auto it = filters.begin(); it != filters.end(); ++it) {
    const std::string value = it->value().value1().value_or(std::string());
    if (district && it->key() == kDistrictKey) {
      if (event.checked) {
        *it = withValue(*it, value + piece);
      } else {
        // Every occurrence goes; the condition stays, enabled, even when nothing is left.
        std::string rest = value;
        // Searching on from the same position is enough, as the erase pulls the following text up
        // to it. With d1, d2, d1 joined, cutting d1 at 0 leaves d2, d1; the next search from 0
        // finds the last piece and leaves d2.
        for (std::size_t at = findPiece(rest, piece); at != std::string::npos; at = findPiece(rest, piece, at))
          rest.erase(at, piece.size());
        *it = withValue(*it, rest);
      }
      return;
    }
    if (it->key() == toggle.parentKey.value_or(std::string()) && value == keyText(toggle)) {
      // The erase invalidates the iterator, so the loop must not go on after it.
      if (!event.checked) filters.erase(it);
      return;
    }
  }
  // Only a tick adds a condition: unticking what no condition selects changes nothing.
  if (!event.checked) return;
  if (district)
    filters.emplace_back(kDistrictKey, FilterValueModel(piece));
  else
    filters.emplace_back(toggle.parentKey.value_or(std::string()), FilterValueModel(keyText(toggle)));
}

}  // namespace app
