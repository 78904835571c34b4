#include "objectstore/query.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>

#include "objectstore/summary.h"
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
  std::vector<std::string> texts;  // StringOneOf: sorted, distinct
  std::vector<CNode> children;
  ConditionPtr source;  // at the root only: the condition as built, for the entity's summary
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
};

class CompiledQuery : public std::enable_shared_from_this<CompiledQuery> {
 public:
  EntityInfo* entity = nullptr;
  std::optional<CNode> condition;
  ConditionPtr source;  // the condition as built, for the entity's summary
  std::vector<COrder> orders;
  std::vector<CLink> links;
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


// How much of a record a leaf reads: fixed-size fields first, then texts, then
// lists and groups.
int readCost(const CNode& n) {
  switch (n.op) {
    case Op::And:
    case Op::Or:
      return 4;
    case Op::StringListContains:
      return 3;
    case Op::StringEquals:
    case Op::StringContains:
    case Op::StringOneOf:
      return 2;
    case Op::IntEquals:
    case Op::BoolEquals:
    case Op::IsNull:
    case Op::NotNull:
      return 0;
    default:
      return 1;
  }
}

CNode compileNode(const EntityInfo& e, const ConditionNode& n) {
  CNode c;
  c.op = n.op;
  if (n.op == Op::And || n.op == Op::Or) {
    for (const auto& child : n.children) c.children.push_back(compileNode(e, *child));
    // The answer does not depend on the order; reading the cheap fields first lets most
    // records be decided before their texts and lists are read.
    std::stable_sort(c.children.begin(), c.children.end(),
                     [](const CNode& a, const CNode& b) { return readCost(a) < readCost(b); });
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
  if (n.op == Op::StringEquals || n.op == Op::StringContains || n.op == Op::StringOneOf)
    fits = t == PropertyType::String;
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
  c.texts = n.texts;
  return c;
}

// A record read by a query: only the fields a condition or a sort key reaches
// are read, each checked against the record's bounds as it is read, so that a
// condition that fails early never touches the rest of the record. A record
// that does not hold is refused with CorruptRecordError; objects read whole
// are verified whole by their binding.
class CheckedView {
 public:
  CheckedView(const EntityInfo& e, int64_t id, const uint8_t* data, std::size_t size)
      : e_(e), id_(id), data_(data), size_(size), view_(checkedHeader(), size) {}

  bool has(uint32_t slot) const { return view_.fieldOffset(slot) != 0; }
  std::optional<int64_t> getLong(uint32_t slot) const {
    return fits(slot, 8) ? view_.getLong(slot) : std::nullopt;
  }
  std::optional<double> getDouble(uint32_t slot) const {
    return fits(slot, 8) ? view_.getDouble(slot) : std::nullopt;
  }
  std::optional<bool> getBool(uint32_t slot) const {
    return fits(slot, 1) ? view_.getBool(slot) : std::nullopt;
  }
  std::optional<std::string_view> getString(uint32_t slot) const {
    if (!fits(slot, 4)) return std::nullopt;
    checkString(follow(table_ + view_.fieldOffset(slot)));
    return view_.getString(slot);
  }
  template <class Fn>
  bool anyListElement(uint32_t slot, Fn&& fn) const {
    if (!fits(slot, 4)) return false;
    const uint64_t vec = follow(table_ + view_.fieldOffset(slot));
    uint32_t count = 0;
    if (!readU32(vec, count) || vec + 4 + uint64_t(count) * 4 > size_) fail();
    // Each element is checked as it is reached, so a match ends the walk early.
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t at = follow(vec + 4 + uint64_t(i) * 4);
      checkString(at);
      uint32_t length;
      std::memcpy(&length, data_ + at, 4);
      if (fn(std::string_view(reinterpret_cast<const char*>(data_ + at + 4), length))) return true;
    }
    return false;
  }

 private:
  [[noreturn]] void fail() const {
    throw CorruptRecordError("corrupt record of " + e_.model->name + " (object " +
                             std::to_string(id_) + ")");
  }
  bool readU32(uint64_t at, uint32_t& out) const {
    if (at + 4 > size_) return false;
    std::memcpy(&out, data_ + at, 4);
    return true;
  }
  // The root table and its vtable lie in the record; the view may read them from then on.
  const uint8_t* checkedHeader() {
    uint32_t table = 0;
    if (size_ < 8 || !readU32(0, table) || table < 4 || uint64_t(table) + 4 > size_) fail();
    int32_t distance;
    std::memcpy(&distance, data_ + table, 4);
    const int64_t vtable = int64_t(table) - int64_t(distance);
    if (vtable < 0 || uint64_t(vtable) + 4 > size_) fail();
    uint16_t vtableSize;
    std::memcpy(&vtableSize, data_ + vtable, 2);
    std::memcpy(&tableSize_, data_ + vtable + 2, 2);
    if (vtableSize < 4 || (vtableSize & 1) || uint64_t(vtable) + vtableSize > size_) fail();
    if (tableSize_ < 4 || uint64_t(table) + tableSize_ > size_) fail();
    table_ = table;
    return data_;
  }
  // Whether the field is present; a present field of `width` bytes must lie in the table.
  bool fits(uint32_t slot, uint32_t width) const {
    const uint16_t offset = view_.fieldOffset(slot);
    if (!offset) return false;
    if (offset < 4 || uint32_t(offset) + width > tableSize_) fail();
    return true;
  }
  uint64_t follow(uint64_t at) const {
    uint32_t offset = 0;
    if (!readU32(at, offset) || at + offset >= size_) fail();
    return at + offset;
  }
  void checkString(uint64_t at) const {
    uint32_t length = 0;
    if (!readU32(at, length) || at + 4 + uint64_t(length) > size_) fail();
  }

  const EntityInfo& e_;
  int64_t id_;
  const uint8_t* data_;
  std::size_t size_;
  uint64_t table_ = 0;
  uint16_t tableSize_ = 0;
  RecordView view_;  // after the members checkedHeader sets
};

bool evaluate(const CNode& n, const CheckedView& r) {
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
      // memmem skips ahead by pairs of bytes; find() stops at every match of the first
      // byte, which in Persian text is nearly every other byte.
      return v && (n.text.empty() ||
                   memmem(v->data(), v->size(), n.text.data(), n.text.size()) != nullptr);
    }
    case Op::StringListContains:
      return r.anyListElement(n.slot, [&](std::string_view e) { return e == n.text; });
    case Op::StringOneOf: {
      const auto v = r.getString(n.slot);
      return v && std::binary_search(n.texts.begin(), n.texts.end(), *v,
                                     [](std::string_view a, std::string_view b) { return a < b; });
    }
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

// Equality look-ups of one index key, kept for the queries of one multi-count,
// whose conditions tend to share their most selective keys.
class LookupCache {
 public:
  std::size_t count(MDB_txn* txn, const IndexInfo& index, const IndexKey& key) {
    return ids(txn, index, key).size();
  }
  const std::vector<int64_t>& ids(MDB_txn* txn, const IndexInfo& index, const IndexKey& key) {
    auto [it, added] = entries_.try_emplace({&index, key});
    if (added) indexLookup(txn, index, key, it->second);  // ascending already
    return it->second;
  }

 private:
  std::map<std::pair<const IndexInfo*, IndexKey>, std::vector<int64_t>> entries_;
};

// Candidates of a contains-search on a text-indexed property: false when the index cannot
// answer (short or broken text) or would keep more than half of the records.
bool textSearchIds(StoreImpl& s, MDB_txn* txn, const EntityInfo& e, const CNode& n,
                   uint64_t total, std::vector<int64_t>& out) {
  if (n.op != Op::StringContains || !n.property) return false;
  for (const auto& ix : e.texts) {
    if (std::find(ix.properties.begin(), ix.properties.end(), n.property) == ix.properties.end())
      continue;
    std::vector<uint32_t> slices;
    if (!searchTextSlices(n.text, slices)) return false;
    std::vector<int64_t> ids = textCandidates(s, txn, e, ix, slices);
    if (ids.size() * 2 > total) return false;
    // The bits of a removed record are cleared with it: a candidate without a record is a
    // damaged block (one moved to other ids would hide its own records' matches). The summary
    // of the records, where one is kept, knows every stored id.
    if (!summaryHoldsIds(s, txn, e, ids)) {
      for (int64_t id : ids) {
        if (!recordExists(txn, e, id)) {
          derivedDamage(s, "the text index of " + e.model->name + " names object " + std::to_string(id) +
                               ", which is not stored");
        }
      }
    }
    out.insert(out.end(), ids.begin(), ids.end());
    return true;
  }
  return false;
}

// The index of a one-of leaf's property, or none.
const IndexInfo* oneOfIndex(const EntityInfo& e, const CNode& n) {
  if (n.op != Op::StringOneOf || !n.property) return nullptr;
  return e.indexOf(n.property->id.id);
}

// The ids stored under each text of a one-of leaf on an indexed property (sorted, distinct):
// one index look-up per text in the one transaction, each entry checked against its record.
bool oneOfIds(MDB_txn* txn, const EntityInfo& e, const CNode& n, std::vector<int64_t>& out) {
  const IndexInfo* ix = oneOfIndex(e, n);
  if (!ix) return false;
  for (const std::string& text : n.texts) indexLookup(txn, *ix, keyOfText(text), out);
  sortUnique(out);
  return true;
}

// The same entries unchecked, each with its key (ascending by id), for a reader that checks
// them as it reads their records: a batch of many texts would otherwise read each record twice.
bool oneOfEntries(MDB_txn* txn, const EntityInfo& e, const CNode& n,
                  std::vector<std::pair<int64_t, IndexKey>>& out) {
  const IndexInfo* ix = oneOfIndex(e, n);
  if (!ix) return false;
  std::vector<IndexKey> keys;
  keys.reserve(n.texts.size());
  for (const std::string& text : n.texts) keys.push_back(keyOfText(text));
  indexLookupManyUnchecked(txn, *ix, std::move(keys), out);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return true;
}

struct DeferredCheck;
void indexCandidates(StoreImpl& s, MDB_txn* txn, const EntityInfo& e, const CNode& root,
                     uint64_t total, Candidates& candidates, LookupCache* cache = nullptr,
                     std::vector<DeferredCheck>* deferred = nullptr);

// The ids a disjunction may hold, when an index answers each of its alternatives: equalities
// on an index, searches in a text index (the same search over several texts of one index
// is read once) and conjunctions that indexes narrow (the lists of several binders at once).
bool disjunctionIds(StoreImpl& s, MDB_txn* txn, const EntityInfo& e, const CNode& root,
                    uint64_t total, std::vector<int64_t>& out) {
  std::vector<std::pair<const TextIndexInfo*, std::string>> searched;
  for (const auto& c : root.children) {
    if (auto key = equalityKey(e, c)) {
      indexLookup(txn, *key->first, key->second, out);
      continue;
    }
    if (c.op == Op::And) {
      Candidates narrowed;
      indexCandidates(s, txn, e, c, total, narrowed);
      if (narrowed.all) return false;
      out.insert(out.end(), narrowed.ids.begin(), narrowed.ids.end());
      continue;
    }
    if (c.op != Op::StringContains || !c.property) return false;
    const TextIndexInfo* text = nullptr;
    for (const auto& ix : e.texts) {
      if (std::find(ix.properties.begin(), ix.properties.end(), c.property) != ix.properties.end())
        text = &ix;
    }
    if (!text) return false;
    const std::pair<const TextIndexInfo*, std::string> search{text, c.text};
    if (std::find(searched.begin(), searched.end(), search) != searched.end()) continue;
    if (!textSearchIds(s, txn, e, c, total, out)) return false;
    searched.push_back(search);
  }
  sortUnique(out);
  return true;
}

// Narrows the candidates with the indexes of the top-level conjunction: the most selective of
// its indexed equalities, composite keys, text searches and indexed disjunctions first, then
// each other one that leaves out at least half the records. The condition is still evaluated
// on every candidate, so this only has to be a superset.
// An index key whose entries gave candidates without being checked against their records:
// the reader of the candidates checks them (see collect).
struct DeferredCheck {
  const IndexInfo* index;
  IndexKey key;
  std::vector<int64_t> ids;  // all the entries of the key
  // Entries of several keys (a one-of leaf) instead: (id, key) ascending, and the keys sorted.
  // A record read must give one of the keys; an entry not read is checked against its own.
  std::vector<std::pair<int64_t, IndexKey>> entries;
  std::vector<IndexKey> keys;
};

// Whether the record's value of the index's property gives one of the keys (sorted).
bool recordGivesOneOf(const IndexInfo& index, const std::vector<IndexKey>& keys, const uint8_t* data,
                      std::size_t size) {
  const ModelProperty* p = index.property;
  IndexKey k;
  return verifyProperties(data, size, &p, 1) && indexKeyOf(index, RecordView(data, size), &k) &&
         std::binary_search(keys.begin(), keys.end(), k);
}

// Checks the entries of a several-key deferred check whose ids are among `ids` (ascending).
void checkDeferredEntries(MDB_txn* txn, const DeferredCheck& d, const std::vector<int64_t>& ids) {
  for (const auto& [id, key] : d.entries) {
    if (std::binary_search(ids.begin(), ids.end(), id)) checkIndexEntries(txn, *d.index, key.data(), {id});
  }
}

// Index entries read (and checked) for each candidate they could leave out, beyond which
// reading the candidates' records is cheaper.
constexpr std::size_t kEntriesPerCandidate = 64;

void indexCandidates(StoreImpl& s, MDB_txn* txn, const EntityInfo& e, const CNode& root,
                     uint64_t total, Candidates& candidates, LookupCache* cache,
                     std::vector<DeferredCheck>* deferred) {
  if (root.op == Op::Or) {
    std::vector<int64_t> ids;
    if (disjunctionIds(s, txn, e, root, total, ids)) candidates.intersect(std::move(ids));
    return;
  }
  std::vector<const CNode*> leaves;
  if (root.op == Op::And) {
    for (const auto& c : root.children) leaves.push_back(&c);
  } else {
    leaves.push_back(&root);
  }
  // One way to candidate ids: an index key (read when used) or ids read already.
  struct Source {
    std::size_t count = 0;
    std::optional<std::pair<const IndexInfo*, IndexKey>> key;
    std::vector<int64_t> ids;
    // A one-of leaf's entries read unchecked, for the reader to check (see DeferredCheck).
    const IndexInfo* unchecked = nullptr;
    std::vector<std::pair<int64_t, IndexKey>> entries;
    // The key's one entry, read unchecked as it was counted.
    std::optional<int64_t> only;
  };
  std::vector<Source> sources;
  std::vector<const ModelProperty*> covered;  // equalities a composite key answers
  for (const auto& ix : e.composites) {
    std::vector<int64_t> values;
    for (const ModelProperty* p : ix.properties) {
      for (const CNode* leaf : leaves) {
        if (leaf->property == p && (leaf->op == Op::IntEquals || leaf->op == Op::BoolEquals)) {
          values.push_back(leaf->op == Op::BoolEquals ? (leaf->int1 != 0) : leaf->int1);
          break;
        }
      }
    }
    if (values.size() != ix.properties.size()) continue;
    std::string key;
    for (int64_t v : values) {
      const IndexKey part = keyOfInt(v);
      key.append(reinterpret_cast<const char*>(part.data()), part.size());
    }
    Source source;
    compositeLookup(txn, ix, key, source.ids);
    source.count = source.ids.size();
    sources.push_back(std::move(source));
    covered.insert(covered.end(), ix.properties.begin(), ix.properties.end());
  }
  for (const CNode* leaf : leaves) {
    if (auto key = equalityKey(e, *leaf)) {
      if (std::find(covered.begin(), covered.end(), leaf->property) != covered.end()) continue;
      int64_t only = 0;
      const std::size_t n = cache ? cache->count(txn, *key->first, key->second)
                                  : indexCount(txn, *key->first, key->second, deferred ? &only : nullptr);
      sources.push_back(Source{n, key, {}, nullptr, {}, {}});
      if (only > 0) sources.back().only = only;
      // One record at most: reading it is cheaper than counting or reading any other source.
      if (n <= 1) break;
      continue;
    }
    Source source;
    if (deferred && leaf->op == Op::StringOneOf && oneOfEntries(txn, e, *leaf, source.entries)) {
      source.unchecked = oneOfIndex(e, *leaf);
      for (const auto& entry : source.entries) source.ids.push_back(entry.first);
      sortUnique(source.ids);
      source.count = source.ids.size();
      sources.push_back(std::move(source));
      continue;
    }
    const bool found = leaf->op == Op::Or           ? disjunctionIds(s, txn, e, *leaf, total, source.ids)
                       : leaf->op == Op::StringOneOf ? oneOfIds(txn, e, *leaf, source.ids)
                                                     : textSearchIds(s, txn, e, *leaf, total, source.ids);
    if (!found) continue;
    if (leaf->op != Op::Or) sortUnique(source.ids);
    source.count = source.ids.size();
    sources.push_back(std::move(source));
  }
  if (!sources.empty()) {
    std::stable_sort(sources.begin(), sources.end(),
                     [](const Source& a, const Source& b) { return a.count < b.count; });
    bool first = true;
    for (Source& source : sources) {
      if (!first && (candidates.ids.empty() || source.count * 2 > total)) break;
      // A few candidates are cheaper to read than a long list of entries that would narrow
      // them: the one file of a server id is not intersected with the 20,000 of its trade.
      if (!first && source.count > kEntriesPerCandidate * candidates.ids.size()) break;
      first = false;
      if (source.key) {
        if (cache) {
          source.ids = cache->ids(txn, *source.key->first, source.key->second);
        } else if (deferred) {
          if (source.only) {
            source.ids.push_back(*source.only);
          } else {
            indexLookupUnchecked(txn, *source.key->first, source.key->second, source.ids);  // ascending
          }
          deferred->push_back(DeferredCheck{source.key->first, source.key->second, source.ids, {}, {}});
        } else {
          indexLookup(txn, *source.key->first, source.key->second, source.ids);  // ascending
        }
      }
      if (source.unchecked && !source.entries.empty()) {
        DeferredCheck d{source.unchecked, IndexKey{}, {}, std::move(source.entries), {}};
        for (const auto& entry : d.entries) d.keys.push_back(entry.second);
        std::sort(d.keys.begin(), d.keys.end());
        d.keys.erase(std::unique(d.keys.begin(), d.keys.end()), d.keys.end());
        deferred->push_back(std::move(d));
      }
      candidates.intersect(std::move(source.ids));
    }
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
             const std::vector<CLink>& links, uint64_t stopAfter, std::vector<Match>& out,
             uint64_t* exactCount = nullptr, bool idsOnly = false);

std::vector<int64_t> matchIds(StoreImpl& s, MDB_txn* txn, EntityInfo& e,
                              const std::optional<CNode>& condition) {
  std::vector<Match> matches;
  collect(s, txn, e, condition, {}, 0, matches);
  std::vector<int64_t> ids;
  ids.reserve(matches.size());
  for (const auto& m : matches) ids.push_back(m.id);
  return ids;
}

// What a query needs before it reads records: the candidate ids that its
// links and indexes allow, and the to-one targets each record must point at.
struct Prepared {
  Candidates candidates;
  std::vector<LinkFilter> filters;
  bool none = false;  // no record can match
  std::vector<SummarySortKey> keys;  // from the summary: the order value of each candidate
  // The candidates are exactly the matches: the summary read the whole condition, no links.
  bool exact = false;
  // Index keys whose entries among the candidates the reader checks (`defer` asked for it);
  // those that are not candidates are checked already.
  std::vector<DeferredCheck> deferred;
};

// A to-one link checked record by record: the candidates whose target exists and meets the
// link's condition. Cheaper than finding every matching target when the candidates are few.
void checkEachLink(MDB_txn* txn, EntityInfo& e, const CLink& link, Candidates& c) {
  const uint32_t slot = link.sourceProperty->id.id - 1;
  std::vector<int64_t> kept;
  for (int64_t id : c.ids) {
    MDB_val v;
    if (!getRaw(txn, e, id, &v)) continue;
    const int64_t target =
        CheckedView(e, id, static_cast<const uint8_t*>(v.mv_data), v.mv_size).getLong(slot).value_or(0);
    MDB_val t;
    if (target == 0 || !getRaw(txn, *link.target, target, &t)) continue;
    if (link.condition &&
        !evaluate(*link.condition, CheckedView(*link.target, target, static_cast<const uint8_t*>(t.mv_data), t.mv_size)))
      continue;
    kept.push_back(id);
  }
  c.ids = std::move(kept);
}

// Summary candidates up to this many have their to-one links checked one by one.
constexpr std::size_t kEachLinkCandidates = 2048;

Prepared prepare(StoreImpl& s, MDB_txn* txn, EntityInfo& e, const std::optional<CNode>& condition,
                 const std::vector<CLink>& links, LookupCache* cache = nullptr,
                 const ModelProperty* order = nullptr, bool defer = false) {
  Prepared p;
  std::vector<int64_t> summaryIds;  // the summary's candidates, when it gave their order keys
  MDB_stat stat;
  check(mdb_stat(txn, e.dbi, &stat), "count records");
  bool summaryExact = false;
  bool fromSummary = false;
  if (condition && condition->source && e.summary) {
    // A binder's own group, filtered in memory: only the records that may match are read.
    std::vector<int64_t> ids;
    std::vector<SummarySortKey> keys;
    bool exact = false;
    if (summaryCandidates(s, e, *condition->source, ids, order ? order->id.id : 0, &keys, &exact)) {
      summaryExact = exact;
      fromSummary = true;
      if (!keys.empty()) summaryIds = ids;
      p.keys = std::move(keys);
      p.candidates.intersect(std::move(ids));
      if (p.candidates.ids.empty()) {
        p.none = true;
        return p;
      }
    }
  }
  // Links: each matching target found, or, among the few candidates the summary gave, each
  // candidate's own target read. The candidates stay exactly the matches only in the latter case.
  bool linksExact = true;
  for (const auto& link : links) {
    if (link.kind == LinkSpec::Kind::ToOne && fromSummary && !p.candidates.all &&
        p.candidates.ids.size() <= kEachLinkCandidates) {
      checkEachLink(txn, e, link, p.candidates);
    } else {
      linksExact = false;
      std::vector<int64_t> targets = matchIds(s, txn, *link.target, link.condition);
      if (link.kind == LinkSpec::Kind::ToMany) {
        std::vector<int64_t> owners;
        for (int64_t t : targets) {
          auto o = relationOwners(s, link.relationId, t);
          owners.insert(owners.end(), o.begin(), o.end());
        }
        sortUnique(owners);
        p.candidates.intersect(std::move(owners));
      } else {
        const IndexInfo* ix = e.indexOf(link.sourceProperty->id.id);
        if (ix && targets.size() <= 4096) {
          std::vector<int64_t> sources;
          for (int64_t t : targets) {
            if (t != 0 || !ix->skipZero) indexLookup(txn, *ix, keyOfInt(t), sources);
          }
          sortUnique(sources);
          p.candidates.intersect(std::move(sources));
        }
        p.filters.push_back(LinkFilter{link.sourceProperty->id.id - 1, std::move(targets)});
      }
    }
    if (!p.candidates.all && p.candidates.ids.empty()) {
      p.none = true;
      return p;
    }
  }
  p.exact = summaryExact && linksExact;
  // Candidates that are exactly the matches leave the indexes nothing to narrow (nor entries
  // to check).
  if (condition && !p.exact) {
    indexCandidates(s, txn, e, *condition, stat.ms_entries, p.candidates, cache, defer ? &p.deferred : nullptr);
    // The entries that did not become candidates are not read by the reader: checked here.
    for (DeferredCheck& d : p.deferred) {
      if (!d.entries.empty()) {
        std::vector<int64_t> ids, left;
        for (const auto& entry : d.entries) ids.push_back(entry.first);
        sortUnique(ids);
        std::set_difference(ids.begin(), ids.end(), p.candidates.ids.begin(), p.candidates.ids.end(),
                            std::back_inserter(left));
        checkDeferredEntries(txn, d, left);
        continue;
      }
      std::vector<int64_t> left;
      std::set_difference(d.ids.begin(), d.ids.end(), p.candidates.ids.begin(), p.candidates.ids.end(),
                          std::back_inserter(left));
      checkIndexEntries(txn, *d.index, d.key.data(), left);
      d.ids.clear();
    }
  }
  if (!p.keys.empty() && p.keys.size() != p.candidates.ids.size()) {
    // Narrowed by links or indexes too: keep the keys of the candidates left (both ascend).
    std::vector<SummarySortKey> kept;
    std::size_t at = 0;
    for (int64_t id : p.candidates.ids) {
      while (at < summaryIds.size() && summaryIds[at] < id) ++at;
      if (at < summaryIds.size() && summaryIds[at] == id) kept.push_back(p.keys[at]);
    }
    p.keys = std::move(kept);
  }
  return p;
}

bool accepts(const Prepared& p, const std::optional<CNode>& condition, const CheckedView& r) {
  for (const auto& f : p.filters) {
    const int64_t target = r.getLong(f.slot).value_or(0);
    if (!std::binary_search(f.targets.begin(), f.targets.end(), target)) return false;
  }
  return !condition || evaluate(*condition, r);
}

// All records of an entity in store order, a few at a time. The table of each
// record of a batch is fetched into the cache before the first is read: reading
// a field would wait on memory otherwise.
class CursorBatches {
 public:
  struct Item {
    int64_t id;
    const uint8_t* data;
    std::size_t size;
  };

  CursorBatches(MDB_txn* txn, EntityInfo& e) : e_(e), cursor_(txn, e.dbi) {
    rc_ = mdb_cursor_get(cursor_.c, &k_, &v_, MDB_FIRST);
  }

  // The next batch, or none at the end.
  const std::vector<Item>* next() {
    items_.clear();
    while (rc_ == 0 && items_.size() < kBatch) {
      Item item;
      checkedRecord(e_, k_, v_);
      std::memcpy(&item.id, k_.mv_data, 8);
      item.data = static_cast<const uint8_t*>(v_.mv_data);
      item.size = v_.mv_size;
      if (item.size >= 4) {
        uint32_t table;
        std::memcpy(&table, item.data, 4);
        if (table < item.size) __builtin_prefetch(item.data + table);
      }
      items_.push_back(item);
      rc_ = mdb_cursor_get(cursor_.c, &k_, &v_, MDB_NEXT);
    }
    if (rc_ != 0 && rc_ != MDB_NOTFOUND) check(rc_, "read records");
    return items_.empty() ? nullptr : &items_;
  }

 private:
  static constexpr std::size_t kBatch = 16;
  const EntityInfo& e_;
  Cursor cursor_;
  MDB_val k_{}, v_{};
  int rc_ = 0;
  std::vector<Item> items_;
};

// Calls fn(id, data, size) for every record, or only for `ids` (ascending) when
// `all` is false; fn returns false to stop.
template <class Fn>
void scan(MDB_txn* txn, EntityInfo& e, bool all, const std::vector<int64_t>& ids, Fn&& fn) {
  if (all) {
    CursorBatches batches(txn, e);
    while (const auto* batch = batches.next()) {
      for (const auto& item : *batch)
        if (!fn(item.id, item.data, item.size)) return;
    }
  } else if (!ids.empty()) {
    MDB_stat stat;
    check(mdb_stat(txn, e.dbi, &stat), "count records");
    MDB_val k{}, v{};
    if (ids.size() * 4 > stat.ms_entries) {
      Cursor cursor(txn, e.dbi);
      // Candidates for a good part of the table: one walk in key order passes them all.
      int64_t first = ids.front();
      k.mv_size = sizeof first;
      k.mv_data = &first;
      int rc = mdb_cursor_get(cursor.c, &k, &v, MDB_SET_RANGE);
      std::size_t next = 0;
      while (rc == 0 && next < ids.size()) {
        int64_t id;
        std::memcpy(&id, k.mv_data, 8);
        while (next < ids.size() && ids[next] < id) ++next;
        if (next < ids.size() && ids[next] == id) {
          checkedRecord(e, k, v);
          if (!fn(id, static_cast<const uint8_t*>(v.mv_data), v.mv_size)) return;
          ++next;
        }
        rc = mdb_cursor_get(cursor.c, &k, &v, MDB_NEXT);
      }
      if (rc != 0 && rc != MDB_NOTFOUND) check(rc, "read records");
      return;
    }
    // Fewer candidates: each is looked up by its id (a cursor's search from its page measured
    // no faster than a look-up from the root).
    for (int64_t id : ids) {
      if (!getRaw(txn, e, id, &v)) continue;
      if (!fn(id, static_cast<const uint8_t*>(v.mv_data), v.mv_size)) break;
    }
  }
}

// With `exactCount`, candidates known to be exactly the matches are only counted, unread; with
// `idsOnly`, such candidates are given as matches without their records (no data).
void collect(StoreImpl& s, MDB_txn* txn, EntityInfo& e, const std::optional<CNode>& condition,
             const std::vector<CLink>& links, uint64_t stopAfter, std::vector<Match>& out,
             uint64_t* exactCount, bool idsOnly) {
  const Prepared p = prepare(s, txn, e, condition, links, nullptr, nullptr, true);
  if (p.none) return;
  if (exactCount && p.exact && !p.candidates.all) {
    *exactCount = p.candidates.ids.size();
    return;
  }
  if (idsOnly && p.exact && !p.candidates.all) {
    // As a count trusts them: the summary is kept with the records under the commit's lock.
    const std::size_t n = stopAfter ? std::min<std::size_t>(stopAfter, p.candidates.ids.size()) : p.candidates.ids.size();
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back(Match{p.candidates.ids[i], nullptr, 0});
    return;
  }
  // The entries of deferred keys are checked as their records are read; a candidate the
  // scan passes over names no record, and those after an early stop are checked apart.
  const std::vector<int64_t>& ids = p.candidates.ids;
  std::vector<int64_t> unread;
  std::size_t next = 0;
  scan(txn, e, p.candidates.all, ids, [&](int64_t id, const uint8_t* data, std::size_t size) {
    if (!p.deferred.empty()) {
      while (next < ids.size() && ids[next] < id) unread.push_back(ids[next++]);
      if (next < ids.size() && ids[next] == id) ++next;
      for (const DeferredCheck& d : p.deferred) {
        const bool gives = d.entries.empty() ? recordGivesKey(*d.index, d.key, data, size)
                                             : recordGivesOneOf(*d.index, d.keys, data, size);
        if (!gives) {
          derivedDamage(s, "an entry of the index " + d.index->property->name + " of " + e.model->name +
                               " (object " + std::to_string(id) + ") does not match its record");
        }
      }
    }
    if (accepts(p, condition, CheckedView(e, id, data, size))) out.push_back(Match{id, data, size});
    return !(stopAfter && out.size() >= stopAfter);
  });
  if (p.deferred.empty()) return;
  unread.insert(unread.end(), ids.begin() + static_cast<std::ptrdiff_t>(next), ids.end());
  std::sort(unread.begin(), unread.end());
  for (const DeferredCheck& d : p.deferred) {
    if (d.entries.empty()) checkIndexEntries(txn, *d.index, d.key.data(), unread);
    else checkDeferredEntries(txn, d, unread);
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

// A record's value of one sort key (null when absent); a text's view points into the record.
SortKey sortKeyOf(const CheckedView& r, const COrder& o) {
  switch (o.property->type) {
    case PropertyType::Double:
      if (auto v = r.getDouble(o.slot)) return SortKey{false, 0, *v, {}};
      break;
    case PropertyType::String:
      if (auto v = r.getString(o.slot)) return SortKey{false, 0, 0, *v};
      break;
    case PropertyType::Bool:
      if (auto v = r.getBool(o.slot)) return SortKey{false, *v ? 1 : 0, 0, {}};
      break;
    default:
      if (auto v = r.getLong(o.slot)) return SortKey{false, *v, 0, {}};
      break;
  }
  return SortKey{};
}

int compareSummaryKeys(const SummarySortKey& a, const SummarySortKey& b, PropertyType type) {
  if (a.null || b.null) return a.null == b.null ? 0 : (a.null ? -1 : 1);
  if (type == PropertyType::Double) return a.d < b.d ? -1 : (a.d > b.d ? 1 : 0);
  return a.i < b.i ? -1 : (a.i > b.i ? 1 : 0);
}

// The first `wanted` matches of a query with one sort key, read in the order the entity's
// summary gives its candidates, as the sort would put them (equal keys in store order). When the
// candidates are exactly the matches, the first `offset` are passed over unread (`skipped`).
void readInSummaryOrder(MDB_txn* txn, const CompiledQuery& q, const Prepared& p, uint64_t offset,
                        uint64_t wanted, std::vector<Match>& out, uint64_t& skipped) {
  const COrder& order = q.orders.front();
  EntityInfo& e = *q.entity;
  const auto& ids = p.candidates.ids;
  std::vector<uint32_t> positions(ids.size());
  for (uint32_t i = 0; i < positions.size(); ++i) positions[i] = i;
  const auto before = [&](uint32_t a, uint32_t b) {
    const int c = compareSummaryKeys(p.keys[a], p.keys[b], order.property->type);
    if (c != 0) return order.descending ? c > 0 : c < 0;
    return a < b;  // ids ascend: equal keys keep store order
  };
  if (p.exact && wanted < positions.size()) {
    // Exactly the matches: only the page's own need their places.
    std::partial_sort(positions.begin(), positions.begin() + static_cast<std::ptrdiff_t>(wanted), positions.end(),
                      before);
    positions.resize(wanted);
  } else {
    std::sort(positions.begin(), positions.end(), before);
  }
  std::size_t at = 0;
  if (p.exact) {
    skipped = std::min<uint64_t>(offset, positions.size());
    at = skipped;
  }
  for (; at < positions.size() && skipped + out.size() < wanted; ++at) {
    MDB_val v;
    const int64_t id = ids[positions[at]];
    if (!getRaw(txn, e, id, &v)) continue;
    const auto* data = static_cast<const uint8_t*>(v.mv_data);
    if (accepts(p, q.condition, CheckedView(e, id, data, v.mv_size))) out.push_back(Match{id, data, v.mv_size});
  }
}

std::vector<Match> run(StoreImpl& s, const CompiledQuery& q, uint64_t offset, uint64_t limit, bool idsOnly = false);

// The ids of every match of a query with one sort key and no links, in its order: from the
// entity's summary when it reads the whole condition and holds the key (no record read), else
// from the query run whole.
std::vector<int64_t> sortedMatchIds(StoreImpl& s, const CompiledQuery& q) {
  EntityInfo& e = *q.entity;
  const COrder& order = q.orders.front();
  std::vector<int64_t> found;
  std::vector<SummarySortKey> keys;
  bool exact = false;
  if (q.condition && q.condition->source &&
      summaryCandidates(s, e, *q.condition->source, found, order.property->id.id, &keys, &exact) && exact &&
      keys.size() == found.size()) {
    std::vector<uint32_t> positions(found.size());
    for (uint32_t i = 0; i < positions.size(); ++i) positions[i] = i;
    // As readInSummaryOrder sorts: equal keys keep store order.
    std::sort(positions.begin(), positions.end(), [&](uint32_t a, uint32_t b) {
      const int c = compareSummaryKeys(keys[a], keys[b], order.property->type);
      if (c != 0) return order.descending ? c > 0 : c < 0;
      return a < b;
    });
    std::vector<int64_t> sorted;
    sorted.reserve(positions.size());
    for (uint32_t i : positions) sorted.push_back(found[i]);
    return sorted;
  }
  std::vector<int64_t> ids;
  for (const Match& m : run(s, q, 0, 0)) ids.push_back(m.id);
  return ids;
}

// Reads the record of `id` and adds it to `out` when the query's condition holds for it (a record
// gone since its id was chosen is passed over).
void appendIfMatches(MDB_txn* txn, EntityInfo& e, const CompiledQuery& q, int64_t id, std::vector<Match>& out) {
  MDB_val v;
  if (!getRaw(txn, e, id, &v)) return;
  const auto* data = static_cast<const uint8_t*>(v.mv_data);
  if (!q.condition || evaluate(*q.condition, CheckedView(e, id, data, v.mv_size)))
    out.push_back(Match{id, data, v.mv_size});
}

// The order kept for a query with one sort key and no links, for the records as they stand:
// made now when there is none and `make` asks for it. Null when none is kept or can be made.
SortedOrders::Ids keptOrderIds(StoreImpl& s, const CompiledQuery& q, bool make) {
  EntityInfo& e = *q.entity;
  if (!e.summary || !q.links.empty()) return nullptr;
  const auto version = summaryChangeVersion(s, e);
  if (!version) return nullptr;
  const COrder& order = q.orders.front();
  const ConditionNode none;  // no condition: every record
  const std::string key = sortedOrderKey(q.condition && q.condition->source ? *q.condition->source : none,
                                         order.property->id.id, order.descending) +
                          (q.condition ? "" : "*");
  SortedOrders::Ids ids = e.sortedOrders->find(key, *version);
  if (!ids) {
    if (!make || (q.condition && !q.condition->source)) return nullptr;
    ids = std::make_shared<std::vector<int64_t>>(sortedMatchIds(s, q));
    e.sortedOrders->keep(key, *version, ids, q.shared_from_this());
  }
  return ids;
}

// One written file moved within a kept order (see moveInOrder), found by a read-only search.
// False when a record on the way cannot be read (the order is then made again).
template <class KeyOf, class Before>
bool moveInKeptOrder(int64_t id, const KeyOf& keyOf, const Before& before, const CompiledQuery& q, MDB_txn* txn,
                     std::vector<int64_t>& ids) {
  EntityInfo& e = *q.entity;
  const auto at = std::find(ids.begin(), ids.end(), id);
  MDB_val v;
  std::optional<SortKey> key;
  if (getRaw(txn, e, id, &v)) {
    const CheckedView r(e, id, static_cast<const uint8_t*>(v.mv_data), v.mv_size);
    if (!q.condition || evaluate(*q.condition, r)) key = sortKeyOf(r, q.orders.front());
  }
  if (!key) {
    if (at != ids.end()) ids.erase(at);
    return true;
  }
  bool readable = true;
  // Whether `other` comes before the written id in the order (false once a record is unreadable:
  // the order moved on a false answer is let go, not kept).
  const auto comesBefore = [&](int64_t other) {
    SortKey k;
    if (!readable || !keyOf(other, k)) {
      readable = false;
      return false;
    }
    return before(k, other, *key, id);
  };
  moveInOrder(ids, at, id, comesBefore);
  return readable;
}

// Brings the order kept for a query up to date with the records a write transaction put or
// removed (`written`, ascending), read in that transaction before it commits: each written id
// leaves the order, and those whose records now match go back in where their sort key puts them,
// found by halving the order (a record read at each step). Only the records of the written ids
// and of the steps are read, so a list's next page after a live notification's write costs what
// it cost before. False when a record cannot be read (the order is then made again).
//
// Every kept order is patched this way: kept orders are those of a query with one sort key and
// no links, whose condition reads only the record itself. A write of every record (a removal of
// them all) or of more than kPatchedWrites records lets the entity's orders go instead: the next
// page past the first sorts once again (see keptOrdersPrepare).
bool patchKeptOrder(MDB_txn* txn, const CompiledQuery& q, const std::vector<int64_t>& written,
                    std::vector<int64_t>& ids) {
  EntityInfo& e = *q.entity;
  const COrder& order = q.orders.front();
  const auto keyOf = [&](int64_t id, SortKey& key) {
    MDB_val v;
    if (!getRaw(txn, e, id, &v)) return false;
    key = sortKeyOf(CheckedView(e, id, static_cast<const uint8_t*>(v.mv_data), v.mv_size), order);
    return true;
  };
  // Whether (a, ida) comes before (b, idb) in the query's order: as run sorts, equal keys by id.
  const auto before = [&](const SortKey& a, int64_t ida, const SortKey& b, int64_t idb) {
    const int c = compareKeys(a, b, order.property->type);
    if (c != 0) return order.descending ? c > 0 : c < 0;
    return ida < idb;
  };
  if (written.size() == 1) {
    try {
      return moveInKeptOrder(written.front(), keyOf, before, q, txn, ids);
    } catch (const StoreError&) {
      return false;  // a damaged record: the order is made again, and its reading reports it
    }
  }
  const auto isWritten = [&](int64_t id) {
    if (written.size() <= 8) return std::find(written.begin(), written.end(), id) != written.end();
    return std::binary_search(written.begin(), written.end(), id);
  };
  ids.erase(std::remove_if(ids.begin(), ids.end(), isWritten), ids.end());
  struct Added {
    int64_t id;
    SortKey key;
  };
  std::vector<Added> added;
  try {
    for (int64_t id : written) {
      MDB_val v;
      if (!getRaw(txn, e, id, &v)) continue;  // removed
      const CheckedView r(e, id, static_cast<const uint8_t*>(v.mv_data), v.mv_size);
      if (q.condition && !evaluate(*q.condition, r)) continue;
      added.push_back(Added{id, sortKeyOf(r, order)});
    }
    if (added.empty()) return true;
    std::sort(added.begin(), added.end(),
              [&](const Added& a, const Added& b) { return before(a.key, a.id, b.key, b.id); });
    // Each added id's place among the ids kept (ascending, as the added ones are sorted).
    std::vector<std::size_t> places;
    places.reserve(added.size());
    bool readable = true;
    for (const Added& a : added) {
      const std::size_t from = places.empty() ? 0 : places.back();
      const auto at = std::partition_point(ids.begin() + static_cast<std::ptrdiff_t>(from), ids.end(), [&](int64_t id) {
        SortKey key;
        if (!readable || !keyOf(id, key)) {
          readable = false;
          return false;
        }
        return before(key, id, a.key, a.id);
      });
      if (!readable) return false;
      places.push_back(static_cast<std::size_t>(at - ids.begin()));
    }
    // Merged from the back, in place.
    std::size_t old = ids.size();
    ids.resize(old + added.size());
    std::size_t to = ids.size();
    for (std::size_t k = added.size(); k-- > 0;) {
      while (old > places[k]) ids[--to] = ids[--old];
      ids[--to] = added[k].id;
    }
  } catch (const StoreError&) {
    return false;  // a damaged record: the order is made again, and its reading reports it
  }
  return true;
}

// Written records beyond which a transaction lets the entity's kept orders go rather than
// patching them (each takes a few record reads and one pass over every order).
constexpr std::size_t kPatchedWrites = 256;

}  // namespace

void keptOrdersPrepare(StoreImpl& s, MDB_txn* txn) {
  for (auto& [entityId, e] : s.entities) {
    bool all = false;
    std::vector<int64_t> written;
    uint64_t from = 0;
    if (!summaryWrites(e, all, written, from)) continue;
    if (all || written.size() > kPatchedWrites) {
      e.sortedOrders->clear();
      continue;
    }
    e.sortedOrders->patch(from, [&](const CompiledQuery& q, std::vector<int64_t>& ids) {
      return patchKeptOrder(txn, q, written, ids);
    });
  }
}

std::size_t keptOrderCount(StoreImpl& s, uint32_t entityId) { return s.entity(entityId).sortedOrders->size(); }

void keptOrdersCommitted(StoreImpl& s, std::optional<uint64_t> version) {
  for (auto& [entityId, e] : s.entities) {
    if (version) e.sortedOrders->commit(*version);
    else e.sortedOrders->abandon();
  }
}

namespace {

// The first `wanted` matches of a query with one sort key and no links, in the order kept for it:
// made when a page past the first is asked for, and kept across the writes that follow (each
// patches it, see patchKeptOrder), so that a page costs the same wherever it lies and whatever
// was written since. The first `offset` are passed over unread (`skipped`). False when no order
// is kept and none is worth making (a first page sorts only its own).
bool readKeptOrder(StoreImpl& s, MDB_txn* txn, const CompiledQuery& q, uint64_t offset, uint64_t wanted,
                   std::vector<Match>& out, uint64_t& skipped) {
  EntityInfo& e = *q.entity;
  const SortedOrders::Ids ids = keptOrderIds(s, q, offset > 0);
  if (!ids) return false;
  skipped = std::min<uint64_t>(offset, ids->size());
  for (std::size_t at = skipped; at < ids->size() && skipped + out.size() < wanted; ++at)
    appendIfMatches(txn, e, q, (*ids)[at], out);
  return true;
}

// The first `wanted` matches of a query with one sort key whose condition the entity's summary
// reads whole without picking its groups (every listed file, say): the summary's order of the key
// is walked until the page is full and only the page's records are read; the first `offset`
// matches are passed over unread (`skipped`). False when the summary cannot answer.
bool readSummaryOrderedPage(StoreImpl& s, MDB_txn* txn, const CompiledQuery& q, uint64_t offset, uint64_t wanted,
                            std::vector<Match>& out, uint64_t& skipped) {
  EntityInfo& e = *q.entity;
  if (!e.summary || !q.links.empty() || (q.condition && !q.condition->source)) return false;
  const COrder& order = q.orders.front();
  std::vector<int64_t> ids;
  if (!summaryOrderedPage(s, e, q.condition ? q.condition->source.get() : nullptr, order.property->id.id,
                          order.descending, offset, wanted, ids, skipped)) {
    return false;
  }
  for (int64_t id : ids) appendIfMatches(txn, e, q, id, out);
  return true;
}

// The first `wanted` matches of a query with one sort key, read in that key's order: from the
// summary's values of the candidates, or by walking the key's index; false, with every match
// collected unsorted, when neither gives the order or the candidates are few enough to read and
// sort. Matches the query is known to hold without reading them are passed over unread, up to
// `offset` of them (`skipped`).
bool walkInOrder(StoreImpl& s, MDB_txn* txn, const CompiledQuery& q, uint64_t offset, uint64_t wanted,
                 std::vector<Match>& out, uint64_t& skipped) {
  if (wanted == 0 || q.orders.size() != 1) return false;
  if (readKeptOrder(s, txn, q, offset, wanted, out, skipped)) return true;
  if (readSummaryOrderedPage(s, txn, q, offset, wanted, out, skipped)) return true;
  const COrder& order = q.orders.front();
  EntityInfo& e = *q.entity;
  const IndexInfo* ix = e.indexOf(order.property->id.id);
  // Text keys are hashes and doubles tell -0 from 0: only integer keys sort as the values do.
  bool walkable = ix && (ix->property->type == PropertyType::Long ||
                         ix->property->type == PropertyType::Relation ||
                         ix->property->type == PropertyType::Bool);
  // A record missing from the index (no value, or a left-out zero) would be missed by the walk.
  MDB_stat stat;
  check(mdb_stat(txn, e.dbi, &stat), "count records");
  walkable = walkable && indexEntries(txn, *ix) == stat.ms_entries;
  if (!walkable && !e.summary) return false;
  const Prepared p = prepare(s, txn, e, q.condition, q.links, nullptr, e.summary ? order.property : nullptr);
  if (p.none) return true;
  // The walk passes over about records / candidates index entries for each match it finds, so
  // a page costs it about wanted * records / candidates steps: reading every candidate (a read
  // costs about ten steps) or sorting their summary values (a few steps each) is cheaper while
  // the candidates are fewer than that.
  const double candidates = static_cast<double>(p.candidates.ids.size());
  const double walkSteps =
      candidates > 0 ? static_cast<double>(wanted) * static_cast<double>(stat.ms_entries) / candidates : 0;
  const bool few = !p.candidates.all && (p.candidates.ids.size() <= 8 * wanted || 10 * candidates <= walkSteps);
  const bool summaryOrder = !p.candidates.all && !p.keys.empty() && p.keys.size() == p.candidates.ids.size();
  const bool fewToSort = !p.candidates.all && 0.25 * candidates <= walkSteps;
  if (summaryOrder && (few || fewToSort || !walkable)) {
    // Sorting the summary's values in memory reads only the records of the page.
    readInSummaryOrder(txn, q, p, offset, wanted, out, skipped);
    return true;
  }
  if (!walkable || few) {
    // Reading a few candidates and sorting them is cheaper than walking the index.
    scan(txn, e, p.candidates.all, p.candidates.ids, [&](int64_t id, const uint8_t* data, std::size_t size) {
      if (accepts(p, q.condition, CheckedView(e, id, data, size))) out.push_back(Match{id, data, size});
      return true;
    });
    return false;
  }
  indexWalk(txn, *ix, order.descending, [&](const std::vector<int64_t>& ids) {
    for (int64_t id : ids) {
      if (!p.candidates.all &&
          !std::binary_search(p.candidates.ids.begin(), p.candidates.ids.end(), id)) {
        continue;
      }
      if (p.exact && skipped < offset) {
        ++skipped;  // a match for certain, before the page
        continue;
      }
      MDB_val v;
      if (!getRaw(txn, e, id, &v)) continue;
      const auto* data = static_cast<const uint8_t*>(v.mv_data);
      if (accepts(p, q.condition, CheckedView(e, id, data, v.mv_size))) {
        out.push_back(Match{id, data, v.mv_size});
        if (skipped + out.size() >= wanted) return false;
      }
    }
    return true;
  });
  return true;
}

// The matches in query order, offset applied and cut to limit (0: none). With `idsOnly` the caller
// reads only their ids: a query without a sort key then leaves unread the records its summary
// decides.
std::vector<Match> run(StoreImpl& s, const CompiledQuery& q, uint64_t offset, uint64_t limit, bool idsOnly) {
  MDB_txn* txn = currentTxn(s);
  const uint64_t wanted = limit ? offset + limit : 0;
  std::vector<Match> matches;
  uint64_t skipped = 0;  // matches before the page passed over unread
  bool inOrder = walkInOrder(s, txn, q, offset, wanted, matches, skipped);
  offset -= skipped;
  if (!inOrder && matches.empty()) {
    collect(s, txn, *q.entity, q.condition, q.links, q.orders.empty() ? wanted : 0, matches, nullptr,
            idsOnly && q.orders.empty());
  }
  if (!inOrder && !q.orders.empty() && matches.size() > 1) {
    const std::size_t k = q.orders.size();
    std::vector<SortKey> keys(matches.size() * k);
    for (std::size_t m = 0; m < matches.size(); ++m) {
      const CheckedView r(*q.entity, matches[m].id, matches[m].data, matches[m].size);
      for (std::size_t j = 0; j < k; ++j) keys[m * k + j] = sortKeyOf(r, q.orders[j]);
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

// Whether a match (its id and record) comes after the cursor in the query's order.
bool comesAfter(const CompiledQuery& q, int64_t id, const uint8_t* data, std::size_t size, const PageCursor& after) {
  if (!q.orders.empty()) {
    const COrder& o = q.orders.front();
    const int c = compareKeys(sortKeyOf(CheckedView(*q.entity, id, data, size), o),
                              SortKey{after.null, after.i, after.d, {}}, o.property->type);
    if (c != 0) return o.descending ? c < 0 : c > 0;
  }
  return id > after.id;
}

// Up to `limit` matches (0: all) that come after the cursor. With one sort key the order kept
// for the query (made now when there is none for the records as they stand) is searched for
// the cursor's place, reading the records of the ids it halves on, and only the page's records
// are read after it; otherwise every match is read in order and those up to the cursor passed.
std::vector<Match> runAfter(StoreImpl& s, const CompiledQuery& q, const PageCursor& after, uint64_t limit) {
  if (q.orders.size() > 1 || (!q.orders.empty() && q.orders.front().property->type == PropertyType::String)) {
    throw StoreError("query on " + q.entity->model->name +
                     ": a page after a row needs one integer, flag or real sort key, or none");
  }
  MDB_txn* txn = currentTxn(s);
  EntityInfo& e = *q.entity;
  std::vector<Match> out;
  if (const SortedOrders::Ids ids = q.orders.empty() ? nullptr : keptOrderIds(s, q, true)) {
    // Every id of an order kept for the records as they stand names a record.
    bool stored = true;
    const auto from = std::partition_point(ids->begin(), ids->end(), [&](int64_t id) {
      MDB_val v;
      if (!stored || !getRaw(txn, e, id, &v)) {
        stored = false;
        return false;
      }
      return !comesAfter(q, id, static_cast<const uint8_t*>(v.mv_data), v.mv_size, after);
    });
    if (stored) {
      for (auto at = from; at != ids->end() && (limit == 0 || out.size() < limit); ++at)
        appendIfMatches(txn, e, q, *at, out);
      return out;
    }
  }
  for (const Match& m : run(s, q, 0, 0)) {
    if (limit && out.size() >= limit) break;
    if (!out.empty() || comesAfter(q, m.id, m.data, m.size, after)) out.push_back(m);
  }
  return out;
}

}  // namespace

void queryVisitAfter(StoreImpl& store, const CompiledQuery& query, const PageCursor& after, uint64_t limit,
                     const std::function<void(int64_t, const uint8_t*, std::size_t)>& fn) {
  for (const auto& m : runAfter(store, query, after, limit)) fn(m.id, m.data, m.size);
}

std::shared_ptr<const CompiledQuery> compileQuery(StoreImpl& store, const QuerySpec& plan) {
  auto q = std::make_shared<CompiledQuery>();
  q->entity = &store.entity(plan.entityId);
  if (plan.condition) {
    q->condition = compileNode(*q->entity, *plan.condition);
    q->condition->source = plan.condition;
  }
  q->source = plan.condition;
  for (const auto& o : plan.orders) {
    const ModelProperty* p = q->entity->property(o.propertyId);
    if (!p || p->type == PropertyType::StringVector) {
      throw StoreError("query on " + q->entity->model->name + ": cannot order by property " +
                       std::to_string(o.propertyId));
    }
    q->orders.push_back(COrder{p, p->id.id - 1, o.descending});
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
      } else {
      const RelationInfo& rel = store.relation(l.number);
      if (rel.ownerEntity != q->entity->id || rel.targetEntity != link.target->id) {
        throw StoreError("query on " + q->entity->model->name + ": relation " +
                         std::to_string(l.number) + " does not lead to " + link.target->model->name);
      }
      link.relationId = l.number;
    }
    if (l.condition) link.condition = compileNode(*link.target, *l.condition);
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
  for (const auto& m : run(store, query, offset, limit, true)) ids.push_back(m.id);
  return ids;
}

std::vector<std::pair<int64_t, std::optional<std::string>>> queryIdsWithText(StoreImpl& store,
                                                                            const CompiledQuery& query,
                                                                            uint32_t propertyId) {
  const ModelProperty* p = query.entity->property(propertyId);
  if (!p || p->type != PropertyType::String) {
    throw StoreError("query on " + query.entity->model->name + ": property " + std::to_string(propertyId) +
                     " is no text");
  }
  std::vector<std::pair<int64_t, std::optional<std::string>>> out;
  for (const auto& m : run(store, query, 0, 0)) {
    if (!verifyProperties(m.data, m.size, &p, 1)) {
      throw CorruptRecordError("corrupt record of " + query.entity->model->name);
    }
    const auto text = RecordView(m.data, m.size).getString(propertyId - 1);
    out.emplace_back(m.id, text ? std::optional<std::string>(*text) : std::nullopt);
  }
  return out;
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
      if (auto key = equalityKey(*query.entity, c)) return checkedIndexCount(txn, *key->first, key->second);
    }
  }
  // What the entity's summary answers reads no record (a list's recycle bin count after every
  // batch action, say), as in queryCountMany.
  if (query.links.empty() && query.entity->summary && query.source) {
    const std::vector<const ConditionNode*> asked{query.source.get()};
    std::vector<uint64_t> got(1, 0);
    std::vector<bool> gotAnswer(1, false);
    summaryCount(store, *query.entity, asked, got, gotAnswer);
    if (gotAnswer[0]) return got[0];
  }
  std::vector<Match> matches;
  uint64_t exact = 0;
  collect(store, txn, *query.entity, query.condition, query.links, 0, matches, &exact);
  return matches.empty() ? exact : matches.size();
}

std::vector<uint64_t> queryCountMany(StoreImpl& store,
                                     const std::vector<const CompiledQuery*>& queries) {
  std::vector<uint64_t> counts(queries.size(), 0);
  if (queries.empty()) return counts;
  EntityInfo& e = *queries.front()->entity;
  for (const CompiledQuery* q : queries) {
    if (q->entity != &e) throw StoreError("one pass counts queries of one entity only");
  }
  MDB_txn* txn = currentTxn(store);
  // What the entity's summary answers needs no pass over the records.
  std::vector<bool> answered(queries.size(), false);
  if (e.summary) {
    std::vector<std::size_t> linkFree;
    std::vector<const ConditionNode*> asked;
    for (std::size_t i = 0; i < queries.size(); ++i) {
      if (!queries[i]->links.empty()) continue;
      linkFree.push_back(i);
      asked.push_back(queries[i]->source.get());
    }
    std::vector<uint64_t> got(asked.size(), 0);
    std::vector<bool> gotAnswer(asked.size(), false);
    if (!asked.empty()) summaryCount(store, e, asked, got, gotAnswer);
    for (std::size_t j = 0; j < asked.size(); ++j) {
      if (!gotAnswer[j]) continue;
      counts[linkFree[j]] = got[j];
      answered[linkFree[j]] = true;
    }
  }
  LookupCache cache;
  struct Member {
    std::size_t index;
    const CompiledQuery* query;
    Prepared prepared;
  };
  // Queries with the same candidates (often the same index key) share one walk
  // along them during the pass.
  struct Group {
    bool all = false;
    std::vector<int64_t> ids;
    std::size_t next = 0;  // first candidate not yet passed by the scan
    std::vector<Member> members;
  };
  std::vector<Group> groups;
  std::size_t candidateTotal = 0;
  bool all = false;
  for (std::size_t i = 0; i < queries.size(); ++i) {
    if (answered[i]) continue;
    const CompiledQuery& q = *queries[i];
    Prepared p = prepare(store, txn, e, q.condition, q.links, &cache);
    if (p.none || (!p.candidates.all && p.candidates.ids.empty())) continue;
    auto group = std::find_if(groups.begin(), groups.end(), [&](const Group& g) {
      return g.all == p.candidates.all && g.ids == p.candidates.ids;
    });
    if (group == groups.end()) {
      groups.push_back(Group{p.candidates.all, p.candidates.ids, 0, {}});
      group = groups.end() - 1;
      all = all || group->all;
      candidateTotal += group->ids.size();
    }
    group->members.push_back(Member{i, &q, std::move(p)});
  }
  if (groups.empty()) return counts;
  std::vector<int64_t> ids;
  if (!all) {
    MDB_stat stat;
    check(mdb_stat(txn, e.dbi, &stat), "count records");
    // Reading most records by id costs more than one pass over all of them.
    all = candidateTotal > stat.ms_entries / 4;
    if (!all) {
      for (const auto& g : groups) ids.insert(ids.end(), g.ids.begin(), g.ids.end());
      sortUnique(ids);
    }
  }
  scan(txn, e, all, ids, [&](int64_t id, const uint8_t* data, std::size_t size) {
    std::optional<CheckedView> r;
    for (Group& g : groups) {
      if (!g.all) {
        while (g.next < g.ids.size() && g.ids[g.next] < id) ++g.next;
        if (g.next == g.ids.size() || g.ids[g.next] != id) continue;
      }
      if (!r) r.emplace(e, id, data, size);
      for (const Member& m : g.members)
        if (accepts(m.prepared, m.query->condition, *r)) ++counts[m.index];
    }
    return true;
  });
  return counts;
}

}  // namespace objectstore::detail
