#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "local_database/entities/relations.h"
#include "local_database/entities/user.h"

namespace localdb {

// A district of the account, named by files through its server id.
struct District {
  int64_t id = 0;
  ToOne<User> user;
  std::optional<std::string> serverId;
  std::optional<std::string> title;

  int64_t fileCount = 0;  // not stored: filled by the list that shows it

  // "district ==> title(serverId)".
  std::string toString() const;
  // Equal to a district with an equal server id.
  bool operator==(const District& other) const { return serverId == other.serverId; }
};

}  // namespace localdb
