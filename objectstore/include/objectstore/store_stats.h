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

// For benchmarks only: whether each commit is synced to the disk (it is unless this says
// otherwise), to tell what a sync costs a write and the read after it.
void setCommitsSynced(StoreImpl& store, bool synced);

}  // namespace objectstore::detail
