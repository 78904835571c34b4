#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "local_database/entities/user.h"

namespace localdb {

class FolvanDatabase;

// The store's entry for the agency's agents as the binders and shelves see them: storing
// an agent with the binders and shelves opened to it, its status, and its access to many
// binders or shelves at once.
//
// Made anew wherever needed; holds only the database object. Operations complete before
// they return. Nothing is caught: a malformed record ends the call with JsonTypeError, a
// store failure with the store's error.
class AgentDbApi {
 public:
  using Json = nlohmann::ordered_json;

  explicit AgentDbApi(FolvanDatabase& db) : db_(db) {}

  // The agency record of an agent ({"agent_ref": user record, "access", "type", "status",
  // "device", "reset"}): the agent's user record takes the membership keys of the record and
  // is stored as an agent of the account; the given binders, then shelves, are opened to it.
  // The record is checked whole first and the rest runs in one transaction, so a record that
  // fails leaves neither the agent nor any access change behind.
  User saveAgent(const Json& record, const std::optional<std::vector<std::string>>& shelvesServerIds = std::nullopt,
                 const std::optional<std::vector<std::string>>& folvanServerIds = std::nullopt);
  // False when no agent of the account has that server id.
  bool changeAgentStatus(const std::string& agentServerId, int64_t status);
  // Opens the first shelves to the agent and closes the second; always true.
  bool changeShelvesAccess(const std::vector<std::string>& openIds, const std::string& agentServerId,
                           const std::vector<std::string>& closeIds);
  // Opens the first binders to the agent and closes the second; always true.
  bool changeFolvanAccess(const std::vector<std::string>& openIds, const std::string& agentServerId,
                          const std::vector<std::string>& closeIds);

 private:
  FolvanDatabase& db_;
};

}  // namespace localdb
