#pragma once

#include <QCoroTask>
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "local_database/api/shelves_db_api.h"
#include "local_database/entities/shelves.h"
#include "repository/shelves_model.h"

namespace api {
class FolvanApi;
}
namespace localdb {
class FolvanDatabase;
}

namespace repository {

// What the shelf editor edits of a shelf.
struct ShelfLook {
  std::string name;
  std::int64_t color = 0;  // the sign's colour
  std::int64_t type = 0;   // the body's colour and design
  bool operator==(const ShelfLook&) const = default;
};

// Shelves: those the signed-in user may see with their binders and virtual binders, their
// order on the main screen (local only), and their creation, editing, removal and sharing
// (server first: the store changes only after the server answered). Holds references only;
// made anew by the root repository for each use, and a task it started runs on after it is
// gone.
//
// Each shelf's binders are those standing on it that the user may see, in shelf order, then a
// virtual phone-book binder (colour -2000) when the user may see the phone book, then a virtual
// manager binder (colour -3000) for the manager and vice-managers.
//
// Failures: no answer, a malformed answer or a store error gives the operation's failure value
// (nothing, false); nothing is thrown. The reads need an initialised database.
class ShelvesRepository {
 public:
  using Json = nlohmann::ordered_json;

  static constexpr std::int64_t kPhoneBookColor = -2000;
  static constexpr std::int64_t kManagerColor = -3000;

  ShelvesRepository(api::FolvanApi& api, localdb::FolvanDatabase& database)
      : api_(api), database_(database), shelvesDbApi_(database) {}

  // --- local ---
  // In position order.
  std::vector<ShelvesModel> getShelves() const;
  std::optional<localdb::Shelves> findByLocalId(std::int64_t id) const;
  std::optional<ShelvesModel> findModelByLocalId(std::int64_t id) const;
  // True once the user's shelves have been numbered (some position above 0).
  bool checkMyShelvesPosition() const;
  // Numbers the user's shelves 0, 1, 2, ... in their present order.
  void initPositions() const;
  // Entries [{"id": shelf local id, "position": n}, ...]; shelves not stored are skipped.
  bool reorder(const Json& entries) const;

  // --- server ---
  // Without a local id, creates the shelf (open pages reload once it is stored); with one, edits
  // the stored shelf (its access is changed by changeAccess only). Nothing when the request
  // fails, or, for an edit, when the shelf is no longer stored (nothing is then sent).
  [[nodiscard]] QCoro::Task<std::optional<ShelvesModel>> saveShelves(std::vector<std::string> access,
                                                                    std::int64_t color, std::int64_t type,
                                                                    std::optional<std::int64_t> id,
                                                                    std::string name) const;
  // Edits the stored shelf with the user's changes (`mine` against `base`, what the editor opened
  // with) laid over the shelf as the server holds it now, read first: another member's change to
  // a value this user left alone is kept. Nothing when either request fails or the shelf is no
  // longer stored (nothing is then sent).
  [[nodiscard]] QCoro::Task<std::optional<ShelvesModel>> editShelves(std::int64_t id, ShelfLook base,
                                                                    ShelfLook mine) const;
  // True once the server accepted, also when the live notice removed the stored shelf first.
  [[nodiscard]] QCoro::Task<bool> removeShelves(std::string serverId) const;
  [[nodiscard]] QCoro::Task<bool> changeAccess(std::vector<std::string> added, std::string serverId,
                                               std::vector<std::string> removed) const;

  // The shelf with its binders and the virtual binders the signed-in user's rights allow.
  static ShelvesModel modelOf(localdb::FolvanDatabase& database, localdb::Shelves shelf);

 private:
  api::FolvanApi& api_;
  localdb::FolvanDatabase& database_;
  localdb::ShelvesDbApi shelvesDbApi_;
};

}  // namespace repository
