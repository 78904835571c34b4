#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "local_database/entities/folvan.h"
#include "local_database/entities/relations.h"
#include "local_database/entities/user.h"

namespace localdb {

// A shelf: an ordered group of binders.
struct Shelves {
  int64_t id = 0;
  std::optional<std::string> serverId;
  std::optional<std::string> title;
  std::optional<int64_t> type;
  std::optional<int64_t> bannerColor;
  ToOne<User> user;
  std::optional<std::vector<std::string>> access;
  int64_t position = 0;
  ToMany<Folvan> folvans;

  // JSON text with "id", "server_id", "title", "type", "banner_color", "user" (the owner's
  // full name or null), "access", "position".
  std::string toString();
};

}  // namespace localdb
