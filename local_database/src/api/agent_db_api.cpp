/*
 * Stores agents and their access to shelves and binders across UserDao, ShelvesDao and FolvanDao.
 * saveAgent flattens the server's record into one user object and writes it together with the
 * access lists, while the other methods change a single aspect and go to one DAO.
 */
#include "local_database/api/agent_db_api.h"

#include <nlohmann/json.hpp>

#include "local_database/dao/folvan_dao.h"
#include "local_database/dao/shelves_dao.h"
#include "local_database/dao/user_dao.h"
#include "local_database/folvan_database.h"
#include "local_database/util/get_members.h"

namespace localdb {

namespace {
using GM = GetMembers;
}  // namespace

User AgentDbApi::saveAgent(const Json& record, const std::optional<std::vector<std::string>>& shelvesServerIds,
                           const std::optional<std::vector<std::string>>& folvanServerIds) {
  // Read and checked before anything is written.
  Json agent = GM::getMap(record, "agent_ref");
  const std::string agentServerId = GM::getString(agent, "_id");
  // Access and type must be integers and status an object, otherwise JsonTypeError leaves here
  // before the transaction opens.
  agent["access"] = GM::getInt(record, "access");
  agent["type"] = GM::getInt(record, "type");
  agent["status"] = GM::getMap(record, "status");
  // Overwritten even when absent, so that the user record keeps no stale value of them.
  GM::copyMembers(record, agent, {"device", "reset"});

  UserDao& users = db_.getDao<UserDao>();
  // The access lists and the agent are written in one transaction, whose result is the saved user.
  return users.runInTransaction([&] {
    // An absent list skips the call and an empty one does not: it is passed on as a list of no
    // ids.
    if (folvanServerIds) db_.getDao<FolvanDao>().setAgentAccess(agentServerId, *folvanServerIds);
    if (shelvesServerIds) db_.getDao<ShelvesDao>().setAgentAccess(agentServerId, *shelvesServerIds);
    return users.saveAgent(agent);
  });
}

bool AgentDbApi::changeAgentStatus(const std::string& agentServerId, int64_t status) {
  return db_.getDao<UserDao>().changeAgentStatus(agentServerId, status);
}

bool AgentDbApi::changeShelvesAccess(const std::vector<std::string>& openIds, const std::string& agentServerId,
                                     const std::vector<std::string>& closeIds) {
  db_.getDao<ShelvesDao>().changeAgentAccess(openIds, agentServerId, closeIds);
  return true;
}

bool AgentDbApi::changeFolvanAccess(const std::vector<std::string>& openIds, const std::string& agentServerId,
                                    const std::vector<std::string>& closeIds) {
  db_.getDao<FolvanDao>().changeAgentAccess(openIds, agentServerId, closeIds);
  return true;
}

}  // namespace localdb
