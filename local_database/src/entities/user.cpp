/*
 * Converts the agent type and user type between enums and database numbers; null means not set and
 * stays distinct from unknown, which stands for a number the enum does not list and is read back
 * as 1000.
 */
#include "local_database/entities/user.h"

namespace localdb {

std::optional<int64_t> User::dbAgentType() const {
  if (!agentType) return std::nullopt;
  return code(*agentType);
}

void User::setDbAgentType(std::optional<int64_t> value) {
  agentType = value ? std::optional<AgentType>(agentTypeFromCode(*value)) : std::nullopt;
}

std::optional<int64_t> User::dbUserType() const {
  if (!userType) return std::nullopt;
  return code(*userType);
}

void User::setDbUserType(std::optional<int64_t> value) {
  userType = value ? std::optional<UserType>(userTypeFromCode(*value)) : std::nullopt;
}

}  // namespace localdb
