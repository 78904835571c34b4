/*
 * Holds the selection of binders for one shelf and carries it to the repository. The state keeps
 * two lists of copies: allFolvans with everything loaded, and folvans with what the current tab
 * and keyword let through, so a change to a binder has to be made in both. Tab changes and
 * searches rebuild the second list from the first, which is how ticks outlive them. Submitting
 * compares the ticks with what stands on the shelf and sends just the difference; a successful
 * save turns the status to close.
 */
#include "app/folvan/folvan_select_bloc.h"

#include <QStringList>

#include <algorithm>

#include "api/folvan_apis.h"
#include "repository/application_repository.h"
#include "repository/folvan_repository.h"
#include "repository/shelves_repository.h"

namespace app {

// The position of a title is the tab number that filter() tests, so the order here and the ranges
// there belong together.
const QStringList FolvanSelectBloc::kTabs = {QStringLiteral("ملکی"), QStringLiteral("متقاضی"),
                                             QStringLiteral("بایگانی"), QStringLiteral("شخصی")};

namespace {

// A non-zero id decides alone. With id 0 the trade and property types must both match and the
// binder must have no id either, so a stored binder of the same types is not taken for the default
// one.
bool sameBinder(const localdb::Folvan& folvan, const FolvanSelectCheckEvent& event) {
  if (event.id != 0) return folvan.id == event.id;
  return folvan.id == 0 && folvan.tradeType == event.tradeType && folvan.propertyType == event.propertyType;
}

void toggle(std::vector<repository::FolvanModel>& list, const FolvanSelectCheckEvent& event, bool checked) {
  for (repository::FolvanModel& model : list) {
    if (sameBinder(model.folvan, event)) model.folvan.checked = checked;
  }
}

void erase(std::vector<repository::FolvanModel>& list, const std::string& serverId) {
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const repository::FolvanModel& m) { return m.folvan.serverId == serverId; }),
             list.end());
}

}  // namespace

FolvanSelectCheckEvent FolvanSelectCheckEvent::of(const localdb::Folvan& folvan) {
  return FolvanSelectCheckEvent{folvan.id, folvan.tradeType, folvan.propertyType};
}

FolvanSelectBloc::FolvanSelectBloc(repository::ApplicationRepository& repository)
    : Bloc<FolvanSelectState>(FolvanSelectState{}), repository_(repository) {
  on<FolvanSelectInitialEvent>([this](const FolvanSelectInitialEvent& e) { onInitial(e); });
  on<FolvanSelectTabEvent>([this](const FolvanSelectTabEvent& e) { onTab(e); });
  on<FolvanSelectSearchEvent>([this](FolvanSelectSearchEvent) { onSearch(); });
  on<FolvanSelectSubmitEvent>([this](FolvanSelectSubmitEvent) { return onSubmit(); });
  on<FolvanSelectRemoveEvent>([this](FolvanSelectRemoveEvent e) { return onRemove(std::move(e)); });
  on<FolvanSelectCheckEvent>([this](const FolvanSelectCheckEvent& e) { onCheck(e); });
}

// A binder with a filter shows on tab 3 alone, whatever its trade type. The others are split by
// trade type: up to 4 on tab 0, 5 to 8 on tab 1, 9 and above on tab 2; type 6 without a filter
// thus lands on tab 1. The keyword must occur in the title exactly as typed, and an empty one lets
// everything pass.
std::vector<repository::FolvanModel> FolvanSelectBloc::filter(const std::vector<repository::FolvanModel>& list,
                                                              int tab, const QString& keyword) {
  const std::string key = keyword.toStdString();
  std::vector<repository::FolvanModel> out;
  for (const repository::FolvanModel& model : list) {
    const bool filtered = model.hasFilter();
    if ((tab == 3) != filtered) continue;
    const std::int64_t trade = model.folvan.tradeType;
    if (tab == 0 && trade > 4) continue;
    if (tab == 1 && (trade < 5 || trade > 8)) continue;
    if (tab == 2 && trade < 9) continue;
    if (!key.empty() && model.getChronologicalTitle().find(key) == std::string::npos) continue;
    out.push_back(model);
  }
  return out;
}

QString FolvanSelectBloc::keyword() const {
  return state().searchController ? state().searchController->text : QString();
}

void FolvanSelectBloc::onInitial(const FolvanSelectInitialEvent& event) {
  bool number = false;
  const std::int64_t id = event.shelvesId.toLongLong(&number);
  // An id that is not a number leaves the shelf unset; binders are still requested, but onSubmit
  // then returns without saving.
  std::optional<localdb::Shelves> shelf;
  if (number) shelf = repository_.shelvesRepository().findByLocalId(id);
  FolvanSelectState next = state();
  next.status = FolvanSelectStatus::normal;
  next.shelves = shelf;
  next.allFolvans = repository_.folvanRepository().getAllFolvans(shelf);
  next.folvans = filter(next.allFolvans, 0, QString());
  next.selectedTab = 0;
  next.searchController = std::make_shared<TextController>();
  emitState(std::move(next));
}

void FolvanSelectBloc::onTab(const FolvanSelectTabEvent& event) {
  FolvanSelectState next = state();
  next.status = FolvanSelectStatus::normal;
  next.selectedTab = event.tab;
  next.folvans = filter(next.allFolvans, event.tab, keyword());
  emitState(std::move(next));
}

void FolvanSelectBloc::onSearch() {
  FolvanSelectState next = state();
  next.status = FolvanSelectStatus::normal;
  next.folvans = filter(next.allFolvans, next.selectedTab, keyword());
  emitState(std::move(next));
}

void FolvanSelectBloc::onCheck(const FolvanSelectCheckEvent& event) {
  FolvanSelectState next = state();
  const auto found = std::find_if(next.allFolvans.begin(), next.allFolvans.end(),
                                  [&](const repository::FolvanModel& m) { return sameBinder(m.folvan, event); });
  if (found == next.allFolvans.end()) return;
  const bool checked = !found->folvan.checked;
  toggle(next.allFolvans, event, checked);
  toggle(next.folvans, event, checked);
  emitState(std::move(next));
}

OwnedTask<> FolvanSelectBloc::onSubmit() {
  const FolvanSelectState start = state();
  if (start.saving || start.status != FolvanSelectStatus::normal) co_return;
  // A shelf that is not (or no longer) stored has nothing to save to.
  if (!start.shelves || !repository_.shelvesRepository().findByLocalId(start.shelves->id)) co_return;
  const std::string shelfServerId = start.shelves->serverId.value_or(std::string());
  if (shelfServerId.empty()) co_return;

  std::vector<std::string> removed;
  std::vector<api::FolvanOnShelf> added;
  // Ticked and not on the shelf means add, on the shelf and unticked means remove; a binder whose
  // two flags agree goes into neither list.
  for (const repository::FolvanModel& model : start.allFolvans) {
    const localdb::Folvan& f = model.folvan;
    const std::string serverId = f.serverId.value_or(std::string());
    // A binder the server never named cannot stand on its shelf.
    if (f.onShelf && !f.checked && !serverId.empty()) removed.push_back(serverId);
    if (f.checked && !f.onShelf) {
      added.push_back(serverId.empty() ? api::FolvanOnShelf::proposed(f.tradeType, f.propertyType, f.color)
                                       : api::FolvanOnShelf::stored(serverId));
    }
  }
  FolvanSelectState busy = state();
  busy.saving = true;
  // Emitted before the wait: it disables the button, and a second submit finds saving set and
  // returns.
  emitState(std::move(busy));
  const bool done = co_await repository_.folvanRepository().manageFolvans(std::move(added), std::move(removed),
                                                                          shelfServerId);
  // Read afresh after the wait, since ticks, tabs or searches may have changed the state in the
  // meantime. A failed save clears saving and leaves the status, so the page stays open for
  // another try.
  FolvanSelectState next = state();
  next.saving = false;
  if (done) next.status = FolvanSelectStatus::close;
  emitState(std::move(next));
}

OwnedTask<> FolvanSelectBloc::onRemove(FolvanSelectRemoveEvent event) {
  const auto& shown = state().folvans;
  const bool listed = std::any_of(shown.begin(), shown.end(), [&](const repository::FolvanModel& m) {
    return m.folvan.serverId.value_or(std::string()) == event.serverId;
  });
  // Binders without a server id read as an empty string above, so an empty event id could match
  // one; it is refused here.
  if (!listed || event.serverId.empty()) co_return;
  const bool done = co_await repository_.folvanRepository().removeFolvan(event.serverId);
  if (!done) co_return;
  // Out of both lists: no tab change or search shows it again, no save sends it.
  FolvanSelectState next = state();
  // A save may have closed the page during the wait; its close status must not fall back to
  // normal.
  next.status = next.status == FolvanSelectStatus::close ? next.status : FolvanSelectStatus::normal;
  erase(next.folvans, event.serverId);
  erase(next.allFolvans, event.serverId);
  emitState(std::move(next));
}

}  // namespace app
