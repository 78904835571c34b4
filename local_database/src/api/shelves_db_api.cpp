/*
 * Forwards shelf requests to ShelvesDao, fetched from the database per call, and turns the
 * caller's looser arguments into what the DAO takes. Shelves are addressed by local id for reading
 * and by server id for access changes and removal. The binders of a shelf come from FolvanDao
 * instead, already in position order.
 */
#include "local_database/api/shelves_db_api.h"

#include <nlohmann/json.hpp>

#include "local_database/dao/folvan_dao.h"
#include "local_database/dao/shelves_dao.h"
#include "local_database/folvan_database.h"

namespace localdb {

ShelvesDao& ShelvesDbApi::shelves() const { return db_.getDao<ShelvesDao>(); }

std::vector<Shelves> ShelvesDbApi::getShelves() const { return shelves().getMyShelves(); }

std::optional<Shelves> ShelvesDbApi::findByLocalId(int64_t id) const { return shelves().findById<Shelves>(id); }

std::vector<Folvan> ShelvesDbApi::getShelvesFolvans(int64_t shelvesId) const {
  return db_.getDao<FolvanDao>().orderByPosition(shelvesId);
}

Shelves ShelvesDbApi::saveShelves(const Json& record) { return shelves().saveShelves(record); }

bool ShelvesDbApi::removeShelves(const std::string& serverId) { return shelves().removeByServerId(serverId); }

bool ShelvesDbApi::changeAccess(const std::vector<std::string>& addedAgentIds, const std::string& shelvesServerId,
                                const std::vector<std::string>& removedAgentIds) {
  // The DAO works on a loaded shelf, so the server id is resolved first; an unknown id returns
  // false and changes no access.
  const auto shelf = shelves().findByServerId(shelvesServerId);
  if (!shelf) return false;
  shelves().changeAccess(addedAgentIds, removedAgentIds, *shelf);
  return true;
}

void ShelvesDbApi::changeAgentAccess(const std::optional<std::vector<std::string>>& openIds,
                                     const std::string& agentServerId,
                                     const std::optional<std::vector<std::string>>& closeIds) {
  // A missing list means nothing to open or nothing to close, so it is passed on as an empty one.
  shelves().changeAgentAccess(openIds.value_or(std::vector<std::string>{}), agentServerId,
                              closeIds.value_or(std::vector<std::string>{}));
}

bool ShelvesDbApi::checkMyShelvesPosition() const { return shelves().checkMyShelvesPosition(); }

void ShelvesDbApi::initPositions() { shelves().initPositions(); }

bool ShelvesDbApi::reorder(const Json& entries) { return shelves().reorder(entries); }

}  // namespace localdb
