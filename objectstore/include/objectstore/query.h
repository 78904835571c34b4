#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "objectstore/condition.h"
#include "objectstore/entity.h"
#include "objectstore/page_cursor.h"
#include "objectstore/store.h"

namespace objectstore {

namespace detail {

struct OrderSpec {
  uint32_t propertyId = 0;
  bool descending = false;
};

struct LinkSpec {
  enum class Kind { ToOne, ToMany };
  Kind kind = Kind::ToOne;
  uint32_t number = 0;  // to-one: the source property id; to-many: the relation id
  uint32_t targetEntityId = 0;
  ConditionPtr condition;
};

struct QuerySpec {
  uint32_t entityId = 0;
  ConditionPtr condition;
  std::vector<OrderSpec> orders;
  std::vector<LinkSpec> links;
};

class CompiledQuery;
// Checks the plan against the model (StoreError for unknown properties or
// conditions that do not fit a property's type) and plans index use.
std::shared_ptr<const CompiledQuery> compileQuery(StoreImpl& store, const QuerySpec& plan);
// Matches in order (the sort keys, else ascending id), offset skipped, at
// most limit (0: no limit). Needs a transaction of the calling thread.
void queryVisit(StoreImpl& store, const CompiledQuery& query, uint64_t offset, uint64_t limit,
                const std::function<void(int64_t, const uint8_t*, std::size_t)>& fn);
std::vector<int64_t> queryIds(StoreImpl& store, const CompiledQuery& query, uint64_t offset,
                              uint64_t limit);
// As queryVisit, the matches after `after` in the query's order instead of after an offset.
void queryVisitAfter(StoreImpl& store, const CompiledQuery& query, const PageCursor& after, uint64_t limit,
                     const std::function<void(int64_t, const uint8_t*, std::size_t)>& fn);
// The matches' ids as queryIds orders them, each with the text of one string property (none
// when absent), read without the rest of the record.
std::vector<std::pair<int64_t, std::optional<std::string>>> queryIdsWithText(StoreImpl& store,
                                                                            const CompiledQuery& query,
                                                                            uint32_t propertyId);
uint64_t queryCount(StoreImpl& store, const CompiledQuery& query);
// The count of each query (all of one entity) in one pass over the records.
std::vector<uint64_t> queryCountMany(StoreImpl& store,
                                     const std::vector<const CompiledQuery*>& queries);

}  // namespace detail

template <class T>
class Query;

// Collects a condition, sort keys and links, then builds a Query.
template <class T>
class QueryBuilder {
 public:
  QueryBuilder(detail::StoreRef store, const EntityDef<T>* binding, Condition<T> condition)
      : store_(std::move(store)), binding_(binding) {
    spec_.entityId = binding_->entity().id.id;
    spec_.condition = condition.node();
  }

  // Each call adds the next sort key.
  QueryBuilder& order(const PropertyBase<T>& property, Order direction = Order::Ascending) {
    spec_.orders.push_back(detail::OrderSpec{property.id(), direction == Order::Descending});
    return *this;
  }
  // Keeps the objects whose to-one target meets the condition.
  template <class U>
  QueryBuilder& link(const ToOneProperty<T, U>& relation, const Condition<U>& condition) {
    spec_.links.push_back(detail::LinkSpec{detail::LinkSpec::Kind::ToOne, relation.id(),
                                           detail::entityIdFor(*store_, typeid(U)),
                                           condition.node()});
    return *this;
  }
  // Keeps the objects with at least one related object meeting the condition.
  template <class U>
  QueryBuilder& link(const ToManyProperty<T, U>& relation, const Condition<U>& condition) {
    spec_.links.push_back(detail::LinkSpec{detail::LinkSpec::Kind::ToMany, relation.relationId(),
                                           detail::entityIdFor(*store_, typeid(U)),
                                           condition.node()});
    return *this;
  }

  Query<T> build() const { return Query<T>(store_, binding_, detail::compileQuery(*store_, spec_)); }

 private:
  detail::StoreRef store_;
  const EntityDef<T>* binding_;
  detail::QuerySpec spec_;
};

// A built query; offset and limit apply to find, findFirst and findIds.
template <class T>
class Query {
 public:
  Query(detail::StoreRef store, const EntityDef<T>* binding,
        std::shared_ptr<const detail::CompiledQuery> compiled)
      : store_(std::move(store)), binding_(binding), compiled_(std::move(compiled)) {}

  Query& offset(uint64_t n) {
    offset_ = n;
    return *this;
  }
  // 0: no limit.
  Query& limit(uint64_t n) {
    limit_ = n;
    return *this;
  }
  // find, findShared and findIds start after this place in the order instead of at the offset:
  // a list's next page after its last row, whatever was written since.
  Query& after(const PageCursor& cursor) {
    after_ = cursor;
    return *this;
  }

  std::vector<T> find() const {
    std::vector<T> out;
    // A page's records are large: moved once each, not again as the vector grows. Without a
    // limit the number is unknown (often a handful): a thousand objects' room asked for blindly
    // costs more than the moves it spares.
    if (limit_ != 0) out.reserve(static_cast<std::size_t>(std::min<uint64_t>(limit_, 1024)));
    detail::runTx(*store_, TxMode::Read, false, [&] {
      out.clear();
      visit([&](int64_t, const uint8_t* data, std::size_t size) {
        // Read in its place: a file is too large to build and then move.
        binding_->readInto(out.emplace_back(), data, size);
        binding_->attach(out.back(), store_);
      });
    });
    return out;
  }
  // As find, each object built once in shared storage (for callers that keep shared objects:
  // no object is moved into a second place).
  std::vector<std::shared_ptr<T>> findShared() const {
    // Gathered in a list this thread keeps, and copied out once read: a block of a kilobyte or
    // more asked of the allocator first (the page's own list) makes it merge the small blocks
    // freed since, and each text of the page then takes its slow way.
    thread_local std::vector<std::shared_ptr<T>> gathered;
    gathered.clear();
    detail::runTx(*store_, TxMode::Read, false, [&] {
      gathered.clear();
      visit([&](int64_t, const uint8_t* data, std::size_t size) {
        gathered.push_back(binding_->readShared(data, size));
        binding_->attach(*gathered.back(), store_);
      });
    });
    std::vector<std::shared_ptr<T>> out(std::make_move_iterator(gathered.begin()),
                                        std::make_move_iterator(gathered.end()));
    gathered.clear();
    return out;
  }
  std::optional<T> findFirst() const {
    std::optional<T> out;
    detail::runTx(*store_, TxMode::Read, false, [&] {
      out.reset();
      detail::queryVisit(*store_, *compiled_, offset_, 1,
                         [&](int64_t, const uint8_t* data, std::size_t size) {
                           out.emplace(binding_->read(data, size));
                           binding_->attach(*out, store_);
                         });
    });
    return out;
  }
  std::vector<int64_t> findIds() const {
    std::vector<int64_t> out;
    detail::runTx(*store_, TxMode::Read, false, [&] {
      if (!after_) {
        out = detail::queryIds(*store_, *compiled_, offset_, limit_);
        return;
      }
      out.clear();
      visit([&](int64_t id, const uint8_t*, std::size_t) { out.push_back(id); });
    });
    return out;
  }
  // The ids of the matches with one text of each, for writes that need no more of them.
  std::vector<std::pair<int64_t, std::optional<std::string>>> findIdsWithText(
      const StringProperty<T>& property) const {
    std::vector<std::pair<int64_t, std::optional<std::string>>> out;
    detail::runTx(*store_, TxMode::Read, false,
                  [&] { out = detail::queryIdsWithText(*store_, *compiled_, property.id()); });
    return out;
  }
  uint64_t count() const {
    uint64_t n = 0;
    detail::runTx(*store_, TxMode::Read, false,
                  [&] { n = detail::queryCount(*store_, *compiled_); });
    return n;
  }
  // The count of each query, in their order, from one pass over the records they
  // may match: cheaper than counting each when many queries run together.
  static std::vector<uint64_t> countEach(const std::vector<Query>& queries) {
    std::vector<uint64_t> counts(queries.size(), 0);
    if (queries.empty()) return counts;
    std::vector<const detail::CompiledQuery*> compiled;
    compiled.reserve(queries.size());
    for (const auto& q : queries) compiled.push_back(q.compiled_.get());
    const auto& store = queries.front().store_;
    detail::runTx(*store, TxMode::Read, false,
                  [&] { counts = detail::queryCountMany(*store, compiled); });
    return counts;
  }
  // Removes every match (offset and limit do not apply); returns their number.
  uint64_t remove() const {
    uint64_t n = 0;
    const uint32_t entityId = binding_->entity().id.id;
    detail::runTx(*store_, TxMode::Write, true, [&] {
      n = 0;
      for (int64_t id : detail::queryIds(*store_, *compiled_, 0, 0)) {
        if (detail::removeRecord(*store_, entityId, id)) ++n;
      }
    });
    return n;
  }

 private:
  void visit(const std::function<void(int64_t, const uint8_t*, std::size_t)>& fn) const {
    if (after_) detail::queryVisitAfter(*store_, *compiled_, *after_, limit_, fn);
    else detail::queryVisit(*store_, *compiled_, offset_, limit_, fn);
  }

  detail::StoreRef store_;
  const EntityDef<T>* binding_;
  std::shared_ptr<const detail::CompiledQuery> compiled_;
  uint64_t offset_ = 0;
  uint64_t limit_ = 0;
  std::optional<PageCursor> after_;
};

}  // namespace objectstore
