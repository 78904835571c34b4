#pragma once

#include <cstdint>
#include <string>

namespace localdb {

// Role of an agent inside an agency.
enum class AgentType { agent, secretary, viceManager, unknown };

int64_t code(AgentType value);
AgentType agentTypeFromCode(int64_t code);
std::string toString(AgentType value);  // "AgentType.viceManager"
std::string title(AgentType value);     // Persian title

}  // namespace localdb
