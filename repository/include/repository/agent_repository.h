#pragma once

#include <QCoroTask>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "local_database/entities/user.h"

namespace api {
class FolvanApi;
}
namespace localdb {
class FolvanDatabase;
}

namespace repository {

// The agents of the agency: finding an account by its number, adding and editing an agent with
// its rights, the shelves and binders it may see, its status, its removal. Each change goes to
// the server first and reaches the store when the server accepted it. Holds references only;
// made anew by the root repository for each use, and a task it started runs on after it is gone.
//
// Failures give nothing or false, and the store is as it was; nothing is thrown.
class AgentRepository {
 public:
  using Ids = std::vector<std::string>;

  AgentRepository(api::FolvanApi& api, localdb::FolvanDatabase& database) : api_(api), database_(database) {}

  // A new, unsaved user for the account with that number; a number that is not all digits
  // (after the digit normalisation) sends nothing.
  [[nodiscard]] QCoro::Task<std::optional<localdb::User>> findAccount(std::string mobile) const;
  // Adds the account `agentServerId` as an agent (`editing` false; both lists are then needed,
  // without them nothing is sent), or changes an agent's `access` bits and `type` (`editing`
  // true: only those two are sent). Once answered the agent is stored, and a given list becomes
  // exactly the binders or shelves open to it here.
  [[nodiscard]] QCoro::Task<std::optional<localdb::User>> saveAgent(std::int64_t access, std::string agentServerId,
                                                                    bool editing, std::optional<Ids> shelves,
                                                                    std::int64_t type,
                                                                    std::optional<Ids> folvans) const;
  // The agent editor's save: the member's rights and kind as the server holds them now, read
  // first, with what the user changed since the editor opened laid over them (`base` what it
  // opened with, `mine` what it holds now). The rights go bit by bit: only the bits the user
  // toggled change, so a right another manager gave or took meanwhile stays as she left it.
  // The stored agent once answered; nothing when a request fails.
  [[nodiscard]] QCoro::Task<std::optional<localdb::User>> editAgent(std::string agentServerId,
                                                                    std::int64_t baseAccess, std::int64_t access,
                                                                    std::int64_t baseType, std::int64_t type) const;
  [[nodiscard]] QCoro::Task<bool> changeShelvesAccess(Ids add, std::string agentServerId, Ids remove) const;
  [[nodiscard]] QCoro::Task<bool> changeFolvanAccess(Ids add, std::string agentServerId, Ids remove) const;
  // 1 active, 2 suspended. False also when the agent is not stored here.
  [[nodiscard]] QCoro::Task<bool> changeAgentStatus(std::string agentServerId, std::int64_t type) const;
  // True once the server accepted and the agent is no longer stored here, also when a live
  // notice removed him before the answer came.
  [[nodiscard]] QCoro::Task<bool> removeAgent(std::string agentServerId) const;

 private:
  api::FolvanApi& api_;
  localdb::FolvanDatabase& database_;
};

}  // namespace repository
