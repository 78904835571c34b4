/*
 * Keeps the form for creating a binder as one state value, which every handler copies, changes and
 * emits again. The filter list is positional: slot 0 is the trade, slot 1 the property, and
 * whatever follows is an extra filter. Choosing a trade or a property rebuilds the list and so
 * drops the extras. Submitting turns the first two slots into integer codes, sends the extras
 * along with the colour, name and shelf to the repository, and on success hands the new model to
 * the page result callback before the close status goes out.
 */
#include "app/folvan/folvan_create_bloc.h"

#include <QStringList>
#include <QVariant>

#include <algorithm>

#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"
#include "repository/folvan_model.h"
#include "repository/folvan_repository.h"
#include "repository/shelves_repository.h"

namespace app {

const QString FolvanCreateBloc::kDuplicate = QStringLiteral("فیلتر انتخابی در لیست فیلتر ها وجود دارد");

namespace {

// A missing value marks a slot that is still waiting for a choice; codeOf reads such a slot as 0.
localdb::FilterModel typeFilter(const char* key, std::optional<std::string> value, const QString& title) {
  return localdb::FilterModel(key, localdb::FilterValueModel(std::move(value)), title.toStdString(), true, true);
}

}  // namespace

// Index 2 skips the trade and property slots, so a list of two or fewer filters gives an empty
// string.
QString FolvanCreateState::getFiltersTitle() const {
  QStringList titles;
  for (std::size_t i = 2; i < filters.size(); ++i)
    titles << QString::fromStdString(filters[i].title().value_or(std::string()));
  return titles.join(QLatin1Char(' '));
}

localdb::FilterModel FolvanCreateBloc::tradePlaceholder() {
  return typeFilter("trade", std::nullopt, QStringLiteral("نوع معامله"));
}

localdb::FilterModel FolvanCreateBloc::propertyPlaceholder() {
  return typeFilter("property", std::nullopt, QStringLiteral("نوع ملک"));
}

// An index past the end, a placeholder without a value and text that is not an integer all give 0,
// so callers cannot tell these cases apart. A value of "3" gives 3, while "3a" gives 0.
int FolvanCreateBloc::codeOf(const std::vector<localdb::FilterModel>& filters, std::size_t index) {
  if (index >= filters.size()) return 0;
  const auto& value = filters[index].value().value1();
  if (!value) return 0;
  bool ok = false;
  const int code = QString::fromStdString(*value).toInt(&ok);
  return ok ? code : 0;
}

FolvanCreateBloc::FolvanCreateBloc(repository::ApplicationRepository& repository)
    : Bloc<FolvanCreateState>(FolvanCreateState{}), repository_(repository) {
  on<FolvanCreateInitialEvent>([this](const FolvanCreateInitialEvent& e) { onInitial(e); });
  on<FolvanCreateColorEvent>([this](FolvanCreateColorEvent) { emitStatus(FolvanCreateStatus::colorSelect); });
  on<FolvanCreateColorChooseEvent>([this](const FolvanCreateColorChooseEvent& e) {
    FolvanCreateState next = state();
    next.status = FolvanCreateStatus::normal;
    next.color = e.color;
    emitState(std::move(next));
  });
  on<FolvanCreateTradeEvent>([this](const FolvanCreateTradeEvent& e) { onTrade(e); });
  on<FolvanCreatePropertyEvent>([this](const FolvanCreatePropertyEvent& e) { onProperty(e); });
  on<FolvanCreateFilterEvent>([this](const FolvanCreateFilterEvent& e) { onFilter(e); });
  on<FolvanCreateFilterRemoveEvent>([this](const FolvanCreateFilterRemoveEvent& e) { onFilterRemove(e); });
  on<FolvanCreateRenameEvent>([this](const FolvanCreateRenameEvent& e) {
    FolvanCreateState next = state();
    next.status = FolvanCreateStatus::normal;
    // An empty name is stored as no name at all; onAccessSelected turns that back into an empty
    // string for the repository.
    next.name = e.name.isEmpty() ? std::nullopt : std::optional<QString>(e.name);
    emitState(std::move(next));
  });
  // The event is taken by value and moved on, because the coroutine suspends and needs its own
  // copy to outlive the caller's.
  on<FolvanCreateAccessSelectedEvent>(
      [this](FolvanCreateAccessSelectedEvent e) { return onAccessSelected(std::move(e)); });
}

void FolvanCreateBloc::emitStatus(FolvanCreateStatus status) {
  FolvanCreateState next = state();
  next.status = status;
  emitState(std::move(next));
}

void FolvanCreateBloc::onInitial(const FolvanCreateInitialEvent& event) {
  FolvanCreateState next = state();
  next.user = repository_.accountRepository().getCurrentUserModel();
  next.status = FolvanCreateStatus::colorSelect;
  next.shelvesId = event.shelvesId;
  // Only the trade slot exists at first; the property placeholder joins it once a trade is chosen.
  next.filters = {tradePlaceholder()};
  emitState(std::move(next));
}

void FolvanCreateBloc::onTrade(const FolvanCreateTradeEvent& event) {
  FolvanCreateState next = state();
  next.status = FolvanCreateStatus::normal;
  next.propertyAdded = false;
  // Replaces the whole list, so an earlier property and the extra filters are gone and slot 1 is
  // open again.
  next.filters = {typeFilter("trade", std::to_string(event.tradeType), event.title), propertyPlaceholder()};
  emitState(std::move(next));
}

void FolvanCreateBloc::onProperty(const FolvanCreatePropertyEvent& event) {
  FolvanCreateState next = state();
  next.status = FolvanCreateStatus::normal;
  next.propertyAdded = true;
  // Slot 0 must be filled even if the list is empty, or the property would land where the trade is
  // read.
  const localdb::FilterModel trade = next.filters.empty() ? tradePlaceholder() : next.filters.front();
  next.filters = {trade, typeFilter("property", std::to_string(event.propertyType), event.title)};
  emitState(std::move(next));
}

void FolvanCreateBloc::onFilter(const FolvanCreateFilterEvent& event) {
  const auto& filters = state().filters;
  // Equal means same key and values.
  if (std::find(filters.begin(), filters.end(), event.filter) != filters.end()) {
    Utility::showSnack(kDuplicate, true);
    return;
  }
  FolvanCreateState next = state();
  next.status = FolvanCreateStatus::normal;
  next.propertyAdded = true;
  next.filters.push_back(event.filter);
  emitState(std::move(next));
}

void FolvanCreateBloc::onFilterRemove(const FolvanCreateFilterRemoveEvent& event) {
  FolvanCreateState next = state();
  // The event should carry an extra filter: erasing slot 0 or 1 would move later entries into the
  // positions codeOf reads. A filter that is not found leaves the list as it is, but the state is
  // still emitted.
  const auto found = std::find(next.filters.begin(), next.filters.end(), event.filter);
  if (found != next.filters.end()) next.filters.erase(found);
  next.status = FolvanCreateStatus::normal;
  next.propertyAdded = true;
  emitState(std::move(next));
}

OwnedTask<> FolvanCreateBloc::onAccessSelected(FolvanCreateAccessSelectedEvent event) {
  // A snapshot, so the values sent to the repository all date from the moment of the submit.
  const FolvanCreateState start = state();
  // One create at a time: a second submit would make a second binder.
  if (start.creating || start.status == FolvanCreateStatus::close) co_return;
  const int trade = codeOf(start.filters, 0);
  const int property = codeOf(start.filters, 1);
  std::vector<localdb::FilterModel> extra;
  if (start.filters.size() > 2) extra.assign(start.filters.begin() + 2, start.filters.end());
  bool number = false;
  // If the id is not a number, the shelf is not found or it has no server id, an empty shelf id is
  // sent and the creation still goes ahead.
  const std::int64_t shelfId = start.shelvesId.toLongLong(&number);
  std::optional<localdb::Shelves> shelf;
  if (number) shelf = repository_.shelvesRepository().findByLocalId(shelfId);
  const std::string shelfServerId = shelf ? shelf->serverId.value_or(std::string()) : std::string();

  // This must be emitted before the wait below, since the check at the top reads creating to turn
  // away a second submit.
  FolvanCreateState busy = state();
  busy.creating = true;
  emitState(std::move(busy));
  const std::optional<repository::FolvanModel> created = co_await repository_.folvanRepository().createFolvan(
      std::move(event.access), start.color, std::move(extra), start.name.value_or(QString()).toStdString(), property,
      shelfServerId, trade);
  // Read afresh after the wait, so changes made by other events in the meantime are kept. On
  // failure only creating is reset, which leaves the form open for another try.
  FolvanCreateState next = state();
  next.creating = false;
  if (created) {
    // A copy: the opener's callback empties the slot while it runs.
    if (const auto callback = pageResultCallback()) callback(QVariant::fromValue(*created));
    next.status = FolvanCreateStatus::close;
  }
  emitState(std::move(next));
}

}  // namespace app
