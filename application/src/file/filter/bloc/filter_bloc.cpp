/*
 * Holds the state of the filter page and changes it in answer to events. Each change is made on a
 * copy of the current state, which is then emitted whole. The first event reads the query and
 * fills the cards, districts, hashtags and filters; the later ones edit one flat list of filters,
 * in which entries are found by key. Choosing a trade empties the cards, and choosing a property
 * type after it loads them for the pair.
 */
#include "app/file/filter/bloc/filter_bloc.h"

#include <QLoggingCategory>

#include <algorithm>

#include "app/file/filter/model/filter_open_model.h"
#include "local_database/folvan_database.h"
#include "local_database/util/util.h"
#include "repository/application_repository.h"
#include "repository/district_repository.h"
#include "repository/hashtag_repository.h"

namespace app {

Q_LOGGING_CATEGORY(lcFilterBloc, "folvan.filter")

using localdb::FilterModel;
using localdb::FilterValueModel;

// Shown in the place of the trade's name once onRemove has cleared the choice.
const QString FilterBloc::kChooseTrade = QStringLiteral("نوع معامله رو انتخاب کنید");

namespace {

// Label and districts each have one fixed key, and their handlers replace the entry found under
// it, so they do not add a second one.
const std::string kLabel = "label";
const std::string kDistricts = "district_array";

// Erases the first match only; without a match the list stays as it is.
template <class Pred>
void removeFirst(std::vector<FilterModel>& filters, Pred pred) {
  const auto it = std::find_if(filters.begin(), filters.end(), pred);
  if (it != filters.end()) filters.erase(it);
}

// The predicate keeps a reference to the key, so the key must outlive it. The constants above do;
// a temporary string would not.
auto keyed(const std::string& key) {
  return [&key](const FilterModel& filter) { return filter.key() == key; };
}

}  // namespace

// --- state queries ---

std::string FilterState::inputKey(const localdb::FormInput& input) {
  // Parent "a" and key "b" give "a.b". A missing part counts as empty but the dot stays, so an
  // input without a parent gives ".b". isDefault builds the same form by hand, and the two must
  // agree.
  return input.parentKey.value_or(std::string()) + "." + input.key.value_or(std::string());
}

int FilterState::inputFilter(const localdb::FormInput& input) const {
  const std::string key = inputKey(input);
  for (std::size_t i = 0; i < filters.size(); ++i)
    if (filters[i].key() == key) return int(i);
  return -1;
}

std::optional<FilterValueModel> FilterState::inputValue(const localdb::FormInput& input) const {
  const int at = inputFilter(input);
  if (at < 0) return std::nullopt;
  return filters[std::size_t(at)].value();
}

// Toggles of one group share the parent's key, so the value has to match too: toggle 3 under "p"
// is the filter with key "p" and first value "3". The index returned holds only until the list
// changes.
int FilterState::toggleFilter(std::int64_t toggleKey, const std::string& parentKey) const {
  const std::string value = std::to_string(toggleKey);
  for (std::size_t i = 0; i < filters.size(); ++i)
    if (filters[i].key() == parentKey && filters[i].value().value1() == value) return int(i);
  return -1;
}

bool FilterState::toggleChecked(std::int64_t toggleKey, const std::string& parentKey) const {
  return toggleFilter(toggleKey, parentKey) >= 0;
}

// Looks in the filters the page was opened with, so later edits do not alter the answer. The first
// match decides, and an entry without the mark counts as not default.
bool FilterState::isDefault(const std::string& key, const std::string& parentKey, bool isToggle) const {
  for (const FilterModel& filter : initialFilters) {
    const bool match = isToggle ? filter.key() == parentKey && filter.value().value1() == key
                                : filter.key() == parentKey + "." + key;
    if (match) return filter.isDefault().value_or(false);
  }
  return false;
}

// --- the holder ---

FilterBloc::FilterBloc(repository::ApplicationRepository& repository)
    : Bloc<FilterState>(FilterState{}), repository_(repository), form_(repository.folvanDatabase()) {
  on<FilterInitialEvent>([this](const FilterInitialEvent& e) { onInitial(e); });
  on<FilterTradeTypeEvent>([this](FilterTradeTypeEvent) { onSelectTrade(); });
  on<FilterTradeTypeChangedEvent>([this](const FilterTradeTypeChangedEvent& e) { onTradeSelected(e); });
  on<FilterPropertyTypeEvent>([this](FilterPropertyTypeEvent) { onSelectProperty(); });
  on<FilterPropertyTypeChangedEvent>([this](const FilterPropertyTypeChangedEvent& e) { onPropertySelected(e); });
  on<FilterInputChangedEvent>([this](const FilterInputChangedEvent& e) { onInputChanged(e); });
  on<FilterToggleChangeEvent>([this](const FilterToggleChangeEvent& e) { onToggleChanged(e); });
  on<FiltersChangedEvent>([this](const FiltersChangedEvent& e) { onFiltersChanged(e); });
  on<FilterLabelChangedEvent>([this](const FilterLabelChangedEvent& e) { onLabelChanged(e); });
  on<FilterDistrictsSelectedEvent>([this](const FilterDistrictsSelectedEvent& e) { onDistrictsSelected(e); });
  on<FilterRemoveEvent>([this](FilterRemoveEvent) { onRemove(); });
  on<FilterRangeValidationVisibilityChangedEvent>(
      [this](const FilterRangeValidationVisibilityChangedEvent& e) { onRangeValidationVisibilityChanged(e); });
}

QString FilterBloc::propertyName(std::int64_t code) {
  return QString::fromStdString(localdb::Util::getPropertyName(code));
}

// Joins one id for each district: the server's id, else the local id when it is above zero. A
// district with neither is skipped without leaving a separator, so the result can be empty even
// for a non-empty selection; onDistrictsSelected relies on this.
std::string FilterBloc::districtIds(const std::vector<localdb::District>& districts) {
  std::string joined;
  bool first = true;
  for (const localdb::District& district : districts) {
    std::string id = district.serverId.value_or(std::string());
    if (id.empty() && district.id > 0) id = std::to_string(district.id);
    if (id.empty()) continue;
    if (!first) joined += kDistrictSeparator;
    joined += id;
    first = false;
  }
  return joined;
}

std::string FilterBloc::districtTitles(const std::vector<localdb::District>& districts) {
  std::string joined;
  for (const localdb::District& district : districts) {
    const std::string title = district.title.value_or(std::string());
    if (title.empty()) continue;
    if (!joined.empty()) joined += " , ";
    joined += title;
  }
  return joined;
}

// Only prepares the copy: nothing changes for the page until the caller emits it.
FilterState FilterBloc::next(FilterStatus status) const {
  FilterState state = this->state();
  state.status = status;
  return state;
}

// A title that cannot be found is logged and goes no further, so the filter itself still takes
// part in the change being made.
void FilterBloc::setTitle(FilterModel& filter, std::int64_t tradeType) const {
  try {
    filter.setTitle(tradeType, repository_.folvanDatabase());
  } catch (const std::exception& error) {
    qCWarning(lcFilterBloc) << "no title for" << QString::fromStdString(filter.key()) << error.what();
  }
}

void FilterBloc::onInitial(const FilterInitialEvent& event) {
  const std::optional<FilterOpenModel> model = FilterOpenModel::fromJsonText(event.query);
  if (!model) {
    qCDebug(lcFilterBloc) << "the filter page stays empty: unreadable query";
    return;
  }
  FilterState state = next();
  // Where the trade may be changed, cards are loaded only if the query names one. A missing
  // property type then becomes -1 for trades below 5 and -2 for the others: trade 6 alone asks for
  // the cards of (6, -2). A fixed trade loads cards in any case, with -3 standing for a missing
  // trade.
  if (model->canChangeTrade) {
    if (model->tradeType) {
      const std::int64_t trade = *model->tradeType;
      state.cards = form_.findCards(trade, model->propertyType.value_or(trade < 5 ? -1 : -2));
    }
  } else {
    state.cards = form_.findCards(model->tradeType.value_or(-3), model->propertyType.value_or(-1));
  }
  state.districts = repository_.districtRepository().getDistricts();
  state.hashtags = repository_.hashtagRepository().getHashtags();
  std::vector<FilterModel> filters = model->filters;
  // Titles are set before the list is copied, so the current and the initial filters start out the
  // same.
  for (FilterModel& filter : filters) setTitle(filter, model->tradeType.value_or(0));
  state.filters = filters;
  state.initialFilters = std::move(filters);
  state.tradeType = model->tradeType;
  state.propertyType = model->propertyType;
  // The state is a copy of the one before, so a name already there would remain if the query has
  // no trade.
  state.tradeName.reset();
  if (model->tradeType) state.tradeName = QString::fromStdString(localdb::Util::getTradeName(*model->tradeType));
  state.propertyName.reset();
  if (model->propertyType) state.propertyName = propertyName(*model->propertyType);
  state.canChangeTrade = model->canChangeTrade;
  state.returnResults = model->returnResults;
  emitState(std::move(state));
}

void FilterBloc::onSelectTrade() { emitState(next(FilterStatus::selectTrade)); }

void FilterBloc::onSelectProperty() { emitState(next(FilterStatus::selectProperty)); }

void FilterBloc::onTradeSelected(const FilterTradeTypeChangedEvent& event) {
  FilterState state = next();
  state.tradeType = event.tradeType;
  state.tradeName = event.tradeName;
  // The same split as in onInitial: trades up to 4 get -1, the rest -2. The cards stay empty until
  // a property type is chosen, while the filters are kept.
  state.propertyType = event.tradeType <= 4 ? -1 : -2;
  state.propertyName.reset();
  state.cards.clear();
  emitState(std::move(state));
}

void FilterBloc::onPropertySelected(const FilterPropertyTypeChangedEvent& event) {
  FilterState state = next();
  // Uses the trade already in the state, so the trade event has to come first; without one, 0 is
  // asked for.
  state.cards = form_.findCards(state.tradeType.value_or(0), event.propertyType);
  state.propertyType = event.propertyType;
  state.propertyName = event.propertyName;
  emitState(std::move(state));
}

// Both ends of a range live in one filter, the minimum as first value and the maximum as second.
// Typing 50 as minimum adds (50, none); typing 90 as maximum then turns the same entry into (50,
// 90).
void FilterBloc::onInputChanged(const FilterInputChangedEvent& event) {
  std::string text = localdb::Util::fixNumbers(event.text.toStdString());
  // Commas are dropped for currency inputs only: "1,250,000" is kept as "1250000".
  if (event.input.currency) text.erase(std::remove(text.begin(), text.end(), ','), text.end());
  FilterState state = next(FilterStatus::valueChanged);
  const int at = state.inputFilter(event.input);
  FilterModel* filter = nullptr;
  if (at < 0) {
    state.filters.emplace_back(FilterState::inputKey(event.input),
                               event.isMin ? FilterValueModel(text) : FilterValueModel(std::nullopt, text));
    // Taken after the append, which may move the list's storage and would leave an earlier pointer
    // dangling.
    filter = &state.filters.back();
  } else {
    filter = &state.filters[std::size_t(at)];
    // The other end is carried over from the old value, which is read before the assignment
    // replaces the entry.
    const FilterValueModel& old = filter->value();
    *filter = filter->copyWith(std::nullopt, event.isMin ? FilterValueModel(text, old.value2())
                                                         : FilterValueModel(old.value1(), text));
  }
  setTitle(*filter, state.tradeType.value_or(0));
  // Typing hides the range errors until the visibility event asks for them again.
  state.showRangeErrors = false;
  emitState(std::move(state));
}

void FilterBloc::onToggleChanged(const FilterToggleChangeEvent& event) {
  FilterState state = next();
  const localdb::FormToggle& toggle = event.toggle;
  const std::string parentKey = toggle.parentKey.value_or(std::string());
  if (event.selected) {
    const std::string value = toggle.key ? std::to_string(*toggle.key) : std::string();
    // Trades below 5 use the toggle's own title, the others its request title. No trade counts as
    // 0 and so takes the first.
    const bool offer = state.tradeType.value_or(0) < 5;
    state.filters.emplace_back(parentKey, FilterValueModel(value), offer ? toggle.title : toggle.requestTitle);
  } else {
    const int at = state.toggleFilter(toggle.key.value_or(0), parentKey);
    if (at >= 0) state.filters.erase(state.filters.begin() + at);
  }
  emitState(std::move(state));
}

void FilterBloc::onFiltersChanged(const FiltersChangedEvent& event) {
  FilterState state = next();
  state.filters = event.filters;
  emitState(std::move(state));
}

void FilterBloc::onLabelChanged(const FilterLabelChangedEvent& event) {
  FilterState state = next();
  std::vector<FilterModel> filters = state.filters;
  // A label of 1 or more replaces the entry in its place or is appended; anything lower removes
  // the filter and empties the state's label, so the two stay in step.
  if (event.label >= 1) {
    const std::string value = std::to_string(event.label);
    const auto it = std::find_if(filters.begin(), filters.end(), keyed(kLabel));
    if (it != filters.end()) *it = it->copyWith(std::nullopt, FilterValueModel(value));
    else filters.emplace_back(kLabel, FilterValueModel(value));
    state.label = event.label;
  } else {
    removeFirst(filters, keyed(kLabel));
    state.label.reset();
  }
  state.filters = std::move(filters);
  emitState(std::move(state));
}

void FilterBloc::onDistrictsSelected(const FilterDistrictsSelectedEvent& event) {
  FilterState state = next();
  std::vector<FilterModel> filters = state.filters;
  const std::vector<localdb::District> selection = event.districts;
  const std::string ids = districtIds(selection);
  // The ids are tested as well, because a selection whose districts all lack a usable id would
  // otherwise become a filter with an empty value. Such a selection removes the district filter,
  // as an empty one does.
  if (!selection.empty() && !ids.empty()) {
    const std::string titles = districtTitles(selection);
    const std::optional<std::string> title = titles.empty() ? std::nullopt : std::optional<std::string>(titles);
    const auto it = std::find_if(filters.begin(), filters.end(), keyed(kDistricts));
    if (it != filters.end()) *it = it->copyWith(title, FilterValueModel(ids));
    else filters.emplace_back(kDistricts, FilterValueModel(ids), title);
  } else {
    removeFirst(filters, keyed(kDistricts));
  }
  state.selectedDistricts = selection;
  state.filters = std::move(filters);
  emitState(std::move(state));
}

// Clears what the user added and keeps the filters marked as default; one without the mark is
// dropped. Where the trade may be changed the choice of trade starts again too, with -1 for trade
// and property type and no cards. With a fixed trade, both and the cards remain.
void FilterBloc::onRemove() {
  FilterState state = next();
  std::vector<FilterModel> kept;
  for (const FilterModel& filter : state.filters)
    if (filter.isDefault().value_or(false)) kept.push_back(filter);
  state.filters = std::move(kept);
  if (state.canChangeTrade) {
    state.cards.clear();
    state.tradeType = -1;
    state.propertyType = -1;
    state.tradeName = kChooseTrade;
  }
  emitState(std::move(state));
}

void FilterBloc::onRangeValidationVisibilityChanged(const FilterRangeValidationVisibilityChangedEvent& event) {
  // Nothing is emitted when the value is already the one asked for, which spares the page a
  // needless update.
  if (state().showRangeErrors == event.visible) return;
  FilterState state = next();
  state.showRangeErrors = event.visible;
  emitState(std::move(state));
}

}  // namespace app
