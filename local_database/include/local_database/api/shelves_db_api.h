#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "local_database/entities/folvan.h"
#include "local_database/entities/shelves.h"

namespace localdb {

class FolvanDatabase;
class ShelvesDao;

// The store's entry for shelves: their records, the agents they are shared with, the
// binders on each and the order of the shelves on the main screen.
//
// Made anew wherever needed; holds only the database object. Operations complete before
// they return. Nothing is caught: a malformed record ends the call with JsonTypeError, a
// store failure with the store's error.
class ShelvesDbApi {
 public:
  using Json = nlohmann::ordered_json;

  explicit ShelvesDbApi(FolvanDatabase& db) : db_(db) {}

  // The shelves the signed-in user may see, in shelf order.
  std::vector<Shelves> getShelves() const;
  std::optional<Shelves> findByLocalId(int64_t id) const;
  // The shelf's binders the signed-in user may see, in shelf order, without counts.
  std::vector<Folvan> getShelvesFolvans(int64_t shelvesId) const;
  Shelves saveShelves(const Json& record);
  // False when no shelf has that server id.
  bool removeShelves(const std::string& serverId);
  // False, nothing stored, when no shelf has that server id.
  bool changeAccess(const std::vector<std::string>& addedAgentIds, const std::string& shelvesServerId,
                    const std::vector<std::string>& removedAgentIds);
  // Opens the first shelves to the agent and closes the second; an absent list counts as empty.
  void changeAgentAccess(const std::optional<std::vector<std::string>>& openIds, const std::string& agentServerId,
                         const std::optional<std::vector<std::string>>& closeIds);
  // True once the shelves have been ordered (some position above 0).
  bool checkMyShelvesPosition() const;
  // Numbers the visible shelves 0, 1, 2, ... in their present order.
  void initPositions();
  // Entries [{"id": shelf local id, "position": n}, ...]; unknown ids are skipped.
  bool reorder(const Json& entries);

 private:
  ShelvesDao& shelves() const;

  FolvanDatabase& db_;
};

}  // namespace localdb
