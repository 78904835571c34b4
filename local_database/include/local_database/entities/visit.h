#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace localdb {

// Visiting hours of a property, as the server sends them.
struct Visit {
  int64_t id = 0;
  std::optional<bool> free;
  std::optional<std::string> morningFrom;
  std::optional<std::string> morningTo;
  std::optional<std::string> eveningFrom;
  std::optional<std::string> eveningTo;
  std::optional<int64_t> days;
};

}  // namespace localdb
