// The signed-in account of a generated store: the manager "manager" and agents "agent0",
// "agent1", .. under him.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <objectstore/objectstore.h>

#include "local_database/entities/entities.h"

namespace bench {

// The agents are kept as store ids in the order they were put, not as server ids.
struct BenchUsers {
  localdb::User manager;
  std::vector<int64_t> agents;
};

// An agentCount of 0 stores the manager alone.
inline BenchUsers putUsers(objectstore::Store& store, int agentCount) {
  auto users = store.box<localdb::User>();
  BenchUsers made;
  made.manager.serverId = "manager";
  made.manager.userType = localdb::UserType::user;
  made.manager.current = true;
  made.manager.loggedIn = true;
  // The manager goes in before the loop because each agent's parent link uses the id that put
  // fills in.
  users.put(made.manager);
  for (int i = 0; i < agentCount; ++i) {
    localdb::User agent;
    agent.serverId = "agent" + std::to_string(i);
    agent.userType = localdb::UserType::agent;
    agent.agentType = localdb::AgentType::agent;
    agent.parent.setTargetId(made.manager.id);
    users.put(agent);
    made.agents.push_back(agent.id);
  }
  return made;
}

}  // namespace bench
