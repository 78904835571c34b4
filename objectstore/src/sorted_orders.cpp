/*
 * Keeps a handful of sorted id lists in one vector under a mutex, ordered from least to most
 * recently used. A write moves its entries through two steps: patch updates them and marks them
 * pending, which hides them from find, then commit gives them their new version or abandon drops
 * them.
 */
#include "sorted_orders.h"

#include <algorithm>
#include <cstring>

#include "objectstore/condition.h"

namespace objectstore::detail {

namespace {

// A few lists open at once (a page, its details window, a related list); each order of 100,000
// files is 800 KB.
constexpr std::size_t kKeptOrders = 4;

template <typename T>
void appendValue(std::string& out, T value) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out.append(bytes, sizeof(T));
}

// Lengths and counts go before what they measure, so neighbouring parts cannot run together: "ab"
// is written as an 8-byte 2, then two bytes.
void appendNode(std::string& out, const ConditionNode& n) {
  appendValue(out, static_cast<uint8_t>(n.op));
  appendValue(out, n.propertyId);
  appendValue(out, n.int1);
  appendValue(out, n.int2);
  appendValue(out, n.double1);
  appendValue(out, n.double2);
  appendValue(out, static_cast<uint64_t>(n.text.size()));
  out += n.text;
  appendValue(out, static_cast<uint64_t>(n.children.size()));
  for (const auto& child : n.children)
    if (child) appendNode(out, *child);
    else appendValue(out, uint8_t{0xff});
}

}  // namespace

SortedOrders::Ids SortedOrders::find(const std::string& key, uint64_t version) {
  std::lock_guard lock(mutex_);
  const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
    return !e.pending && e.key == key && e.version == version;
  });
  if (it == entries_.end()) return nullptr;
  // Moves the hit to the end: finding B in A B C D leaves A C D B, so A is evicted first.
  std::rotate(it, it + 1, entries_.end());
  return entries_.back().ids;
}

void SortedOrders::keep(const std::string& key, uint64_t version, Ids ids,
                        std::shared_ptr<const CompiledQuery> query) {
  std::lock_guard lock(mutex_);
  // Keeping version 7 drops a committed order of version 6 but not one of version 8.
  std::erase_if(entries_, [&](const Entry& e) { return e.key == key || (!e.pending && e.version < version); });
  if (entries_.size() >= kKeptOrders) entries_.erase(entries_.begin());
  // Kept alone from here on: a patch changes it in place while no reader holds it.
  entries_.push_back(Entry{key, version, false, std::const_pointer_cast<std::vector<int64_t>>(std::move(ids)),
                           std::move(query)});
}

// Runs `fn` with the mutex held, so it must not call back into this object. The lock also stops
// find from sharing the ids between the count check and the change.
void SortedOrders::patch(uint64_t from, const Patch& fn) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](Entry& e) {
    if (e.pending || e.version != from || !e.query) return true;
    // A page being read on another thread keeps the order it was given; this one gets a copy.
    if (e.ids.use_count() > 1) e.ids = std::make_shared<std::vector<int64_t>>(*e.ids);
    // A failed patch may leave the ids half changed, so the entry goes.
    if (!fn(*e.query, *e.ids)) return true;
    e.pending = true;
    return false;
  });
}

void SortedOrders::commit(uint64_t version) {
  std::lock_guard lock(mutex_);
  for (Entry& e : entries_) {
    if (!e.pending) continue;
    e.pending = false;
    e.version = version;
  }
}

// Pending ids already contain the transaction's changes and no earlier list is kept, so they
// cannot be restored.
void SortedOrders::abandon() {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [](const Entry& e) { return e.pending; });
}

void SortedOrders::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

std::size_t SortedOrders::size() {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::string sortedOrderKey(const ConditionNode& condition, uint32_t orderProperty, bool descending) {
  std::string key;
  appendValue(key, orderProperty);
  appendValue(key, static_cast<uint8_t>(descending));
  appendNode(key, condition);
  return key;
}

}  // namespace objectstore::detail
