#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace localdb {

// A point on the map.
struct Location {
  int64_t id = 0;
  std::optional<double> lat;
  std::optional<double> lng;

  // "{lat: 35.7, lng: 51.4, id: 3}" (absent values as null).
  std::string toString() const;
};

}  // namespace localdb
