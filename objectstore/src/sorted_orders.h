#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace objectstore::detail {

struct ConditionNode;

// The ids of a few queries' matches in their sort order, each kept for one state of the entity's
// summary (its version): a list read page after page sorts its matches once, not once a page.
class SortedOrders {
 public:
  using Ids = std::shared_ptr<const std::vector<int64_t>>;

  // The order kept under `key` for `version`, or null.
  Ids find(const std::string& key, uint64_t version);
  // Keeps `ids` under `key`; orders of older versions, and the least recently used beyond a few,
  // are let go.
  void keep(const std::string& key, uint64_t version, Ids ids);

 private:
  struct Entry {
    std::string key;
    uint64_t version = 0;
    Ids ids;
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;  // the most recently used last
};

// The key of a condition with its sort key: equal for equal conditions built apart.
std::string sortedOrderKey(const ConditionNode& condition, uint32_t orderProperty, bool descending);

}  // namespace objectstore::detail
