/*
 * Record of one task, linked by relations to its account, its assignees and whoever completed it.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "local_database/entities/relations.h"
#include "local_database/entities/user.h"

namespace localdb {

// A piece of work assigned to agents.
struct Task {
  int64_t id = 0;
  std::optional<std::string> serverId;
  ToOne<User> user;
  std::optional<std::string> title;
  std::optional<std::string> body;
  std::optional<std::string> color;
  // Not optional: TaskDao::initialSave turns an absent "create" into 0, so 0 can mean no time was
  // given.
  int64_t create = 0;
  std::optional<int64_t> endDate;
  std::optional<std::string> description;
  ToOne<User> completedBy;
  bool isDone = false;
  ToMany<User> assignedTo;
};

}  // namespace localdb
