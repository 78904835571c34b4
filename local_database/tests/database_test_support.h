#pragma once

// Small builders shared by the database, user DAO and rights tests.

#include <optional>
#include <string>

#include "local_database/dao/user_dao.h"
#include "local_database/folvan_database.h"
#include "local_database/entities/user.h"
#include "local_database/enums/agent_type.h"
#include "local_database/enums/user_type.h"

namespace dbtest {

// An account owner (agency manager).
inline localdb::User account(std::optional<std::string> serverId) {
  localdb::User u;
  u.serverId = std::move(serverId);
  u.userType = localdb::UserType::user;
  return u;
}

// An agent of `parent` (which must be stored).
inline localdb::User agent(std::optional<std::string> serverId, const localdb::User& parent,
                           localdb::AgentType type = localdb::AgentType::agent,
                           std::optional<int64_t> access = std::nullopt) {
  localdb::User u;
  u.serverId = std::move(serverId);
  u.userType = localdb::UserType::agent;
  u.agentType = type;
  u.access = access;
  u.parent.setTargetId(parent.id);
  return u;
}

// Signs `user` in as the current user and stores it.
inline void signIn(localdb::UserDao& dao, localdb::User& user) {
  user.loggedIn = true;
  dao.setCurrent(user);
  dao.save(user);
}

// Stores a user signed in on this machine (loggedIn), under `parent` (0 for none).
inline localdb::User storeUser(localdb::FolvanDatabase& db, const std::string& serverId,
                               localdb::UserType type, int64_t parent,
                               std::optional<localdb::AgentType> agentType) {
  localdb::User u;
  u.serverId = serverId;
  u.userType = type;
  u.agentType = agentType;
  u.parent.setTargetId(parent);
  u.loggedIn = true;
  db.obxStore().box<localdb::User>().put(u);
  return u;
}

// Makes `u` the only current user in the store; nullptr signs everybody out.
inline void makeCurrent(localdb::FolvanDatabase& db, const localdb::User* u) {
  auto users = db.obxStore().box<localdb::User>();
  for (auto& stored : users.getAll()) {
    stored.current = u && stored.id == u->id;
    users.put(stored);
  }
  db.setCurrentUser();
}

}  // namespace dbtest
