/*
 * Serves shelves from the local store and carries changes to them through the server. Local calls
 * run inside guarded and answer an empty or false result on failure. Server calls are coroutines
 * that read the tokens, send the request, and touch the store only once an answer has been
 * accepted; what they throw is reported through the connection. modelOf turns a stored shelf into
 * the model that callers get, with its binders and the virtual ones the viewer may see.
 */
#include "repository/shelves_repository.h"

#include <nlohmann/json.hpp>

#include <utility>

#include "api/folvan_api.h"
#include "api/shelves_api.h"
#include "local_database/dao/user_dao.h"
#include "local_database/folvan_database.h"
#include "repository/folvan_repository.h"
#include "repository/over_server.h"
#include "record_requests.h"

namespace repository {

using api::Json;
using localdb::FolvanDatabase;
using localdb::Shelves;
using localdb::ShelvesDbApi;
using support::guarded;

namespace {

// The stored shelf of an answer's "data" record; nothing when the request failed or the answer
// holds no shelf (reported).
std::optional<ShelvesModel> storeShelf(const support::Reporter& reporter, FolvanDatabase& database,
                                       const std::optional<Json>& answer) {
  // requireRecord does the reporting, so callers of storeShelf just pass an empty result on and do
  // not report it again.
  const Json* record = support::requireRecord(reporter, "saveShelves", answer);
  if (!record) return std::nullopt;
  Shelves stored = ShelvesDbApi(database).saveShelves(*record);
  // A shelf that comes back with id 0 counts as not stored. No model is built for it, since
  // modelOf looks up the binders by that id.
  if (stored.id == 0) return std::nullopt;
  return ShelvesRepository::modelOf(database, std::move(stored));
}

// Each server operation below is a free coroutine over the references it needs, so that it
// outlives the repository object that started it; the tokens are read as it is called.

QCoro::Task<std::optional<ShelvesModel>> sendShelfCreate(api::FolvanApi& api, FolvanDatabase& database,
                                                    std::vector<std::string> access, std::int64_t color,
                                                    std::int64_t type, std::string name) {
  // Taken before the try and held across the co_await, so that the catch block still has a
  // connection to report to when the answer arrives late.
  const support::Reporter reporter = api.connection();
  try {
    const auto tokens = support::tokensOf(database);
    auto request = api.shelvesApi().createShelves(tokens.access, tokens.refresh, std::move(access), color, type,
                                                  std::move(name));
    const std::optional<Json> answer = co_await std::move(request);
    auto stored = storeShelf(reporter, database, answer);
    // The open pages reload only once the new shelf is stored.
    if (stored) api.onRefreshUi();
    co_return stored;
  } catch (const std::exception& error) {
    support::refuseAnswer(reporter, "saveShelves", error);
  }
  co_return std::nullopt;
}

// Sends the given values as they are, without looking at what the server holds now; sendShelfMerge
// is the variant that reads first. Failures are logged as saveShelves, the public call that leads
// here.
QCoro::Task<std::optional<ShelvesModel>> sendShelfEdit(api::FolvanApi& api, FolvanDatabase& database,
                                                  std::int64_t color, std::int64_t type, std::string serverId,
                                                  std::string name) {
  const support::Reporter reporter = api.connection();
  try {
    const auto tokens = support::tokensOf(database);
    auto request = api.shelvesApi().editShelves(tokens.access, tokens.refresh, color, type, std::move(name),
                                                std::move(serverId));
    const std::optional<Json> answer = co_await std::move(request);
    co_return storeShelf(reporter, database, answer);
  } catch (const std::exception& error) {
    support::refuseAnswer(reporter, "saveShelves", error);
  }
  co_return std::nullopt;
}

// The server's shelf first, then the user's changes over it, sent whole as the route takes it.
QCoro::Task<std::optional<ShelvesModel>> sendShelfMerge(api::FolvanApi& api, FolvanDatabase& database, std::string serverId,
                                                   ShelfLook base, ShelfLook mine) {
  const support::Reporter reporter = api.connection();
  try {
    const auto tokens = support::tokensOf(database);
    // serverId is passed without a move because the edit request further down needs it again.
    auto read = api.shelvesApi().getShelves(tokens.access, tokens.refresh, serverId);
    const std::optional<Json> current = co_await std::move(read);
    // record is a pointer obtained from current, not a copy, so current has to stay alive and
    // unchanged while value reads through it.
    const Json* record = support::requireRecord(reporter, "editShelves", current);
    if (!record) co_return std::nullopt;
    // Reads one field of the server's shelf. A missing or null key gives the fallback: with no
    // "color" in the record and mine.color at 5, server.color becomes 5, so the user's own value
    // is what gets sent. A field of the wrong JSON type makes get throw, and the catch below
    // reports it before an edit is sent.
    const auto value = [&](const char* key, auto fallback) {
      const auto it = record->find(key);
      using T = decltype(fallback);
      if (it == record->end() || it->is_null()) return fallback;
      return it->template get<T>();
    };
    // Filled by position, so the order name, color, type has to match the order of the fields in
    // ShelfLook.
    const ShelfLook server{value("name", mine.name), value("color", mine.color), value("type", mine.type)};
    // The merge is done field by field: a change to the name does not decide what is sent for the
    // colour or the type.
    auto request = api.shelvesApi().editShelves(tokens.access, tokens.refresh,
                                                overServer(base.color, mine.color, server.color),
                                                overServer(base.type, mine.type, server.type),
                                                overServer(base.name, mine.name, server.name), std::move(serverId));
    const std::optional<Json> answer = co_await std::move(request);
    co_return storeShelf(reporter, database, answer);
  } catch (const std::exception& error) {
    support::refuseAnswer(reporter, "editShelves", error);
  }
  co_return std::nullopt;
}

// Lets saveShelves and editShelves, which are plain functions, answer "nothing to send" with the
// same kind of task as their sending paths.
QCoro::Task<std::optional<ShelvesModel>> noShelves() { co_return std::nullopt; }

QCoro::Task<bool> sendShelfRemove(api::FolvanApi& api, FolvanDatabase& database, std::string serverId) {
  const support::Reporter reporter = api.connection();
  try {
    const auto tokens = support::tokensOf(database);
    // serverId is kept, not moved, because the local removal after the answer needs it too.
    auto request = api.shelvesApi().removeShelves(tokens.access, tokens.refresh, serverId);
    const std::optional<Json> answer = co_await std::move(request);
    // No answer means the request failed. The shelf then stays in the store, so it does not vanish
    // here while the server still has it.
    if (!answer) co_return false;
    // The server's live notice of the removal may have taken the shelf out of the store first:
    // accepted is removed either way.
    ShelvesDbApi(database).removeShelves(serverId);
    co_return true;
  } catch (const std::exception& error) {
    support::refuseAnswer(reporter, "removeShelves", error);
  }
  co_return false;
}

QCoro::Task<bool> sendShelfAccess(api::FolvanApi& api, FolvanDatabase& database, std::vector<std::string> added,
                             std::string serverId, std::vector<std::string> removed) {
  const support::Reporter reporter = api.connection();
  try {
    const auto tokens = support::tokensOf(database);
    // Both lists and the id are passed without a move, since the same values are applied to the
    // store once the server has accepted them.
    auto request = api.shelvesApi().changeAccess(tokens.access, tokens.refresh, added, serverId, removed);
    const std::optional<Json> answer = co_await std::move(request);
    if (!answer) co_return false;
    // The result is the store's own, so false can also mean that the server accepted the change
    // but the store did not apply it.
    co_return ShelvesDbApi(database).changeAccess(added, serverId, removed);
  } catch (const std::exception& error) {
    support::refuseAnswer(reporter, "changeAccess", error);
  }
  co_return false;
}

}  // namespace

// Builds the model in a fixed order: stored binders first, then the virtual ones. It does not
// catch exceptions itself, so callers run it inside guarded or a try block.
ShelvesModel ShelvesRepository::modelOf(FolvanDatabase& database, Shelves shelf) {
  ShelvesModel model{.shelf = std::move(shelf)};
  // Uses model.shelf.id because shelf itself has already been moved from.
  for (auto& folvan : ShelvesDbApi(database).getShelvesFolvans(model.shelf.id))
    model.folvans.emplace_back(std::move(folvan), database);
  const auto viewer = support::currentUser(database);
  // With nobody signed in there are no rights to check, so the model holds the stored binders
  // alone.
  if (!viewer) return model;
  const auto& users = database.getDao<localdb::UserDao>();
  // Virtual binders: never stored, told apart by their colour alone.
  const auto virtualFolvan = [&](std::int64_t color) {
    localdb::Folvan folvan;
    folvan.color = color;
    model.folvans.emplace_back(std::move(folvan), database);
  };
  // The two checks are independent: a viewer may get neither binder, one of them or both, with the
  // phone book ahead of the manager's.
  if (users.canSeePhoneBook(*viewer)) virtualFolvan(kPhoneBookColor);
  if (users.isManagerLevel(*viewer)) virtualFolvan(kManagerColor);
  return model;
}

std::vector<ShelvesModel> ShelvesRepository::getShelves() const {
  // One guard covers the whole list. If the third shelf throws, the two models already built are
  // discarded and the caller gets an empty list, not a partial one.
  return guarded("getShelves", std::vector<ShelvesModel>{}, [&] {
    std::vector<ShelvesModel> out;
    for (auto& shelf : shelvesDbApi_.getShelves()) out.push_back(modelOf(database_, std::move(shelf)));
    return out;
  });
}

std::optional<Shelves> ShelvesRepository::findByLocalId(std::int64_t id) const {
  return guarded("findByLocalId", std::optional<Shelves>{}, [&] { return shelvesDbApi_.findByLocalId(id); });
}

std::optional<ShelvesModel> ShelvesRepository::findModelByLocalId(std::int64_t id) const {
  return guarded("findModelByLocalId", std::optional<ShelvesModel>{}, [&]() -> std::optional<ShelvesModel> {
    // Looks the shelf up directly, not through findByLocalId, so a failure in the lookup or in
    // modelOf is logged under this operation's name.
    auto shelf = shelvesDbApi_.findByLocalId(id);
    if (!shelf) return std::nullopt;
    return modelOf(database_, std::move(*shelf));
  });
}

bool ShelvesRepository::checkMyShelvesPosition() const {
  return guarded("checkMyShelvesPosition", false, [&] { return shelvesDbApi_.checkMyShelvesPosition(); });
}

void ShelvesRepository::initPositions() const {
  // The true only satisfies guarded, which needs a value to return; callers learn of a failure
  // from the log alone.
  guarded("initPositions", false, [&] {
    ShelvesDbApi(database_).initPositions();
    return true;
  });
}

bool ShelvesRepository::reorder(const Json& entries) const {
  // False covers both a false from the store and an exception; only the exception is logged here.
  return guarded("reorder", false, [&] { return ShelvesDbApi(database_).reorder(entries); });
}

QCoro::Task<std::optional<ShelvesModel>> ShelvesRepository::saveShelves(std::vector<std::string> access,
                                                                        std::int64_t color, std::int64_t type,
                                                                        std::optional<std::int64_t> id,
                                                                        std::string name) const {
  // No id means a new shelf. The access list is used on this path only; for a stored shelf it is
  // dropped, and changeAccess is the call that alters it.
  if (!id) return sendShelfCreate(api_, database_, std::move(access), color, type, std::move(name));
  // A shelf whose record is gone has no server id to edit: nothing is sent.
  const auto stored = findByLocalId(*id);
  if (!stored || !stored->serverId) return noShelves();
  return sendShelfEdit(api_, database_, color, type, *stored->serverId, std::move(name));
}

QCoro::Task<std::optional<ShelvesModel>> ShelvesRepository::editShelves(std::int64_t id, ShelfLook base,
                                                                        ShelfLook mine) const {
  // The local id is resolved before the coroutine starts, so a shelf that is unknown here or has
  // no server id costs no request. Otherwise this takes two requests, a read and then an edit,
  // where saveShelves takes one.
  const auto stored = findByLocalId(id);
  if (!stored || !stored->serverId) return noShelves();
  return sendShelfMerge(api_, database_, *stored->serverId, std::move(base), std::move(mine));
}

QCoro::Task<bool> ShelvesRepository::removeShelves(std::string serverId) const {
  // The task keeps references to the api and the database and none to this repository, so those
  // two must live until it has finished.
  return sendShelfRemove(api_, database_, std::move(serverId));
}

QCoro::Task<bool> ShelvesRepository::changeAccess(std::vector<std::string> added, std::string serverId,
                                                  std::vector<std::string> removed) const {
  return sendShelfAccess(api_, database_, std::move(added), std::move(serverId), std::move(removed));
}

}  // namespace repository
