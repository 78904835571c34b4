#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace localdb {

// Rights an agency manager grants an agent; a user's `access` is the sum of the granted bits.
enum class AgentAccess {
  add,
  edit,
  delete_,  // `delete` in the server's and the form's vocabulary
  advancedSearch,
  sensitiveInfo,
  phoneBook,
  loginWithDesktop,
  loginWithAndroid,
  loginWithIOS,
  lockDevice,
  unknown
};

int64_t code(AgentAccess value);  // the bit value
AgentAccess agentAccessFromCode(int64_t code);
std::string toString(AgentAccess value);  // "AgentAccess.delete"
std::string title(AgentAccess value);     // Persian title
// True when every bit of the right is set in the mask; false without a mask.
bool hasAccess(AgentAccess value, std::optional<int64_t> mask);
// Every value in order, `unknown` last.
const std::vector<AgentAccess>& allAgentAccess();

}  // namespace localdb
