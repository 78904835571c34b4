#pragma once

#include <cstdint>
#include <optional>

namespace localdb {

// Plot measurements of a file, as the form names them.
struct FileMeter {
  int64_t id = 0;
  std::optional<double> crossing;
  std::optional<double> building;
  std::optional<double> corrective;
  std::optional<double> afterCorrective;
};

}  // namespace localdb
