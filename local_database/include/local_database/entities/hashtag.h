#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "local_database/entities/relations.h"
#include "local_database/entities/user.h"

namespace localdb {

// A hashtag of the account, named by files through its server id.
struct Hashtag {
  int64_t id = 0;
  ToOne<User> user;
  std::optional<std::string> serverId;
  std::optional<std::string> title;

  int64_t fileCount = 0;  // not stored: filled by the list that shows it

  // Equal to a hashtag with an equal server id.
  bool operator==(const Hashtag& other) const { return serverId == other.serverId; }
};

}  // namespace localdb
