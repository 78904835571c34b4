#include "objectstore/query.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "record_verify.h"
#include "store_impl.h"

namespace objectstore::detail {

using Op = ConditionNode::Op;

struct CNode {
  Op op = Op::And;
  const ModelProperty* property = nullptr;
  uint32_t slot = 0;
  int64_t int1 = 0;
  int64_t int2 = 0;
  double double1 = 0;
  double double2 = 0;
  std::string text;
  std::vector<CNode> children;
};

struct COrder {
  const ModelProperty* property = nullptr;
  uint32_t slot = 0;
  bool descending = false;
};

struct CLink {
  LinkSpec::Kind kind = LinkSpec::Kind::ToOne;
  uint32_t relationId = 0;
  const ModelProperty* sourceProperty = nullptr;  // to-one links
  EntityInfo* target = nullptr;
  std::optional<CNode> condition;
  std::vector<const ModelProperty*> targetNeeded;
};

class CompiledQuery {
 public:
  EntityInfo* entity = nullptr;
  std::optional<CNode> condition;
  std::vector<COrder> orders;
  std::vector<CLink> links;
  std::vector<const ModelProperty*> needed;  // fields read by condition, links and orders
};

namespace {

bool isInt(Op op) {
  return op == Op::IntEquals || op == Op::IntGreater || op == Op::IntGreaterOrEqual ||
         op == Op::IntLess || op == Op::IntLessOrEqual || op == Op::IntBetween;
}
bool isDouble(Op op) {
  return op == Op::DoubleGreater || op == Op::DoubleGreaterOrEqual || op == Op::DoubleLess ||
         op == Op::DoubleLessOrEqual || op == Op::DoubleBetween;
}

void addNeeded(std::vector<const ModelProperty*>& needed, const ModelProperty* p) {
  if (std::find(needed.begin(), needed.end(), p) == needed.end()) needed.push_back(p);
}

CNode compileNode(const EntityInfo& e, const ConditionNode& n,
                  std::vector<const ModelProperty*>& needed) {
  CNode c;
  c.op = n.op;
  if (n.op == Op::And || n.op == Op::Or) {
    for (const auto& child : n.children) c.children.push_back(compileNode(e, *child, needed));
    return c;
  }
  const ModelProperty* p = e.property(n.propertyId);
  if (!p) {
    throw StoreError("query on " + e.model->name + ": no property with id " +
                     std::to_string(n.propertyId));
  }
  const PropertyType t = p->type;
  bool fits = true;
  if (isInt(n.op)) fits = t == PropertyType::Long || t == PropertyType::Relation;
  if (isDouble(n.op)) fits = t == PropertyType::Double;
  if (n.op == Op::BoolEquals) fits = t == PropertyType::Bool;
  if (n.op == Op::StringEquals || n.op == Op::StringContains) fits = t == PropertyType::String;
  if (n.op == Op::StringListContains) fits = t == PropertyType::StringVector;
  if (!fits) {
    throw StoreError("query on " + e.model->name + "." + p->name +
                     ": the condition does not fit the property's type");
  }
  c.property = p;
  c.slot = p->id.id - 1;
  c.int1 = n.int1;
  c.int2 = n.int2;
  c.double1 = n.double1;
  c.double2 = n.double2;
  c.text = n.text;
  addNeeded(needed, p);
  return c;
}

bool evaluate(const CNode& n, const RecordView& r) {
  switch (n.op) {
    case Op::And:
      for (const auto& c : n.children)
        if (!evaluate(c, r)) return false;
      return true;
    case Op::Or:
      for (const auto& c : n.children)
        if (evaluate(c, r)) return true;
      return false;
    case Op::IsNull:
      return !r.has(n.slot);
    case Op::NotNull:
      return r.has(n.slot);
    case Op::IntEquals:
    case Op::IntGreater:
    case Op::IntGreaterOrEqual:
    case Op::IntLess:
    case Op::IntLessOrEqual:
    case Op::IntBetween: {
      const auto v = r.getLong(n.slot);
      if (!v) return false;
      switch (n.op) {
        case Op::IntEquals:
          return *v == n.int1;
        case Op::IntGreater:
          return *v > n.int1;
        case Op::IntGreaterOrEqual:
          return *v >= n.int1;
        case Op::IntLess:
          return *v < n.int1;
        case Op::IntLessOrEqual:
          return *v <= n.int1;
        default:
          return *v >= n.int1 && *v <= n.int2;
      }
    }
    case Op::BoolEquals: {
      const auto v = r.getBool(n.slot);
      return v && *v == (n.int1 != 0);
    }
    case Op::DoubleGreater:
    case Op::DoubleGreaterOrEqual:
    case Op::DoubleLess:
    case Op::DoubleLessOrEqual:
    case Op::DoubleBetween: {
      const auto v = r.getDouble(n.slot);
      if (!v) return false;
      switch (n.op) {
        case Op::DoubleGreater:
          return *v > n.double1;
        case Op::DoubleGreaterOrEqual:
          return *v >= n.double1;
        case Op::DoubleLess:
          return *v < n.double1;
        case Op::DoubleLessOrEqual:
          return *v <= n.double1;
        default:
          return *v >= n.double1 && *v <= n.double2;
      }
    }
    case Op::StringEquals: {
      const auto v = r.getString(n.slot);
      return v && *v == n.text;
    }
    case Op::StringContains: {
      const auto v = r.getString(n.slot);
      return v && v->find(n.text) != std::string_view::npos;
    }
    case Op::StringListContains:
      return r.anyListElement(n.slot, [&](std::string_view e) { return e == n.text; });
  }
  return false;
}

// Candidate ids: `all` means every record; otherwise a sorted set.
struct Candidates {
  bool all = true;
  std::vector<int64_t> ids;

  void intersect(std::vector<int64_t> more) {
    if (all) {
      all = false;
      ids = std::move(more);
      return;
    }
    std::vector<int64_t> out;
    std::set_intersection(ids.begin(), ids.end(), more.begin(), more.end(),
                          std::back_inserter(out));
    ids = std::move(out);
  }
};

void sortUnique(std::vector<int64_t>& ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

// The index key of an equality leaf that an index can answer.
std::optional<std::pair<const IndexInfo*, IndexKey>> equalityKey(const EntityInfo& e,
                                                                 const CNode& n) {
  if (!n.property) return std::nullopt;
  const IndexInfo* ix = e.indexOf(n.property->id.id);
  if (!ix) return std::nullopt;
  if (n.op == Op::IntEquals) {
    if (ix->skipZero && n.int1 == 0) return std::nullopt;
    return std::make_pair(ix, keyOfInt(n.int1));
  }
  if (n.op == Op::BoolEquals) {
    if (ix->skipZero && n.int1 == 0) return std::nullopt;
    return std::make_pair(ix, keyOfInt(n.int1 != 0 ? 1 : 0));
  }
  if (n.op == Op::StringEquals) return std::make_pair(ix, keyOfText(n.text));
  return std::nullopt;
}

std::optional<std::pair<int64_t, int64_t>> intRange(const CNode& n) {
  constexpr int64_t lo = std::numeric_limits<int64_t>::min();
  constexpr int64_t hi = std::numeric_limits<int64_t>::max();
  switch (n.op) {
    case Op::IntGreater:
      if (n.int1 == hi) return std::make_pair(hi, lo);
      return std::make_pair(n.int1 + 1, hi);
    case Op::IntGreaterOrEqual:
      return std::make_pair(n.int1, hi);
    case Op::IntLess:
      if (n.int1 == lo) return std::make_pair(hi, lo);
      return std::make_pair(lo, n.int1 - 1);
    case Op::IntLessOrEqual:
      return std::make_pair(lo, n.int1);
    case Op::IntBetween:
      return std::make_pair(n.int1, n.int2);
    default:
      return std::nullopt;
  }
}

// Narrows the candidates with the most selective index of the top-level
// conjunction (or a disjunction of indexed equalities). The condition is
// still evaluated on every candidate, so this only has to be a superset.
void indexCandidates(MDB_txn* txn, const EntityInfo& e, const CNode& root, uint64_t total,
                     Candidates& candidates) {
  if (root.op == Op::Or) {
    std::vector<int64_t> ids;
    for (const auto& c : root.children) {
      auto key = equalityKey(e, c);
      if (!key) return;
      indexLookup(txn, *key->first, key->second, ids);
    }
    sortUnique(ids);
    candidates.intersect(std::move(ids));
    return;
  }
  std::vector<const CNode*> leaves;
  if (root.op == Op::And) {
    for (const auto& c : root.children) leaves.push_back(&c);
  } else {
    leaves.push_back(&root);
  }
  std::optional<std::pair<const IndexInfo*, IndexKey>> best;
  std::size_t bestCount = 0;
  for (const CNode* leaf : leaves) {
    auto key = equalityKey(e, *leaf);
    if (!key) continue;
    const std::size_t n = indexCount(txn, *key->first, key->second);
    if (!best || n < bestCount) {
      best = key;
      bestCount = n;
    }
  }
  if (best) {
    std::vector<int64_t> ids;
    indexLookup(txn, *best->first, best->second, ids);  // ascending already
    candidates.intersect(std::move(ids));
    return;
  }
  for (const CNode* leaf : leaves) {
    if (!leaf->property || leaf->property->type != PropertyType::Long) continue;
    const IndexInfo* ix = e.indexOf(leaf->property->id.id);
    auto range = intRange(*leaf);
    if (!ix || !range) continue;
    if (range->first > range->second) {
      candidates.intersect({});
      return;
    }
    if (ix->skipZero && range->first <= 0 && range->second >= 0) continue;
    std::vector<int64_t> ids;
    // A wide range reads most of the index: a plain scan is cheaper then.
    if (!indexRange(txn, *ix, keyOfInt(range->first), keyOfInt(range->second), total / 4, ids)) {
      continue;
    }
    sortUnique(ids);
    candidates.intersect(std::move(ids));
    return;
  }
}

struct Match {
  int64_t id;
  const uint8_t* data;
  std::size_t size;
};

struct LinkFilter {
  uint32_t slot;
  std::vector<int64_t> targets;  // sorted
};

void collect(StoreImpl& s, MDB_txn* txn, EntityInfo& e, const std::optional<CNode>& condition,
             const std::vector<CLink>& links, const std::vector<const ModelProperty*>& needed,
             uint64_t stopAfter, std::vector<Match>& out);

std::vector<int64_t> matchIds(StoreImpl& s, MDB_txn* txn, EntityInfo& e,
                              const std::optional<CNode>& condition,
                              const std::vector<const ModelProperty*>& needed) {
  std::vector<Match> matches;
  collect(s, txn, e, condition, {}, needed, 0, matches);
  std::vector<int64_t> ids;
  ids.reserve(matches.size());
  for (const auto& m : matches) ids.push_back(m.id);
  return ids;
}

void collect(StoreImpl& s, MDB_txn* txn, EntityInfo& e, const std::optional<CNode>& condition,
             const std::vector<CLink>& links, const std::vector<const ModelProperty*>& needed,
             uint64_t stopAfter, std::vector<Match>& out) {
  Candidates candidates;
  std::vector<LinkFilter> filters;
  for (const auto& link : links) {
    std::vector<int64_t> targets = matchIds(s, txn, *link.target, link.condition, link.targetNeeded);
    if (link.kind == LinkSpec::Kind::ToMany) {
      std::vector<int64_t> owners;
      for (int64_t t : targets) {
        auto o = relationOwners(s, link.relationId, t);
        owners.insert(owners.end(), o.begin(), o.end());
      }
      sortUnique(owners);
      candidates.intersect(std::move(owners));
    } else {
      const IndexInfo* ix = e.indexOf(link.sourceProperty->id.id);
      if (ix && targets.size() <= 4096) {
        std::vector<int64_t> sources;
        for (int64_t t : targets) {
          if (t != 0 || !ix->skipZero) indexLookup(txn, *ix, keyOfInt(t), sources);
        }
        sortUnique(sources);
        candidates.intersect(std::move(sources));
      }
      filters.push_back(LinkFilter{link.sourceProperty->id.id - 1, std::move(targets)});
    }
    if (!candidates.all && candidates.ids.empty()) return;
  }
  MDB_stat stat;
  check(mdb_stat(txn, e.dbi, &stat), "count records");
  if (condition) indexCandidates(txn, e, *condition, stat.ms_entries, candidates);

  auto visit = [&](int64_t id, const uint8_t* data, std::size_t size) {
    if (!verifyProperties(data, size, needed.data(), needed.size())) {
      throw CorruptRecordError("corrupt record of " + e.model->name + " (object " +
                               std::to_string(id) + ")");
    }
    RecordView r(data, size);
    for (const auto& f : filters) {
      const int64_t target = r.getLong(f.slot).value_or(0);
      if (!std::binary_search(f.targets.begin(), f.targets.end(), target)) return;
    }
    if (condition && !evaluate(*condition, r)) return;
    out.push_back(Match{id, data, size});
  };
  if (candidates.all) {
    MDB_cursor* cursor = nullptr;
    check(mdb_cursor_open(txn, e.dbi, &cursor), "open cursor");
    MDB_val k, v;
    int rc = mdb_cursor_get(cursor, &k, &v, MDB_FIRST);
    try {
      while (rc == 0) {
        int64_t id;
        std::memcpy(&id, k.mv_data, 8);
        visit(id, static_cast<const uint8_t*>(v.mv_data), v.mv_size);
        if (stopAfter && out.size() >= stopAfter) break;
        rc = mdb_cursor_get(cursor, &k, &v, MDB_NEXT);
      }
    } catch (...) {
      mdb_cursor_close(cursor);
      throw;
    }
    mdb_cursor_close(cursor);
    if (rc != 0 && rc != MDB_NOTFOUND) check(rc, "read records");
  } else {
    for (int64_t id : candidates.ids) {
      MDB_val v;
      if (!getRaw(txn, e, id, &v)) continue;
      visit(id, static_cast<const uint8_t*>(v.mv_data), v.mv_size);
      if (stopAfter && out.size() >= stopAfter) break;
    }
  }
}

struct SortKey {
  bool null = true;
  int64_t i = 0;
  double d = 0;
  std::string_view s;
};

int compareKeys(const SortKey& a, const SortKey& b, PropertyType type) {
  if (a.null || b.null) return a.null == b.null ? 0 : (a.null ? -1 : 1);
  switch (type) {
    case PropertyType::Double:
      return a.d < b.d ? -1 : (a.d > b.d ? 1 : 0);
    case PropertyType::String: {
      const int c = a.s.compare(b.s);
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    default:
      return a.i < b.i ? -1 : (a.i > b.i ? 1 : 0);
  }
}

// The matches in query order, offset applied and cut to limit (0: none).
std::vector<Match> run(StoreImpl& s, const CompiledQuery& q, uint64_t offset, uint64_t limit) {
  MDB_txn* txn = currentTxn(s);
  const uint64_t wanted = limit ? offset + limit : 0;
  std::vector<Match> matches;
  collect(s, txn, *q.entity, q.condition, q.links, q.needed, q.orders.empty() ? wanted : 0,
          matches);
  if (!q.orders.empty() && matches.size() > 1) {
    const std::size_t k = q.orders.size();
    std::vector<SortKey> keys(matches.size() * k);
    for (std::size_t m = 0; m < matches.size(); ++m) {
      RecordView r(matches[m].data, matches[m].size);
      for (std::size_t j = 0; j < k; ++j) {
        const COrder& o = q.orders[j];
        SortKey& key = keys[m * k + j];
        switch (o.property->type) {
          case PropertyType::Double:
            if (auto v = r.getDouble(o.slot)) key = SortKey{false, 0, *v, {}};
            break;
          case PropertyType::String:
            if (auto v = r.getString(o.slot)) key = SortKey{false, 0, 0, *v};
            break;
          case PropertyType::Bool:
            if (auto v = r.getBool(o.slot)) key = SortKey{false, *v ? 1 : 0, 0, {}};
            break;
          default:
            if (auto v = r.getLong(o.slot)) key = SortKey{false, *v, 0, {}};
            break;
        }
      }
    }
    std::vector<uint32_t> order(matches.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    auto less = [&](uint32_t a, uint32_t b) {
      for (std::size_t j = 0; j < k; ++j) {
        int c = compareKeys(keys[a * k + j], keys[b * k + j], q.orders[j].property->type);
        if (c != 0) return q.orders[j].descending ? c > 0 : c < 0;
      }
      return a < b;  // equal keys keep store order
    };
    if (wanted && wanted < order.size()) {
      std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(wanted),
                        order.end(), less);
      order.resize(wanted);
    } else {
      std::sort(order.begin(), order.end(), less);
    }
    std::vector<Match> sorted;
    sorted.reserve(order.size());
    for (uint32_t i : order) sorted.push_back(matches[i]);
    matches = std::move(sorted);
  }
  if (offset >= matches.size()) return {};
  std::size_t end = matches.size();
  if (limit && offset + limit < end) end = offset + limit;
  return std::vector<Match>(matches.begin() + static_cast<std::ptrdiff_t>(offset),
                            matches.begin() + static_cast<std::ptrdiff_t>(end));
}

}  // namespace

std::shared_ptr<const CompiledQuery> compileQuery(StoreImpl& store, const QuerySpec& plan) {
  auto q = std::make_shared<CompiledQuery>();
  q->entity = &store.entity(plan.entityId);
  if (plan.condition) q->condition = compileNode(*q->entity, *plan.condition, q->needed);
  for (const auto& o : plan.orders) {
    const ModelProperty* p = q->entity->property(o.propertyId);
    if (!p || p->type == PropertyType::StringVector) {
      throw StoreError("query on " + q->entity->model->name + ": cannot order by property " +
                       std::to_string(o.propertyId));
    }
    q->orders.push_back(COrder{p, p->id.id - 1, o.descending});
    addNeeded(q->needed, p);
  }
  for (const auto& l : plan.links) {
    CLink link;
    link.kind = l.kind;
    link.target = &store.entity(l.targetEntityId);
    if (l.kind == LinkSpec::Kind::ToOne) {
      const ModelProperty* p = q->entity->property(l.number);
      if (!p || p->type != PropertyType::Relation || p->targetEntity != link.target->model->name) {
        throw StoreError("query on " + q->entity->model->name + ": property " +
                         std::to_string(l.number) + " is no to-one to " + link.target->model->name);
      }
      link.sourceProperty = p;
      addNeeded(q->needed, p);
    } else {
      const RelationInfo& rel = store.relation(l.number);
      if (rel.ownerEntity != q->entity->id || rel.targetEntity != link.target->id) {
        throw StoreError("query on " + q->entity->model->name + ": relation " +
                         std::to_string(l.number) + " does not lead to " + link.target->model->name);
      }
      link.relationId = l.number;
    }
    if (l.condition) link.condition = compileNode(*link.target, *l.condition, link.targetNeeded);
    q->links.push_back(std::move(link));
  }
  return q;
}

void queryVisit(StoreImpl& store, const CompiledQuery& query, uint64_t offset, uint64_t limit,
                const std::function<void(int64_t, const uint8_t*, std::size_t)>& fn) {
  for (const auto& m : run(store, query, offset, limit)) fn(m.id, m.data, m.size);
}

std::vector<int64_t> queryIds(StoreImpl& store, const CompiledQuery& query, uint64_t offset,
                              uint64_t limit) {
  std::vector<int64_t> ids;
  for (const auto& m : run(store, query, offset, limit)) ids.push_back(m.id);
  return ids;
}

uint64_t queryCount(StoreImpl& store, const CompiledQuery& query) {
  if (!query.condition && query.links.empty()) return countRecords(store, query.entity->id);
  MDB_txn* txn = currentTxn(store);
  if (query.links.empty() && query.condition) {
    // An integer or flag equality on an index: the index entries under that
    // key are exactly the matches (a text index holds hashes, so it is not).
    const CNode& c = *query.condition;
    if ((c.op == Op::IntEquals || c.op == Op::BoolEquals) &&
        c.property->type != PropertyType::String) {
      if (auto key = equalityKey(*query.entity, c)) return indexCount(txn, *key->first, key->second);
    }
  }
  std::vector<Match> matches;
  collect(store, txn, *query.entity, query.condition, query.links, query.needed, 0, matches);
  return matches.size();
}

}  // namespace objectstore::detail
