#pragma once

#include <QCoroTask>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/folvan_apis.h"
#include "local_database/api/folvan_db_api.h"
#include "local_database/api/form_db_api.h"
#include "local_database/entities/folvan.h"
#include "local_database/entities/scroll_position.h"
#include "local_database/entities/shelves.h"
#include "local_database/models/filter/filter_model.h"
#include "repository/folvan_model.h"

namespace api {
class FolvanApi;
}
namespace localdb {
class FolvanDatabase;
}

namespace repository {

// Binders: the binders of a shelf, the full choice a shelf's binder picker offers, and their
// creation, editing, removal, sharing and placing (server first: the store changes only after
// the server answered). Their order on a shelf, their sort and the remembered scroll offset
// of their lists are local only. Holds references only; made anew by the root repository for
// each use, and a task it started runs on after it is gone.
//
// Lists hold only the binders the signed-in user may see: all for the manager and
// vice-managers, else those shared with the user.
//
// Failures: no answer, a malformed answer or a store error gives the operation's failure value
// (nothing, false); nothing is thrown. The reads need an initialised database.
class FolvanRepository {
 public:
  FolvanRepository(api::FolvanApi& api, localdb::FolvanDatabase& database)
      : api_(api), database_(database), folvanDbApi_(database), formDbApi_(database) {}

  // --- local ---
  // The picker's choice for the shelf: a slot for every trade and property type the form
  // offers, filled by the stored binder of that pair without filters or else by a generated
  // one, then every other stored binder. Binders on the shelf come checked and onShelf.
  // Empty without a shelf.
  std::vector<FolvanModel> getAllFolvans(const std::optional<localdb::Shelves>& shelf) const;
  // In shelf order, with their file and unseen-file counts computed afresh.
  std::vector<FolvanModel> getShelvesFolvans(std::int64_t shelvesId) const;
  std::vector<FolvanModel> getUserFolvans() const;
  FolvanModel getModel(localdb::Folvan folvan) const { return FolvanModel(std::move(folvan), database_); }
  std::optional<FolvanModel> findByServerId(const std::string& serverId) const;
  // Moves the binder at `oldIndex` of the shelf's order to `newIndex`; false, nothing moved,
  // when an index lies outside the list.
  bool changeOrder(std::int64_t newIndex, std::int64_t oldIndex, std::int64_t shelvesId) const;
  void changeFolvanSort(const std::string& orderField, const std::string& orderType, std::int64_t folvanId) const;
  // Nothing is stored for an id of 0 or less.
  void saveScrollPosition(std::int64_t folvanId, double offset) const;
  std::optional<localdb::ScrollPosition> getScrollPosition(std::int64_t folvanId) const;

  // A new binder (local id 0, no server id, no filters) of a trade and property type, in the
  // colour of its trade: what a picker slot holds when no stored binder fills it.
  static localdb::Folvan generatedFolvan(std::int64_t tradeType, std::int64_t propertyType);
  // 4 sale, 16 rent, 9 partnership, 13 pre-sale (and their requests); 20 for archived trades.
  static std::int64_t generatedColor(std::int64_t tradeType);

  // --- server ---
  // The stored binder, placed last on the shelf with that server id.
  [[nodiscard]] QCoro::Task<std::optional<FolvanModel>> createFolvan(
      std::vector<std::string> access, std::int64_t color, std::vector<localdb::FilterModel> filters,
      std::string name, std::int64_t propertyType, std::string shelfServerId, std::int64_t tradeType) const;
  // A new colour, a new name, or both. The route takes both: a value not given is the one the
  // server holds now, read first, so that a rename by another member is not undone by a colour
  // change here. Nothing when a request fails or the binder is not stored.
  [[nodiscard]] QCoro::Task<std::optional<FolvanModel>> editFolvan(std::optional<std::int64_t> color,
                                                                  std::optional<std::string> name,
                                                                  std::string serverId) const;
  [[nodiscard]] QCoro::Task<bool> removeFolvan(std::string serverId) const;
  [[nodiscard]] QCoro::Task<bool> removeFolvanFromShelves(std::string folvanServerId,
                                                          std::string shelvesServerId) const;
  // Agents who gain and lose sight of the binder; false when it is not stored.
  [[nodiscard]] QCoro::Task<bool> changeAccess(std::vector<std::string> added, std::string serverId,
                                               std::vector<std::string> removed) const;
  // Puts binders on the shelf (stored ones by server id, or generated ones the server creates)
  // and takes others off it, in one request; the new binders are stored and all the added ones
  // stand after the shelf's last. False when the answer lacks "data"."folvans" or the shelf is
  // not stored. Open pages are asked to reload once the store holds the change.
  [[nodiscard]] QCoro::Task<bool> manageFolvans(std::vector<api::FolvanOnShelf> added,
                                                std::vector<std::string> removed,
                                                std::string shelvesServerId) const;

 private:
  // The binders of `all` the signed-in user may see.
  std::vector<localdb::Folvan> visible(std::vector<localdb::Folvan> all) const;
  std::vector<FolvanModel> models(std::vector<localdb::Folvan> folvans) const;

  api::FolvanApi& api_;
  localdb::FolvanDatabase& database_;
  localdb::FolvanDbApi folvanDbApi_;
  localdb::FormDbApi formDbApi_;
};

}  // namespace repository
