/*
 * Keeps the state of one shelf's page of binders: it loads the list, answers the page's events and
 * reloads when a bus notice concerns it. Events reach the handlers bound in the constructor, and a
 * handler copies the current state, changes the copy and emits it whole. The first load also
 * registers the bus topics, whose handlers only add a refresh event, so that a notice takes the
 * same path as a refresh asked for by the page. Handlers that wait for the repository look their
 * binder up again by id afterwards, because a reload may have replaced the list in the meantime.
 */
#include "app/folvan/folvan_bloc.h"

#include <QLoggingCategory>

#include <algorithm>
#include <atomic>
#include <exception>

#include <nlohmann/json.hpp>

#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "broadcast/event_bus.h"
#include "local_database/models/filter/filter_model.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"
#include "repository/file_repository.h"
#include "repository/folvan_repository.h"
#include "repository/settings_repository.h"
#include "repository/shelves_repository.h"

namespace app {

Q_LOGGING_CATEGORY(lcFolvan, "folvan.folvan")

using repository::FolvanModel;

const QString FolvanBloc::kError = QStringLiteral("خطایی رخ داده است (کد 102)");

namespace {

// Numbers the blocs so that two pages alive together register on the bus under different names,
// the first as folvan_list#1 and the next as folvan_list#2. Being atomic, it gives distinct
// numbers even when blocs are built on several threads.
std::atomic<int> instances{0};

// Changes to files that may move them into or out of a shelf's binders.
bool movesFiles(const broadcast::EventBus::Json& message) {
  if (!message.is_object()) return false;
  const auto type = message.find("type");
  // The string check has to come before get<std::string>(), which throws on a value of another
  // type.
  if (type == message.end() || !type->is_string()) return false;
  const std::string kind = type->get<std::string>();
  if (kind == "action") {
    const auto key = message.find("key");
    if (key == message.end() || !key->is_string()) return false;
    static const std::vector<std::string> keys = {"archive", "delete", "die", "trade_ref", "bin", "status.delete"};
    // For an action the key decides: type "action" with key "archive" gives true, while an action
    // with no key, or with one outside the list, gives false. For other messages the type alone
    // decides.
    return std::find(keys.begin(), keys.end(), key->get<std::string>()) != keys.end();
  }
  static const std::vector<std::string> kinds = {"create", "edit", "copy", "send"};
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// The phone-book and add tiles the user's rights allow.
int virtualTiles(const std::optional<localdb::UserModel>& user) {
  // Has to test the same two rights as onLoad does when it appends the tiles, since onCreated uses
  // this count to find where the stored binders end. The result is 0, 1 or 2, and 0 while no user
  // is loaded.
  if (!user) return 0;
  return (user->canSeePhoneBook() ? 1 : 0) + (user->isManagerLevel() ? 1 : 0);
}

// Carries the badge counts from the listed binder to the model about to replace it, as a change of
// colour or name runs no recount.
void copyCounts(const localdb::Folvan& from, localdb::Folvan& to) {
  to.count = from.count;
  to.notSeenCount = from.notSeenCount;
}

}  // namespace

// Gives the binder's place in the list or -1. An entry whose colour is 0 or less is passed over
// even when its id matches.
int FolvanState::indexOf(std::int64_t folvanId) const {
  for (int i = 0; i < int(folvans.size()); ++i)
    if (folvans[i].folvan.id == folvanId && folvans[i].folvan.color > 0) return i;
  return -1;
}

int FolvanState::virtualCount() const { return virtualTiles(user); }

// The state a page starts from. The shelf id put here is the one the first onLoad looks up, and a
// missing id becomes 0.
FolvanState FolvanBloc::pageState(std::optional<std::int64_t> shelvesId) {
  FolvanState state;
  state.status = FolvanStatus::open;
  state.shelvesId = shelvesId.value_or(0);
  return state;
}

// Handlers that return a task take their event by value, so that the coroutine owns it across its
// waits; most of those that finish at once take a reference.
FolvanBloc::FolvanBloc(FolvanState initial, repository::ApplicationRepository& repository)
    : Bloc<FolvanState>(std::move(initial)),
      repository_(repository),
      registrant_("folvan_list#" + std::to_string(++instances)) {
  on<FolvanInitialEvent>([this](FolvanInitialEvent) { return onLoad(true); });
  on<FolvanCreatedEvent>([this](const FolvanCreatedEvent& e) { onCreated(e); });
  on<FolvanColorChooseEvent>([this](const FolvanColorChooseEvent& e) { onColorChoose(e); });
  on<FolvanColorEvent>([this](FolvanColorEvent e) { return onColor(e); });
  on<FolvanViewCancelEvent>([this](FolvanViewCancelEvent) { emitStatus(FolvanStatus::normal); });
  on<FolvanAccessChangedEvent>([this](FolvanAccessChangedEvent e) { return onAccessChanged(std::move(e)); });
  on<FolvanNameChangedEvent>([this](FolvanNameChangedEvent e) { return onNameChanged(std::move(e)); });
  on<FolvanRemoveEvent>([this](FolvanRemoveEvent e) { return onRemove(e); });
  on<FolvanRemoveFromShelvesEvent>([this](FolvanRemoveFromShelvesEvent e) { return onRemoveFromShelves(e); });
  on<FolvanReorderEvent>([this](FolvanReorderEvent) { emitStatus(FolvanStatus::reorder); });
  on<FolvanChangeOrderEvent>([this](const FolvanChangeOrderEvent& e) { onChangeOrder(e); });
  on<FolvanRefreshEvent>([this](FolvanRefreshEvent) { return onLoad(false); });
  on<FolvanSizeEvent>([this](const FolvanSizeEvent& e) { onSize(e); });
  on<FolvanRefreshItem>([this](const FolvanRefreshItem& e) { onRefreshItem(e); });
}

// The bus drops the registrations bound to this holder (their context). A handler still running
// may end it after the interface and its repository are gone, so nothing here reaches them.
FolvanBloc::~FolvanBloc() = default;

// Changes the status alone; the list and the selection stay as they are.
void FolvanBloc::emitStatus(FolvanStatus status) {
  FolvanState next = state();
  next.status = status;
  emitState(std::move(next));
}

void FolvanBloc::registerTopics() {
  // onLoad tests this flag, so a second initial event does not register the handlers twice.
  registered_ = true;
  broadcast::EventBus& bus = repository_.bus();
  // The content of this message is not looked at: any notice on the topic reloads the list.
  bus.registerHandler(
      "folvan_notify", registrant_, [this](const broadcast::EventBus::Json&) { add(FolvanRefreshEvent{}); }, this);
  bus.registerHandler(
      "shelf_notify", registrant_,
      [this](const broadcast::EventBus::Json& message) {
        if (!message.is_object()) return;
        // Reloads only for this page's own shelf. The test for an empty server id matters because
        // a shelf without one would otherwise match a message whose id is an empty string.
        const auto id = message.find("id");
        if (id != message.end() && id->is_string() && id->get<std::string>() == state().shelvesServerId &&
            !state().shelvesServerId.empty())
          add(FolvanRefreshEvent{});
      },
      this);
  bus.registerHandler(
      "property_notify", registrant_,
      [this](const broadcast::EventBus::Json& message) {
        if (movesFiles(message)) add(FolvanRefreshEvent{});
      },
      this);
}

// Reads the shelf, its binders and the user, appends the tiles the user's rights allow and emits
// the result as one new state. With initial set it also registers the bus topics and reads the
// tile size; a refresh leaves the size as it stands, so a size picked through onSize is kept.
OwnedTask<> FolvanBloc::onLoad(bool initial) {
  // The badges are counted from the file summary, built aside rather than on this thread.
  co_await repository_.fileRepository().fileSummaryReady();
  std::optional<localdb::Shelves> shelf;
  std::vector<FolvanModel> folvans;
  std::optional<localdb::UserModel> user;
  // If one of these reads throws, the load ends before a new state is built, and the page goes on
  // showing the list it had.
  try {
    shelf = repository_.shelvesRepository().findByLocalId(state().shelvesId);
    folvans = repository_.folvanRepository().getShelvesFolvans(state().shelvesId);
    user = repository_.accountRepository().getCurrentUserModel();
  } catch (const std::exception& error) {
    qCWarning(lcFolvan) << "load failed:" << error.what();
    co_return;
  }
  const repository::FolvanRepository folvanRepository = repository_.folvanRepository();
  // The tiles go behind the stored binders, which onCreated relies on when it inserts a new one in
  // front of them. The user is set at this point, as a failed read has already returned.
  if (user->canSeePhoneBook()) {
    localdb::Folvan phoneBook;
    phoneBook.color = kPhoneBookColor;
    folvans.push_back(folvanRepository.getModel(std::move(phoneBook)));
  }
  if (user->isManagerLevel()) {
    localdb::Folvan add;
    add.color = kAddColor;
    folvans.push_back(folvanRepository.getModel(std::move(add)));
  }
  // Copied only after the wait, so that changes made to the state during it are kept, as are
  // fields not set below, such as selectedId.
  FolvanState next = state();
  if (initial) {
    if (!registered_) registerTopics();
    std::optional<localdb::FolvanListType> size;
    // Settings already in memory win over a read from the repository. If that read throws, size
    // stays empty and the page falls back to 0.
    if (Statics::currentSettings) {
      size = Statics::currentSettings->folvanListType;
    } else {
      try {
        size = repository::SettingsRepository(repository_).getSettings().folvanListType;
      } catch (const std::exception&) {
      }
    }
    next.itemSize = size ? int(*size) : 0;
  }
  next.status = FolvanStatus::normal;
  // When the shelf is not found, the fields taken from it get 0 or an empty string, and the state
  // is still emitted.
  next.background = shelf ? int(shelf->type.value_or(0)) : 0;
  next.folvans = std::move(folvans);
  next.shelvesId = shelf ? shelf->id : 0;
  next.shelvesServerId = shelf ? shelf->serverId.value_or(std::string()) : std::string();
  next.actionBarColor = Utility::getStatusBarColorInsideShelves(shelf ? int(shelf->bannerColor.value_or(0)) : 0);
  next.title = QStringLiteral("کمد ") + QString::fromStdString(shelf ? shelf->title.value_or(std::string()) : std::string());
  // Has to stay ahead of the next line, which moves the user into the state.
  next.hasAgent = user->hasAgent();
  next.user = std::move(user);
  emitState(std::move(next));
  co_return;
}

// Turns the binder's stored filters into filter models and asks for two counts with them, one over
// all matching files and one with the flag set for those not seen. It may throw, and both callers
// catch that.
void FolvanBloc::recount(localdb::Folvan& folvan) const {
  std::vector<localdb::FilterModel> filters;
  for (const localdb::FolvanFilter& filter : folvan.filters) {
    filters.emplace_back(filter.key.value_or(std::string()),
                         localdb::FilterValueModel(filter.value1, filter.value2));
  }
  const repository::FileRepository files = repository_.fileRepository();
  folvan.count = files.getFileCount(filters, std::nullopt, folvan.propertyType, folvan.tradeType);
  folvan.notSeenCount = files.getFileCount(filters, true, folvan.propertyType, folvan.tradeType);
}

void FolvanBloc::onCreated(const FolvanCreatedEvent& event) {
  FolvanModel model = event.folvan;
  try {
    // A failed count is only logged: the binder is listed all the same.
    recount(model.folvan);
  } catch (const std::exception& error) {
    qCWarning(lcFolvan) << "count failed:" << error.what();
  }
  FolvanState next = state();
  // The server's notice may have reloaded the list with the new binder already.
  const int listed = next.indexOf(model.folvan.id);
  if (listed >= 0) {
    // Replacing the listed entry keeps the binder from showing twice.
    next.folvans[listed] = std::move(model);
  } else {
    // Puts the new binder after the stored ones and before the tiles: with 5 entries of which 2
    // are tiles, at is 3. The lower bound of 0 keeps the position valid if the list is shorter
    // than the number of tiles.
    const int at = std::max(0, int(next.folvans.size()) - next.virtualCount());
    next.folvans.insert(next.folvans.begin() + at, std::move(model));
  }
  next.status = FolvanStatus::normal;
  emitState(std::move(next));
}

void FolvanBloc::onColorChoose(const FolvanColorChooseEvent& event) {
  const int index = state().indexOf(event.id);
  if (index < 0) return;
  FolvanState next = state();
  next.status = FolvanStatus::color;
  next.selectedIndex = index;
  // onColor works from this id and not from the index, which may point at another binder once the
  // list has been reloaded.
  next.selectedId = event.id;
  emitState(std::move(next));
}

OwnedTask<> FolvanBloc::onColor(FolvanColorEvent event) {
  const std::int64_t id = state().selectedId;
  int index = state().indexOf(id);
  if (index < 0) co_return;
  // A reference into the current state, good only until the wait: the state may be replaced while
  // the call runs, so old is not used after it.
  const localdb::Folvan& old = state().folvans[index].folvan;
  // Only the colour: the name is the one the server holds now, whoever renamed it meanwhile.
  auto result = co_await repository_.folvanRepository().editFolvan(event.color, std::nullopt,
                                                                  old.serverId.value_or(std::string()));
  if (!result) co_return;
  // The binder may have moved or gone during the wait. If it stood at 2 and a reload dropped the
  // entry at 0, it is now at 1.
  index = state().indexOf(id);
  if (index < 0) co_return;
  FolvanState next = state();
  // Has to run before the next line, which overwrites the entry the counts are read from.
  copyCounts(next.folvans[index].folvan, result->folvan);
  next.folvans[index] = std::move(*result);
  next.selectedIndex = index;
  next.status = FolvanStatus::normal;
  emitState(std::move(next));
}

// Follows the same path as onColor, with the id taken from the event and the colour passed as
// empty so that only the name is sent. A failed edit leaves the state as it was.
OwnedTask<> FolvanBloc::onNameChanged(FolvanNameChangedEvent event) {
  int index = state().indexOf(event.id);
  if (index < 0) co_return;
  const localdb::Folvan& old = state().folvans[index].folvan;
  auto result = co_await repository_.folvanRepository().editFolvan(std::nullopt, event.name,
                                                                  old.serverId.value_or(std::string()));
  if (!result) co_return;
  index = state().indexOf(event.id);
  if (index < 0) co_return;
  FolvanState next = state();
  copyCounts(next.folvans[index].folvan, result->folvan);
  next.folvans[index] = std::move(*result);
  next.status = FolvanStatus::normal;
  emitState(std::move(next));
}

// Sends the change first and repeats it on the listed binder only once it has succeeded, so a
// failure leaves the list untouched and shows the error.
OwnedTask<> FolvanBloc::onAccessChanged(FolvanAccessChangedEvent event) {
  const bool done = co_await repository_.folvanRepository().changeAccess(event.added, event.serverId, event.removed);
  if (!done) {
    Utility::showSnack(kError, true);
    co_return;
  }
  FolvanState next = state();
  const int index = next.indexOf(event.id);
  if (index >= 0 && next.folvans[index].folvan.access) {
    std::vector<std::string>& access = *next.folvans[index].folvan.access;
    // Drops the removed ids and then appends the added ones: access {a, b} with b removed and c
    // added becomes {a, c}. A binder that has left the list or has no access list is skipped, and
    // only the status changes.
    access.erase(std::remove_if(access.begin(), access.end(),
                                [&](const std::string& id) {
                                  return std::find(event.removed.begin(), event.removed.end(), id) !=
                                         event.removed.end();
                                }),
                 access.end());
    access.insert(access.end(), event.added.begin(), event.added.end());
  }
  next.status = FolvanStatus::normal;
  emitState(std::move(next));
}

OwnedTask<> FolvanBloc::onRemove(FolvanRemoveEvent event) {
  const int index = state().indexOf(event.id);
  if (index < 0) co_return;
  // A copy, not a reference, as it is handed to a call that runs while the state may change.
  const std::string serverId = state().folvans[index].folvan.serverId.value_or(std::string());
  const bool done = co_await repository_.folvanRepository().removeFolvan(serverId);
  if (!done) {
    Utility::showSnack(kError, true);
    co_return;
  }
  FolvanState next = state();
  // Looked up again because a notice about this removal may already have reloaded the list without
  // the binder.
  const int now = next.indexOf(event.id);
  if (now >= 0) next.folvans.erase(next.folvans.begin() + now);
  next.status = FolvanStatus::normal;
  emitState(std::move(next));
}

// Works like onRemove, but the call names the shelf as well as the binder, and a failure ends
// without a message.
OwnedTask<> FolvanBloc::onRemoveFromShelves(FolvanRemoveFromShelvesEvent event) {
  const int index = state().indexOf(event.id);
  if (index < 0) co_return;
  const std::string serverId = state().folvans[index].folvan.serverId.value_or(std::string());
  const bool done = co_await repository_.folvanRepository().removeFolvanFromShelves(serverId, state().shelvesServerId);
  if (!done) co_return;
  FolvanState next = state();
  const int now = next.indexOf(event.id);
  if (now >= 0) next.folvans.erase(next.folvans.begin() + now);
  next.status = FolvanStatus::normal;
  emitState(std::move(next));
}

void FolvanBloc::onChangeOrder(const FolvanChangeOrderEvent& event) {
  // Only stored binders move, and only onto a stored binder's place.
  const int stored = state().storedCount();
  if (event.oldIndex < 0 || event.oldIndex >= stored || event.newIndex < 0 || event.newIndex >= stored) return;
  if (event.oldIndex == event.newIndex) return;
  // The new order is stored first, and if that is refused the list on screen keeps its old order.
  // Note that the new index is passed ahead of the old one.
  if (!repository_.folvanRepository().changeOrder(event.newIndex, event.oldIndex, state().shelvesId)) return;
  FolvanState next = state();
  FolvanModel moved = next.folvans[event.oldIndex];
  // newIndex is the binder's final place, counted after it has been taken out: in A B C D, moving
  // 0 to 2 leaves B C D and then gives B C A D. The status is not touched, so reorder mode goes on
  // after a move.
  next.folvans.erase(next.folvans.begin() + event.oldIndex);
  next.folvans.insert(next.folvans.begin() + event.newIndex, std::move(moved));
  emitState(std::move(next));
  // The order is local: no live notice comes back for it, so the main screen's shelves are told
  // here (on a topic of their own, so that this page is not reloaded under the user's drag).
  repository_.bus().post("folvan_order", broadcast::EventBus::Json{{"shelves_id", state().shelvesId}});
}

void FolvanBloc::onSize(const FolvanSizeEvent& event) {
  // The result of the save is dropped on purpose: the page takes the new size whatever it was.
  static_cast<void>(repository::SettingsRepository(repository_).setFolvanSize(event.size));
  FolvanState next = state();
  next.status = FolvanStatus::normal;
  next.itemSize = event.size;
  emitState(std::move(next));
}

// Reads one binder afresh by its server id, recounts it and swaps it in. Unlike onCreated it gives
// up when the count fails, so the listed entry keeps its old counts. Nothing here waits, so the
// index found at the start still holds at the end.
void FolvanBloc::onRefreshItem(const FolvanRefreshItem& event) {
  const int index = state().indexOf(event.id);
  if (index < 0) return;
  auto fresh = repository_.folvanRepository().findByServerId(
      state().folvans[index].folvan.serverId.value_or(std::string()));
  if (!fresh) return;
  try {
    recount(fresh->folvan);
  } catch (const std::exception& error) {
    qCWarning(lcFolvan) << "count failed:" << error.what();
    return;
  }
  FolvanState next = state();
  next.folvans[index] = std::move(*fresh);
  next.status = FolvanStatus::normal;
  emitState(std::move(next));
}

}  // namespace app
