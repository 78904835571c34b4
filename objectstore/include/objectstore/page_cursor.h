#pragma once

#include <cstdint>
#include <optional>

namespace objectstore {

// A place in a query's order: just after one object (a list's last row shown), given by its id
// and its value of the query's sort key as it was read. A page read after it starts with the
// next match in the order as the records stand now, so records put or removed since (that one
// included) make the page neither repeat nor skip a match. The order is the sort key's
// (absent values the smallest), then ascending id; without a sort key, ascending id.
struct PageCursor {
  bool null = true;  // the object had no value of the sort key
  int64_t i = 0;     // an integer or flag key
  double d = 0;      // a real key
  int64_t id = 0;

  static PageCursor of(int64_t value, int64_t id) { return PageCursor{false, value, 0, id}; }
  static PageCursor of(double value, int64_t id) { return PageCursor{false, 0, value, id}; }
  static PageCursor of(bool value, int64_t id) { return PageCursor{false, value ? 1 : 0, 0, id}; }
  template <class V>
  static PageCursor of(const std::optional<V>& value, int64_t id) {
    return value ? of(*value, id) : PageCursor{true, 0, 0, id};
  }
  // Ordered by id alone (a query without a sort key).
  static PageCursor ofId(int64_t id) { return PageCursor{true, 0, 0, id}; }

  bool operator==(const PageCursor&) const = default;
};

}  // namespace objectstore
