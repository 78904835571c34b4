#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "local_database/entities/folvan.h"
#include "local_database/entities/scroll_position.h"

namespace localdb {

class FolvanDao;
class FolvanDatabase;

// The store's entry for binders: their records, their places and order on shelves, their
// sort, the agents they are shared with and the remembered scroll offset of their lists.
// Binders from the server are named by server id, those a screen holds by local id.
//
// Made anew wherever needed; holds only the database object. Operations complete before
// they return. Nothing is caught: a malformed record ends the call with JsonTypeError, a
// store failure with the store's error.
class FolvanDbApi {
 public:
  using Json = nlohmann::ordered_json;

  explicit FolvanDbApi(FolvanDatabase& db) : db_(db) {}

  // The account's binders.
  std::vector<Folvan> getAllFolvans() const;
  std::optional<Folvan> findByServerId(const std::string& serverId) const;
  // The shelf's binders the signed-in user may see, in shelf order, with their file and
  // unseen-file counts filled in (binders of any trade or property type keep theirs).
  std::vector<Folvan> getShelvesFolvans(int64_t shelvesId) const;
  // With the server id of a stored shelf, the binder also joins the end of that shelf
  // unless it stands there already.
  Folvan saveFolvan(const Json& record, const std::optional<std::string>& shelvesServerId = std::nullopt);
  // Only the given values change; none when the binder is not stored.
  std::optional<Folvan> editFolvan(std::optional<int64_t> color, const std::optional<std::string>& name,
                                   const std::string& serverId);
  // The binder leaves every shelf and is removed; false when it is not stored.
  bool removeFolvan(const std::string& serverId);
  // False when the shelf is not stored.
  bool manageShelvesFolvans(const std::vector<std::string>& addedServerIds, const std::vector<Json>& records,
                            const std::vector<std::string>& removedServerIds, const std::string& shelvesServerId);
  // False when the binder or the shelf is not stored.
  bool removeFolvanFromShelves(const std::string& folvanServerId, const std::string& shelvesServerId);
  // Moves the binder at `oldIndex` of the shelf's visible binders to `newIndex` and numbers
  // the shelf again; false, nothing changed, when an index lies outside the list.
  bool changeOrder(int64_t newIndex, int64_t oldIndex, int64_t shelvesId);
  void changeFolvanSort(const std::string& orderField, const std::string& orderType, int64_t folvanId);
  // False, nothing stored, when no binder has that server id.
  bool changeAccess(const std::vector<std::string>& addedAgentIds, const std::string& folvanServerId,
                    const std::vector<std::string>& removedAgentIds);
  // Opens the first binders to the agent and closes the second; an absent list counts as empty.
  void changeAgentAccess(const std::optional<std::vector<std::string>>& openIds, const std::string& agentServerId,
                         const std::optional<std::vector<std::string>>& closeIds);
  void saveScrollPosition(int64_t folvanId, double offset);
  std::optional<ScrollPosition> getScrollPosition(int64_t folvanId) const;

 private:
  FolvanDao& folvans() const;

  FolvanDatabase& db_;
};

}  // namespace localdb
