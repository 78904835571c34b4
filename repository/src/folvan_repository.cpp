/*
 * Serves binders from the local store and carries changes to them to the server. Local reads pass
 * their rows through `models`, which pairs each with the database; the lists offered to the
 * current user go through `visible` first. Server operations share one path: read the tokens, send
 * the request, await the answer, and write the store only once an answer has come, so an
 * unanswered change leaves the local data as it was. The coroutines keep references to the api and
 * the database, so both must live until every started task has ended.
 */
#include "repository/folvan_repository.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

#include "api/folvan_api.h"
#include "local_database/dao/user_dao.h"
#include "local_database/entities/form_card.h"
#include "local_database/entities/form_toggle.h"
#include "local_database/folvan_database.h"
#include "record_requests.h"

namespace repository {

using api::Json;
using localdb::Folvan;
using localdb::FolvanDatabase;
using localdb::FolvanDbApi;
using support::guarded;

namespace {

// The member `key` of the object `json`, when there is one.
const Json* member(const Json& json, const char* key) {
  // The result points into `json`, so it is usable only as long as that object lives and is not
  // changed.
  if (!json.is_object()) return nullptr;
  const auto found = json.find(key);
  return found == json.end() ? nullptr : &*found;
}

// A binder without an access list holds nobody, the same as one with an empty list.
bool holds(const std::optional<std::vector<std::string>>& list, const std::string& id) {
  return list && std::find(list->begin(), list->end(), id) != list->end();
}

// Each server operation below is a free coroutine over the references it needs, so that it
// outlives the repository object that started it; the tokens are read as it is called.

QCoro::Task<std::optional<FolvanModel>> sendFolvanCreate(api::FolvanApi& api, FolvanDatabase& database,
                                                   std::vector<std::string> access, std::int64_t color,
                                                   std::vector<localdb::FilterModel> filters, std::string name,
                                                   std::int64_t propertyType, std::string shelfServerId,
                                                   std::int64_t tradeType) {
  // Taken before the `try`, so the handler at the end can report through it too.
  const support::Reporter reporter = api.connection();
  try {
    const auto tokens = support::tokensOf(database);
    // `shelfServerId` is passed without a move because `saveFolvan` needs it again after the
    // answer; the other texts and lists are not used again and are moved.
    auto request = api.folvanApi().createFolvan(tokens.access, tokens.refresh, shelfServerId, std::move(name),
                                                tradeType, propertyType, std::move(access), color,
                                                std::move(filters));
    const std::optional<Json> answer = co_await std::move(request);
    if (!answer) co_return std::nullopt;
    // The new record sits two levels down, as in {"data": {"result": {...}}}. Each step may be
    // missing, so a null from the first must not be passed on to the second.
    const Json* data = member(*answer, "data");
    const Json* record = data ? member(*data, "result") : nullptr;
    if (!record || !record->is_object()) {
      support::refuseAnswer(reporter, "createFolvan: the answer holds no binder");
      co_return std::nullopt;
    }
    // What is stored is the server's record, not the arguments sent, so the local binder carries
    // the values the server answered with.
    Folvan stored = FolvanDbApi(database).saveFolvan(*record, shelfServerId);
    co_return FolvanModel(std::move(stored), database);
  } catch (const std::exception& error) {
    support::refuseAnswer(reporter, "createFolvan", error);
  }
  co_return std::nullopt;
}

// An absent colour or name means "keep the present one". The edit request takes both, so a missing
// one is first read from the server: with colour 4 given, no name, and a server record named "A",
// the request carries 4 and "A". When both are given the read is skipped.
QCoro::Task<std::optional<FolvanModel>> sendFolvanEdit(api::FolvanApi& api, FolvanDatabase& database,
                                                 std::optional<std::int64_t> newColor,
                                                 std::optional<std::string> newName, std::string serverId) {
  const support::Reporter reporter = api.connection();
  try {
    const auto tokens = support::tokensOf(database);
    if (!newColor || !newName) {
      auto read = api.folvanApi().getFolvan(tokens.access, tokens.refresh, serverId);
      const std::optional<Json> current = co_await std::move(read);
      const Json* record = support::requireRecord(reporter, "editFolvan", current);
      // Without the current record the missing half is unknown, so the edit is not sent at all.
      if (!record) co_return std::nullopt;
      // `at` and `get` throw when the colour is absent or cannot be converted to a number; the
      // handler below then reports it and no edit is sent.
      if (!newColor) newColor = record->at("color").get<std::int64_t>();
      if (!newName) {
        // The name is treated more mildly than the colour: an absent or non-text one becomes empty
        // text and the edit goes on.
        const Json* held = member(*record, "name");
        newName = held && held->is_string() ? held->get<std::string>() : std::string();
      }
    }
    // One pair of values serves both the request and the store, so the two cannot differ. They are
    // copies, independent of the answer read above.
    const std::int64_t color = *newColor;
    const std::string name = *newName;
    auto request = api.folvanApi().editFolvan(tokens.access, tokens.refresh, color, name, serverId);
    const std::optional<Json> answer = co_await std::move(request);
    if (!answer) co_return std::nullopt;
    // The store gets the values that were sent; the answer's content is not read. A store that
    // returns no binder gives the caller nothing, even though the server has answered.
    auto edited = FolvanDbApi(database).editFolvan(color, name, serverId);
    if (!edited) co_return std::nullopt;
    co_return FolvanModel(std::move(*edited), database);
  } catch (const std::exception& error) {
    support::refuseAnswer(reporter, "editFolvan", error);
  }
  co_return std::nullopt;
}

// The server is asked first and the local binder goes only after its answer. False covers both a
// missing answer and an exception, including one thrown by the store after the server had
// answered.
QCoro::Task<bool> sendFolvanRemove(api::FolvanApi& api, FolvanDatabase& database, std::string serverId) {
  const support::Reporter reporter = api.connection();
  try {
    const auto tokens = support::tokensOf(database);
    auto request = api.folvanApi().removeFolvan(tokens.access, tokens.refresh, serverId);
    const std::optional<Json> answer = co_await std::move(request);
    if (!answer) co_return false;
    // The server's live notice of the removal may have taken the binder out of the store
    // first: accepted is removed either way.
    FolvanDbApi(database).removeFolvan(serverId);
    co_return true;
  } catch (const std::exception& error) {
    support::refuseAnswer(reporter, "removeFolvan", error);
  }
  co_return false;
}

// Follows the same order as `sendFolvanRemove`, but takes two ids of the same type: the binder's
// comes first, then the shelf's. The compiler will not notice them swapped.
QCoro::Task<bool> sendRemoveFromShelves(api::FolvanApi& api, FolvanDatabase& database, std::string folvanServerId,
                                        std::string shelvesServerId) {
  const support::Reporter reporter = api.connection();
  try {
    const auto tokens = support::tokensOf(database);
    auto request =
        api.folvanApi().removeFolvanFromShelves(tokens.access, tokens.refresh, folvanServerId, shelvesServerId);
    const std::optional<Json> answer = co_await std::move(request);
    if (!answer) co_return false;
    // As for a removal: the live notice may have taken it off the shelf here already.
    FolvanDbApi(database).removeFolvanFromShelves(folvanServerId, shelvesServerId);
    co_return true;
  } catch (const std::exception& error) {
    support::refuseAnswer(reporter, "removeFolvanFromShelves", error);
  }
  co_return false;
}

QCoro::Task<bool> sendFolvanAccess(api::FolvanApi& api, FolvanDatabase& database, std::vector<std::string> added,
                             std::string serverId, std::vector<std::string> removed) {
  const support::Reporter reporter = api.connection();
  try {
    const auto tokens = support::tokensOf(database);
    // Both lists are passed without a move, since the store needs them again once the server has
    // answered.
    auto request = api.folvanApi().changeAccess(tokens.access, tokens.refresh, added, serverId, removed);
    const std::optional<Json> answer = co_await std::move(request);
    if (!answer) co_return false;
    // Here the store's own verdict is the result, unlike in the two removals above: true means
    // that the server answered and the local change was made.
    co_return FolvanDbApi(database).changeAccess(added, serverId, removed);
  } catch (const std::exception& error) {
    support::refuseAnswer(reporter, "changeAccess", error);
  }
  co_return false;
}

QCoro::Task<bool> sendManage(api::FolvanApi& api, FolvanDatabase& database, std::vector<api::FolvanOnShelf> added,
                             std::vector<std::string> removed, std::string shelvesServerId) {
  const support::Reporter reporter = api.connection();
  try {
    // The ids are collected before the request is built, because `added` is moved into it and must
    // not be read afterwards. Entries without a `folvanId` are passed over: ids "a", none, "b"
    // give {"a", "b"}.
    std::vector<std::string> addedServerIds;
    for (const auto& entry : added) {
      if (entry.folvanId) addedServerIds.push_back(*entry.folvanId);
    }
    const auto tokens = support::tokensOf(database);
    auto request = api.folvanApi().shelvesFolvans(tokens.access, tokens.refresh, shelvesServerId, std::move(added),
                                                  removed);
    const std::optional<Json> answer = co_await std::move(request);
    if (!answer) co_return false;
    const Json* data = member(*answer, "data");
    const Json* folvans = data ? member(*data, "folvans") : nullptr;
    // Without the list it is unknown which binders were created, so the store is left untouched
    // and the whole operation counts as failed.
    if (!folvans || !folvans->is_array()) {
      support::refuseAnswer(reporter, "manageFolvans: the answer holds no binder list");
      co_return false;
    }

    // Only the binders the server created are new here: a record of a binder already stored
    // (one the answer lists because it stands on the shelf) is not placed again, so the
    // shelf's own order stays as the user left it.
    FolvanDbApi folvanDbApi(database);
    std::vector<Json> created;
    // If the answer lists "a", "b" and "c" while "a" and "b" are already stored, only the record
    // of "c" goes into `created`.
    for (const Json& record : *folvans) {
      const Json* id = member(record, "_id");
      // A record without a text "_id" cannot be looked up and is therefore kept as a new one.
      if (id && id->is_string() && folvanDbApi.findByServerId(id->get<std::string>())) continue;
      created.push_back(record);
    }
    const bool done = folvanDbApi.manageShelvesFolvans(addedServerIds, created, removed, shelvesServerId);
    // The open pages reload only once the store holds the change.
    if (done) api.onRefreshUi();
    co_return done;
  } catch (const std::exception& error) {
    support::refuseAnswer(reporter, "manageFolvans", error);
  }
  co_return false;
}

}  // namespace

// --- local ---

std::vector<Folvan> FolvanRepository::visible(std::vector<Folvan> all) const {
  // With no current user there is nobody to check access for, so nothing is shown.
  const auto viewer = support::currentUser(database_);
  if (!viewer) return {};
  // Manager level goes before the access lists: such a user gets every binder, even one whose list
  // does not name them.
  if (database_.getDao<localdb::UserDao>().isManagerLevel(*viewer)) return all;
  std::vector<Folvan> seen;
  for (auto& folvan : all) {
    // A viewer without a server id matches no list and sees nothing. The binders that pass keep
    // their order, which `getAllFolvans` relies on for the tail of its result.
    if (viewer->serverId && holds(folvan.access, *viewer->serverId)) seen.push_back(std::move(folvan));
  }
  return seen;
}

// Takes the binders by value and moves each into its model, so callers should move their list in.
// Order and number stay the same.
std::vector<FolvanModel> FolvanRepository::models(std::vector<Folvan> folvans) const {
  std::vector<FolvanModel> out;
  out.reserve(folvans.size());
  for (auto& folvan : folvans) out.emplace_back(std::move(folvan), database_);
  return out;
}

// Trades 5 to 8 repeat the colours of 1 to 4, so 2 and 6 both give 16. Everything above 8 gives
// 20, and zero or a negative trade falls to the default 0.
std::int64_t FolvanRepository::generatedColor(std::int64_t tradeType) {
  if (tradeType > 8) return 20;
  switch (tradeType) {
    case 1:
    case 5:
      return 4;
    case 2:
    case 6:
      return 16;
    case 3:
    case 7:
      return 9;
    case 4:
    case 8:
      return 13;
    default:
      return 0;
  }
}

// Exists in memory only: nothing here saves it, and its id and filters keep their defaults.
Folvan FolvanRepository::generatedFolvan(std::int64_t tradeType, std::int64_t propertyType) {
  Folvan folvan;
  folvan.tradeType = tradeType;
  folvan.propertyType = propertyType;
  folvan.color = generatedColor(tradeType);
  return folvan;
}

// Lists one slot for each toggle of each trade's general card, filled by a stored binder or a
// generated one, and after them the visible binders that fit no slot. Without a shelf the result
// is empty.
std::vector<FolvanModel> FolvanRepository::getAllFolvans(const std::optional<localdb::Shelves>& shelf) const {
  if (!shelf) return {};
  return guarded("getAllFolvans", std::vector<FolvanModel>{}, [&] {
    // `working` holds the binders not yet placed. Each one put in a slot is erased from it, so
    // none can appear twice.
    std::vector<Folvan> working = visible(folvanDbApi_.getAllFolvans());
    // The marks are set before any binder is moved out, so they travel with it into the slot or
    // the tail.
    for (auto& folvan : working) {
      const bool standing = std::any_of(shelf->folvans.begin(), shelf->folvans.end(),
                                        [&](const Folvan& on) { return on == folvan; });
      if (standing) folvan.checked = folvan.onShelf = true;
    }

    std::vector<Folvan> result;
    for (std::int64_t trade = 1; trade <= 16; ++trade) {
      // The archived trades take the slots of their active trade; the general card of offers
      // has property type -1, that of requests -2.
      const std::int64_t formTrade = trade > 8 ? trade - 8 : trade;
      // Trade 10 looks up the card of trade 2 with property type -1, and trade 14 that of trade 6
      // with -2.
      const auto card = formDbApi_.getFirstFormCard(formTrade, formTrade <= 4 ? -1 : -2);
      // A trade without a card gets no slots; its stored binders stay in `working` and appear at
      // the end.
      if (!card) continue;
      for (const auto& toggle : card->toggles) {
        const std::int64_t property = toggle.key.value_or(0);
        // Only a saved binder without filters can fill a slot. One with filters, or a second one
        // of the same trade and property, is left for the tail.
        const auto stored = std::find_if(working.begin(), working.end(), [&](const Folvan& folvan) {
          return folvan.tradeType == trade && folvan.propertyType == property && folvan.id != 0 &&
                 folvan.filters.empty();
        });
        if (stored != working.end()) {
          // The binder is moved out before the erase, which invalidates `stored`.
          result.push_back(std::move(*stored));
          working.erase(stored);
        } else {
          // Uses the real trade, not `formTrade`, so an empty slot of trade 10 gets colour 20 and
          // not the 16 of trade 2.
          result.push_back(generatedFolvan(trade, property));
        }
      }
    }
    for (auto& folvan : working) result.push_back(std::move(folvan));
    return models(std::move(result));
  });
}

std::vector<FolvanModel> FolvanRepository::getShelvesFolvans(std::int64_t shelvesId) const {
  return guarded("getShelvesFolvans", std::vector<FolvanModel>{},
                 [&] { return models(folvanDbApi_.getShelvesFolvans(shelvesId)); });
}

std::vector<FolvanModel> FolvanRepository::getUserFolvans() const {
  // Unlike `getAllFolvans`, this gives stored binders only, with no generated slots and no shelf
  // marks.
  return guarded("getUserFolvans", std::vector<FolvanModel>{},
                 [&] { return models(visible(folvanDbApi_.getAllFolvans())); });
}

std::optional<FolvanModel> FolvanRepository::findByServerId(const std::string& serverId) const {
  // The return type is written out because the two returns, `nullopt` and a model, have different
  // types.
  return guarded("findByServerId", std::optional<FolvanModel>{}, [&]() -> std::optional<FolvanModel> {
    auto folvan = folvanDbApi_.findByServerId(serverId);
    if (!folvan) return std::nullopt;
    return FolvanModel(std::move(*folvan), database_);
  });
}

// The new index comes before the old one; both are plain integers, so a swapped call still
// compiles. This and the two writes below use a `FolvanDbApi` made for the call, while the reads
// use the member.
bool FolvanRepository::changeOrder(std::int64_t newIndex, std::int64_t oldIndex, std::int64_t shelvesId) const {
  return guarded("changeOrder", false, [&] { return FolvanDbApi(database_).changeOrder(newIndex, oldIndex, shelvesId); });
}

void FolvanRepository::changeFolvanSort(const std::string& orderField, const std::string& orderType,
                                        std::int64_t folvanId) const {
  // The lambda returns true only to give `guarded` a value; it is dropped, so the caller does not
  // learn whether the sort was stored.
  guarded("changeFolvanSort", false, [&] {
    FolvanDbApi(database_).changeFolvanSort(orderField, orderType, folvanId);
    return true;
  });
}

void FolvanRepository::saveScrollPosition(std::int64_t folvanId, double offset) const {
  // Stored binders are told by a nonzero id, so a generated one has no row to keep a position for.
  if (folvanId <= 0) return;
  guarded("saveScrollPosition", false, [&] {
    FolvanDbApi(database_).saveScrollPosition(folvanId, offset);
    return true;
  });
}

std::optional<localdb::ScrollPosition> FolvanRepository::getScrollPosition(std::int64_t folvanId) const {
  return guarded("getScrollPosition", std::optional<localdb::ScrollPosition>{},
                 [&] { return folvanDbApi_.getScrollPosition(folvanId); });
}

// --- server ---

QCoro::Task<std::optional<FolvanModel>> FolvanRepository::createFolvan(
    std::vector<std::string> access, std::int64_t color, std::vector<localdb::FilterModel> filters, std::string name,
    std::int64_t propertyType, std::string shelfServerId, std::int64_t tradeType) const {
  // This method is not a coroutine itself. It moves its arguments into the parameters of the free
  // coroutine, whose frame then owns them and holds no `this`. The other server methods below do
  // the same.
  return sendFolvanCreate(api_, database_, std::move(access), color, std::move(filters), std::move(name), propertyType,
                    std::move(shelfServerId), tradeType);
}

QCoro::Task<std::optional<FolvanModel>> FolvanRepository::editFolvan(std::optional<std::int64_t> color,
                                                                     std::optional<std::string> name,
                                                                     std::string serverId) const {
  // Absent values are passed on as they are; `sendFolvanEdit` fills them in from the server.
  return sendFolvanEdit(api_, database_, color, std::move(name), std::move(serverId));
}

QCoro::Task<bool> FolvanRepository::removeFolvan(std::string serverId) const {
  return sendFolvanRemove(api_, database_, std::move(serverId));
}

QCoro::Task<bool> FolvanRepository::removeFolvanFromShelves(std::string folvanServerId,
                                                            std::string shelvesServerId) const {
  return sendRemoveFromShelves(api_, database_, std::move(folvanServerId), std::move(shelvesServerId));
}

QCoro::Task<bool> FolvanRepository::changeAccess(std::vector<std::string> added, std::string serverId,
                                                 std::vector<std::string> removed) const {
  return sendFolvanAccess(api_, database_, std::move(added), std::move(serverId), std::move(removed));
}

QCoro::Task<bool> FolvanRepository::manageFolvans(std::vector<api::FolvanOnShelf> added,
                                                  std::vector<std::string> removed,
                                                  std::string shelvesServerId) const {
  return sendManage(api_, database_, std::move(added), std::move(removed), std::move(shelvesServerId));
}

}  // namespace repository
