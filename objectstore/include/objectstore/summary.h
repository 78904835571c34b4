#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <typeinfo>
#include <vector>

#include "objectstore/store.h"

namespace objectstore {

// What a store's summary of an entity holds at the moment.
struct SummaryInfo {
  bool kept = false;   // the store keeps one for the entity
  bool built = false;  // built at the first count that can use it
  uint64_t rows = 0;
  uint64_t bytes = 0;  // heap memory it takes
};

namespace detail {
void keepSummary(StoreImpl& store, uint32_t entityId, const std::vector<uint32_t>& properties,
                 const std::vector<uint32_t>& partition);
SummaryInfo summaryInfo(StoreImpl& store, uint32_t entityId);
bool summaryMatchesRecords(StoreImpl& store, uint32_t entityId);
void buildSummaryAside(StoreImpl& store, uint32_t entityId, std::function<void()> onReady);
std::size_t keptOrderCount(StoreImpl& store, uint32_t entityId);
}  // namespace detail

// Keeps a compact copy of some properties of every T record in memory, grouped by the values of
// up to two integer properties (`partition`), so that Query::countEach answers the queries
// whose conditions read only these properties (and the partition ones) without reading a record:
// a query with equalities on the partition properties reads only its own group. Any other query
// is counted from the records as before.
//
// It is built from the records at the first count that can use it, and every write transaction
// that puts or removes T records brings it up to date as it commits, under the same lock, so a
// count never sees it disagree with the records it reads; after a crash it is simply built
// again. Costs nothing until the first count. Called while no transaction of the store runs
// (right after opening it); calling it again with the same properties keeps the summary.
template <class T>
void keepSummary(Store& store, const std::vector<uint32_t>& properties,
                 const std::vector<uint32_t>& partition) {
  auto& impl = *store.impl();
  detail::keepSummary(impl, detail::entityIdFor(impl, typeid(T)), properties, partition);
}

// Builds the summary kept for T on a thread of its own, unless it is built already, so that the
// caller's thread does not wait for the pass over every record; `onReady` is called once it is
// built, or cannot be (then the counts keep reading the records): on that thread, or at once on
// the calling one. Counts asked meanwhile read the records rather than building it again. The
// store's mapped pages the pass reads are let go as it goes.
template <class T>
void buildSummaryAside(Store& store, std::function<void()> onReady) {
  auto& impl = *store.impl();
  detail::buildSummaryAside(impl, detail::entityIdFor(impl, typeid(T)), std::move(onReady));
}

template <class T>
SummaryInfo summaryInfo(Store& store) {
  auto& impl = *store.impl();
  return detail::summaryInfo(impl, detail::entityIdFor(impl, typeid(T)));
}

// Whether the built summary holds exactly what the records give when read afresh (for tests;
// true when none is built).
template <class T>
bool summaryMatchesRecords(Store& store) {
  auto& impl = *store.impl();
  return detail::summaryMatchesRecords(impl, detail::entityIdFor(impl, typeid(T)));
}

// How many orders of T's queries the store keeps for their pages past the first (for tests: a
// write patches them rather than letting them go).
template <class T>
std::size_t keptOrderCount(Store& store) {
  auto& impl = *store.impl();
  return detail::keptOrderCount(impl, detail::entityIdFor(impl, typeid(T)));
}

}  // namespace objectstore
