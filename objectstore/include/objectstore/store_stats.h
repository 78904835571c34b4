#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "objectstore/store.h"

namespace objectstore::detail {

// The pages (branch, leaf and overflow) of an entity's tables, for benchmarks and reports:
// its records, then each index by the property names it reads. Needs a transaction.
struct TableBytes {
  std::string name;
  uint64_t bytes = 0;
};
std::vector<TableBytes> entityTableBytes(StoreImpl& store, uint32_t entityId);

}  // namespace objectstore::detail
