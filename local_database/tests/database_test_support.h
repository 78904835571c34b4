#pragma once

// Small builders shared by the database, user DAO and rights tests.

#include <optional>
#include <string>

#include "local_database/dao/user_dao.h"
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

}  // namespace dbtest
