#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "local_database/entities/relations.h"
#include "local_database/entities/user.h"

namespace localdb {

// A personal memo of the signed-in user.
struct Note {
  int64_t id = 0;
  std::optional<std::string> serverId;
  std::optional<std::string> title;
  std::optional<std::string> body;
  std::optional<std::string> color;
  ToOne<User> user;
  std::optional<int64_t> alarmDate;
  std::optional<int64_t> createDate;
  std::optional<std::string> userServerId;  // server id of the author
};

}  // namespace localdb
