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
  const auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const Entry& e) { return e.key == key && e.version == version; });
  if (it == entries_.end()) return nullptr;
  std::rotate(it, it + 1, entries_.end());
  return entries_.back().ids;
}

void SortedOrders::keep(const std::string& key, uint64_t version, Ids ids) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const Entry& e) { return e.key == key || e.version < version; });
  if (entries_.size() >= kKeptOrders) entries_.erase(entries_.begin());
  entries_.push_back(Entry{key, version, std::move(ids)});
}

std::string sortedOrderKey(const ConditionNode& condition, uint32_t orderProperty, bool descending) {
  std::string key;
  appendValue(key, orderProperty);
  appendValue(key, static_cast<uint8_t>(descending));
  appendNode(key, condition);
  return key;
}

}  // namespace objectstore::detail
