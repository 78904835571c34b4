#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace objectstore::detail {

struct ConditionNode;
class CompiledQuery;

// The ids of a few queries' matches in their sort order, each kept for one state of the entity's
// summary (its version): a list read page after page sorts its matches once, not once a page.
// A write transaction patches them for the records it put or removed as it commits (see patch),
// so that a list read right after a live notification's write does not sort again.
class SortedOrders {
 public:
  using Ids = std::shared_ptr<const std::vector<int64_t>>;
  // Brings one order up to date with a transaction's writes; false when it cannot (the order is
  // let go and made again at the next page past the first).
  using Patch = std::function<bool(const CompiledQuery& query, std::vector<int64_t>& ids)>;

  // The order kept under `key` for `version`, or null.
  Ids find(const std::string& key, uint64_t version);
  // Keeps `ids` (the matches of `query`, in its order) under `key`; orders of older versions, and
  // the least recently used beyond a few, are let go.
  void keep(const std::string& key, uint64_t version, Ids ids, std::shared_ptr<const CompiledQuery> query);

  // Before a write transaction commits (the records as it leaves them readable in it): the
  // orders kept for `from`, the entity's last committed change, are patched for the state the
  // transaction commits and set aside until commit() names it; every other order is let go.
  void patch(uint64_t from, const Patch& fn);
  // The transaction committed as `version`: the orders patched for it are kept under it.
  void commit(uint64_t version);
  // The transaction did not commit: the orders patched for it are let go.
  void abandon();
  // Lets every order go (a write too large to patch them).
  void clear();
  // How many orders are kept (for tests).
  std::size_t size();

 private:
  struct Entry {
    std::string key;
    uint64_t version = 0;
    bool pending = false;  // patched for a transaction not committed yet
    std::shared_ptr<std::vector<int64_t>> ids;
    std::shared_ptr<const CompiledQuery> query;
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;  // the most recently used last
};

// The key of a condition with its sort key: equal for equal conditions built apart.
std::string sortedOrderKey(const ConditionNode& condition, uint32_t orderProperty, bool descending);

// One written record (what a live notification writes) moved within a kept order rather than
// taken out and merged back: left in place when its new key still falls between its neighbours
// (a price written to a file listed by date), else rotated to its new place, so that only the
// ids between its two places move. `at` is its old place, or the end when it was not in the
// order; `comesBefore(other)` says whether `other` now comes before it.
template <class ComesBefore>
void moveInOrder(std::vector<int64_t>& ids, std::vector<int64_t>::iterator at, int64_t id,
                 const ComesBefore& comesBefore) {
  if (at == ids.end()) {
    ids.insert(std::partition_point(ids.begin(), ids.end(), comesBefore), id);
  } else if (at != ids.begin() && !comesBefore(*(at - 1))) {
    // Earlier now: among the ids before its old place.
    std::rotate(std::partition_point(ids.begin(), at, comesBefore), at, at + 1);
  } else if (at + 1 != ids.end() && comesBefore(*(at + 1))) {
    // Later now: among the ids after it.
    std::rotate(at, at + 1, std::partition_point(at + 1, ids.end(), comesBefore));
  }
}

}  // namespace objectstore::detail
