#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "local_database/entities/relations.h"

namespace localdb {

struct Province;

// A city, in a province.
struct City {
  int64_t id = 0;
  std::optional<std::string> serverId;
  std::optional<std::string> title;
  ToOne<Province> province;
};

}  // namespace localdb
