/*
 * Passes binder calls on to FolvanDao, looked up from the database on each call. Most methods only
 * forward, but some do work of their own: listing a shelf also runs FileDao over the result, and
 * removal and access changes first resolve a server id to the stored record. Callers mix two kinds
 * of id, server ids as text and local ids as int64_t, and no method here converts one into the
 * other for them.
 */
#include "local_database/api/folvan_db_api.h"

#include <nlohmann/json.hpp>

#include "local_database/dao/file_dao.h"
#include "local_database/dao/folvan_dao.h"
#include "local_database/folvan_database.h"

namespace localdb {

FolvanDao& FolvanDbApi::folvans() const { return db_.getDao<FolvanDao>(); }

std::vector<Folvan> FolvanDbApi::getAllFolvans() const { return folvans().findByUserId(); }

std::optional<Folvan> FolvanDbApi::findByServerId(const std::string& serverId) const {
  return folvans().findByServerId(serverId);
}

// The list is read first and then handed to FileDao, which works on that same vector, so the count
// step has to stay between the query and the return. getAllFolvans runs no such step.
std::vector<Folvan> FolvanDbApi::getShelvesFolvans(int64_t shelvesId) const {
  auto list = folvans().orderByPosition(shelvesId);
  db_.getDao<FileDao>().calculateFolvanCount(list);
  return list;
}

Folvan FolvanDbApi::saveFolvan(const Json& record, const std::optional<std::string>& shelvesServerId) {
  return folvans().saveFolvan(record, shelvesServerId);
}

std::optional<Folvan> FolvanDbApi::editFolvan(std::optional<int64_t> color, const std::optional<std::string>& name,
                                              const std::string& serverId) {
  return folvans().editFolvan(color, name, serverId);
}

// The DAO removes a record, not an id, hence the lookup first. An unknown server id gives false
// and nothing is removed.
bool FolvanDbApi::removeFolvan(const std::string& serverId) {
  const auto folvan = folvans().findByServerId(serverId);
  if (!folvan) return false;
  folvans().removeFolvan(*folvan);
  return true;
}

bool FolvanDbApi::manageShelvesFolvans(const std::vector<std::string>& addedServerIds,
                                       const std::vector<Json>& records,
                                       const std::vector<std::string>& removedServerIds,
                                       const std::string& shelvesServerId) {
  return folvans().manageShelvesFolvans(addedServerIds, records, removedServerIds, shelvesServerId);
}

bool FolvanDbApi::removeFolvanFromShelves(const std::string& folvanServerId, const std::string& shelvesServerId) {
  return folvans().removeFolvanFromShelves(folvanServerId, shelvesServerId);
}

bool FolvanDbApi::changeOrder(int64_t newIndex, int64_t oldIndex, int64_t shelvesId) {
  // The DAO takes the old index first and the new one last, with the shelf between them. All three
  // are int64_t, so the compiler would accept a mix-up: changeOrder(3, 0, 7) here reaches the DAO
  // as (0, 7, 3).
  return folvans().changeOrder(oldIndex, shelvesId, newIndex);
}

void FolvanDbApi::changeFolvanSort(const std::string& orderField, const std::string& orderType, int64_t folvanId) {
  folvans().changeFolvanSort(orderField, orderType, folvanId);
}

bool FolvanDbApi::changeAccess(const std::vector<std::string>& addedAgentIds, const std::string& folvanServerId,
                               const std::vector<std::string>& removedAgentIds) {
  const auto folvan = folvans().findByServerId(folvanServerId);
  if (!folvan) return false;
  // Both lists have the same type and stand side by side in the DAO call, added before removed;
  // swapping them would still compile.
  folvans().changeAccess(addedAgentIds, removedAgentIds, *folvan);
  return true;
}

void FolvanDbApi::changeAgentAccess(const std::optional<std::vector<std::string>>& openIds,
                                    const std::string& agentServerId,
                                    const std::optional<std::vector<std::string>>& closeIds) {
  // A missing list becomes an empty one, so the DAO cannot tell "not given" from "given but
  // empty".
  folvans().changeAgentAccess(openIds.value_or(std::vector<std::string>{}), agentServerId,
                              closeIds.value_or(std::vector<std::string>{}));
}

void FolvanDbApi::saveScrollPosition(int64_t folvanId, double offset) {
  folvans().saveScrollPosition(folvanId, offset);
}

std::optional<ScrollPosition> FolvanDbApi::getScrollPosition(int64_t folvanId) const {
  return folvans().getScrollPosition(folvanId);
}

}  // namespace localdb
