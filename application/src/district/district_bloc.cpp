/*
 * Keeps the user's districts in two lists, the full one and the one the search lets through, and
 * changes both as events arrive. Events come from the screen and from the "district_notify" bus
 * channel, whose payloads are turned into events of the same kind. The handlers for saving,
 * removing and merging await the repository, then look districts up again in the current state,
 * since it may have changed in between. Most handlers copy the state, alter the copy and emit it.
 */
#include "app/district/district_bloc.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "app/common/util/utility.h"
#include "broadcast/event_bus.h"
#include "local_database/models/filter/filter_model.h"
#include "local_database/util/util.h"
#include "repository/application_repository.h"
#include "repository/district_repository.h"
#include "repository/file_repository.h"

namespace app {

using localdb::District;
using Districts = std::vector<District>;

namespace {

// The place of the first district with that server id; none when it is not listed.
std::optional<std::size_t> find(const Districts& list, const std::string& serverId) {
  // A missing server id is compared as an empty string, so a search for "" finds the first
  // district that has none.
  const auto it = std::find_if(list.begin(), list.end(),
                               [&](const District& d) { return d.serverId.value_or(std::string()) == serverId; });
  if (it == list.end()) return std::nullopt;
  // A place rather than an iterator, because callers use it on lists they go on to change.
  return std::size_t(it - list.begin());
}

QString titleOf(const District& district) { return QString::fromStdString(district.title.value_or(std::string())); }

// Reads a text field without throwing: a payload that is no object, a missing key and a value of
// another type all give none.
std::optional<std::string> textAt(const nlohmann::ordered_json& map, const char* key) {
  if (!map.is_object()) return std::nullopt;
  const auto it = map.find(key);
  if (it == map.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The search: digits made ASCII, letter case ignored; a district without a title never matches.
Districts matching(const Districts& all, const QString& text) {
  // An empty query is contained in every title, so clearing the search brings back all titled
  // districts. Only the query's digits are converted here, not those of the titles.
  const QString query = QString::fromStdString(localdb::Util::fixNumbers(text.toStdString()));
  Districts out;
  for (const District& district : all)
    if (district.title && titleOf(district).contains(query, Qt::CaseInsensitive)) out.push_back(district);
  return out;
}

}  // namespace

const QString& DistrictBloc::duplicateMessage() {
  static const QString text = QStringLiteral("نام وارد شده در لیست محلات شما قرار دارد!");
  return text;
}

const QString& DistrictBloc::inUseMessage() {
  static const QString text = QStringLiteral(
      "برای این محله تعدادی فایل ثبت شده است\n"
      "لطفا قبل از حذف با ویرایش فایل ها آنها را به محله ای دیگر منتقل نمایید.");
  return text;
}

DistrictBloc::DistrictBloc(repository::ApplicationRepository& repository)
    : Bloc<DistrictState>(DistrictState{}), repository_(repository) {
  on<DistrictInitialEvent>([this](const DistrictInitialEvent&) { onInitial(); });
  on<DistrictSearchEvent>([this](const DistrictSearchEvent& e) { onSearch(e); });
  on<DistrictCountChangedEvent>([this](const DistrictCountChangedEvent& e) { onCountChanged(e); });
  // Save, remove and merge are coroutines: the event is moved into them because its texts are
  // needed after the first suspension.
  on<DistrictSaveEvent>([this](DistrictSaveEvent e) { return onSave(std::move(e)); });
  on<DistrictEditEvent>([this](const DistrictEditEvent& e) { onEdit(e); });
  on<DistrictEditClosedEvent>([this](const DistrictEditClosedEvent&) { onEditClosed(); });
  on<DistrictRemoveEvent>([this](DistrictRemoveEvent e) { return onRemove(std::move(e)); });
  on<DistrictRefreshEvent>([this](const DistrictRefreshEvent& e) { onRefresh(e); });
  on<DistrictMergeEvent>([this](DistrictMergeEvent e) { return onMerge(std::move(e)); });
  on<DistrictRefreshListEvent>([this](const DistrictRefreshListEvent&) { onRefreshList(); });
}

// The usual start for a new state: a copy with the given status and the selection dropped (-1), so
// that an earlier rename request is not repeated by accident.
DistrictState DistrictBloc::next(DistrictStatus status) const {
  DistrictState out = state();
  out.status = status;
  out.selectedIndex = -1;
  return out;
}

void DistrictBloc::onInitial() {
  DistrictState out = next();
  out.districts = repository_.districtRepository().getDistricts();
  out.showDistricts = out.districts;
  // Held by shared pointer, so the copies made of a state all refer to the same search text.
  out.searchController = std::make_shared<TextController>();
  // A second initial event loads the list again but must not register the bus handler twice, or
  // each notice would be handled twice.
  if (!registered_) {
    registered_ = true;
    repository_.bus().registerHandler(
        "district_notify", kRegistrant,
        [this](const nlohmann::ordered_json& payload) {
          const std::string type = textAt(payload, "type").value_or(std::string());
          // A merge touches more than one district, so the whole list is read again; other types
          // concern the one district named by "id".
          if (type == "merge") add(DistrictRefreshListEvent{});
          else add(DistrictRefreshEvent{type, textAt(payload, "id")});
        },
        this);
  }
  emitState(std::move(out));
}

void DistrictBloc::onSearch(const DistrictSearchEvent& event) {
  DistrictState out = state();
  if (out.searchController) out.searchController->text = event.text;
  // Filtered from the full list, not from the rows now shown, so that shortening the query brings
  // rows back.
  out.showDistricts = matching(out.districts, event.text);
  emitState(std::move(out));
}

void DistrictBloc::onCountChanged(const DistrictCountChangedEvent& event) {
  // Kept without an emission: the screen that counted already shows the count.
  DistrictState& current = stateInPlace();
  // The two lists hold separate copies of a district, so both are updated. One hidden by the
  // search is found only in the full list.
  for (Districts* list : {&current.districts, &current.showDistricts}) {
    const auto it =
        std::find_if(list->begin(), list->end(), [&](const District& d) { return d.id == event.districtId; });
    if (it != list->end()) it->fileCount = event.count;
  }
}

// Without an id a new district is created, with one that district is renamed. The state is emitted
// only once the repository returns the saved record.
OwnedTask<> DistrictBloc::onSave(DistrictSaveEvent event) {
  const std::string title = event.title.toStdString();
  if (event.id && !find(state().districts, *event.id)) co_return;  // gone while its dialog was open
  const repository::DistrictRepository districts = repository_.districtRepository();
  // Tested before the repository is asked to save, so a taken title costs no call and only shows a
  // message.
  if (districts.findByTitle(title)) {
    Utility::showSnack(duplicateMessage(), true);
    co_return;
  }
  const std::optional<District> saved = co_await districts.saveDistrict(title, event.id);
  if (!saved) co_return;

  // Taken after the await so that events handled during the call are kept.
  DistrictState out = next();
  const std::string savedId = saved->serverId.value_or(std::string());
  if (!event.id) {
    // A new one joins both lists whatever the search; its live echo may have listed it already.
    if (const auto at = find(out.districts, savedId)) out.districts[*at] = *saved;
    else out.districts.push_back(*saved);
    if (const auto at = find(out.showDistricts, savedId)) out.showDistricts[*at] = *saved;
    else out.showDistricts.push_back(*saved);
  } else {
    const auto inAll = find(out.districts, *event.id);
    if (!inAll) co_return;  // gone meanwhile: nothing to show renamed
    // The renamed district moves to the end of the full list but keeps its row on the screen: with
    // A, B, C and A renamed, the full list becomes B, C, A while the shown list still starts with
    // A.
    out.districts.erase(out.districts.begin() + std::ptrdiff_t(*inAll));
    out.districts.push_back(*saved);
    if (const auto shown = find(out.showDistricts, *event.id)) out.showDistricts[*shown] = *saved;
  }
  emitState(std::move(out));
}

void DistrictBloc::onEdit(const DistrictEditEvent& event) {
  DistrictState out = state();
  out.status = DistrictStatus::edit;
  // The index is a place in the shown list, the one the rows were numbered by.
  out.selectedIndex = event.index;
  emitState(std::move(out));
}

void DistrictBloc::onEditClosed() {
  // Later states (a search keystroke) must not open the dialog again.
  if (state().status != DistrictStatus::edit) return;
  // Also drops the selection. The screen draws no list during the edit status, so this state is
  // what lets it draw again.
  emitState(next());
}

OwnedTask<> DistrictBloc::onRemove(DistrictRemoveEvent event) {
  const auto at = find(state().districts, event.id);
  if (!at) co_return;
  // A copy, so that nothing here points into a state that may be replaced.
  const District district = state().districts[*at];
  // Live files only: drafts and the recycle bin do not hold a district back.
  const std::vector<localdb::FilterModel> filters = {
      localdb::FilterModel("district_id", localdb::FilterValueModel(std::to_string(district.id)))};
  if (repository_.fileRepository().getFileCount(filters) >= 1) {
    Utility::showSnack(inUseMessage(), true);
    co_return;
  }
  const bool removed = co_await repository_.districtRepository().removeDistrict(event.id);
  if (!removed) co_return;
  // State and places are taken again after the await; the place found at the start may be out of
  // date by now.
  DistrictState out = next();
  const auto inAll = find(out.districts, event.id);
  const auto shown = find(out.showDistricts, event.id);
  if (!inAll && !shown) co_return;  // a live removal took it off meanwhile
  if (inAll) out.districts.erase(out.districts.begin() + std::ptrdiff_t(*inAll));
  if (shown) out.showDistricts.erase(out.showDistricts.begin() + std::ptrdiff_t(*shown));
  emitState(std::move(out));
}

// Brings one district in line with the local store: it is taken out of both lists, then put back
// if the notice is a create or edit and the store has a record.
void DistrictBloc::onRefresh(const DistrictRefreshEvent& event) {
  if (!event.id) return;
  const std::string& id = *event.id;
  const std::optional<District> record = repository_.districtRepository().findByServerId(id);
  DistrictState out = next();
  const auto inAll = find(out.districts, id);
  const auto shown = find(out.showDistricts, id);
  // The places were found before erasing and still fit for the insertion below: in A, B, C,
  // erasing B at 1 leaves A, C, and inserting at 1 puts the fresh copy between them.
  if (inAll) out.districts.erase(out.districts.begin() + std::ptrdiff_t(*inAll));
  if (shown) out.showDistricts.erase(out.showDistricts.begin() + std::ptrdiff_t(*shown));

  if ((event.type == "create" || event.type == "edit") && record) {
    District fresh = *record;
    if (inAll) out.districts.insert(out.districts.begin() + std::ptrdiff_t(*inAll), fresh);
    else out.districts.push_back(fresh);
    const QString search = state().searchText();
    // The echo of our own new district keeps the place its save gave it, whatever the search.
    const bool keep = event.type == "create" && shown;
    // As typed: this test keeps case and digits, unlike the search itself.
    if (keep || search.isEmpty() || titleOf(fresh).contains(search, Qt::CaseSensitive)) {
      // An edited district whose new title no longer fits the search is not put back and so leaves
      // the screen, though it stays in the full list.
      if (shown) out.showDistricts.insert(out.showDistricts.begin() + std::ptrdiff_t(*shown), fresh);
      else out.showDistricts.push_back(fresh);
    }
    emitState(std::move(out));
    return;
  }
  // Reached by other types and by a record that is not in the store; without a listed district
  // nothing changed, so nothing is emitted.
  if (inAll || shown) emitState(std::move(out));
}

OwnedTask<> DistrictBloc::onMerge(DistrictMergeEvent event) {
  // A district cannot take over its own files: nothing is sent.
  if (event.sourceId == event.targetId) co_return;
  const bool merged = co_await repository_.districtRepository().mergeDistricts(event.sourceId, event.targetId);
  if (!merged) co_return;
  // Goes through the same event as a merge announced on the bus, so both end in one reload from
  // the store.
  add(DistrictRefreshListEvent{});
}

// Reads the full list again and applies the present search to it, so the user's filter survives
// the reload.
void DistrictBloc::onRefreshList() {
  DistrictState out = state();
  out.districts = repository_.districtRepository().getDistricts();
  out.showDistricts = matching(out.districts, out.searchText());
  emitState(std::move(out));
}

}  // namespace app
