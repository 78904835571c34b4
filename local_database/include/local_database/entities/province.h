#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "local_database/entities/city.h"
#include "local_database/entities/relations.h"

namespace localdb {

// A province; `cities` is the reverse of `City.province` and is not stored with it.
struct Province {
  int64_t id = 0;
  std::optional<std::string> title;
  std::optional<std::string> serverId;
  ToMany<City> cities;
};

}  // namespace localdb
