// Index keys, the look-ups of index entries with their checks, and counts.

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "record_verify.h"
#include "store_shared.h"

namespace objectstore::detail {

// ---- index keys ----

IndexKey keyOfInt(int64_t v) {
  IndexKey k;
  encodeId(static_cast<int64_t>(static_cast<uint64_t>(v) ^ (1ull << 63)), k.data());
  return k;
}

IndexKey keyOfDouble(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  bits = (bits & (1ull << 63)) ? ~bits : bits ^ (1ull << 63);
  IndexKey k;
  encodeId(static_cast<int64_t>(bits), k.data());
  return k;
}

IndexKey keyOfText(std::string_view text) {
  // FNV-1a with a final mix: stable across builds, as the keys are stored.
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  IndexKey k;
  encodeId(static_cast<int64_t>(h), k.data());
  return k;
}

bool indexKeyOf(const IndexInfo& index, const RecordView& record, IndexKey* key) {
  switch (index.property->type) {
    case PropertyType::Long:
    case PropertyType::Relation: {
      auto v = record.getLong(index.slot);
      if (!v || (index.skipZero && *v == 0)) return false;
      *key = keyOfInt(*v);
      return true;
    }
    case PropertyType::Bool: {
      auto v = record.getBool(index.slot);
      if (!v || (index.skipZero && !*v)) return false;
      *key = keyOfInt(*v ? 1 : 0);
      return true;
    }
    case PropertyType::Double: {
      auto v = record.getDouble(index.slot);
      if (!v || (index.skipZero && *v == 0)) return false;
      *key = keyOfDouble(*v);
      return true;
    }
    case PropertyType::String: {
      auto v = record.getString(index.slot);
      if (!v) return false;
      *key = keyOfText(*v);
      return true;
    }
    case PropertyType::StringVector:
      return false;
  }
  return false;
}

namespace {

// All ids under the cursor's current key; `current` is the value it points at.
// A key with a single value has no duplicate page, so GET_MULTIPLE is only
// used for keys with several.
void collectDups(MDB_cursor* cursor, const MDB_val& current, std::vector<int64_t>& out) {
  std::size_t count = 0;
  check(mdb_cursor_count(cursor, &count), "read index");
  if (count <= 1) {
    if (current.mv_size == 8) out.push_back(decodeId(current.mv_data));
    return;
  }
  const std::size_t target = out.size() + count;
  MDB_val k, v;
  StoreImpl* store = storeOf(mdb_cursor_txn(cursor));
  auto fits = [&] {
    if (!store || store->valueFits(v)) return true;
    store->reportDamage("a damaged page of ids in an index or relation");
    throw StoreCorruptError("a damaged page of ids in an index or relation");
  };
  int rc = mdb_cursor_get(cursor, &k, &v, MDB_GET_MULTIPLE);
  while (rc == 0 && fits() && out.size() < target) {
    const auto* p = static_cast<const uint8_t*>(v.mv_data);
    for (std::size_t i = 0; i + 8 <= v.mv_size; i += 8) out.push_back(decodeId(p + i));
    rc = mdb_cursor_get(cursor, &k, &v, MDB_NEXT_MULTIPLE);
  }
  if (rc != 0 && rc != MDB_NOTFOUND) check(rc, "read index");
}

}  // namespace

void lookupDups(MDB_txn* txn, MDB_dbi dbi, const uint8_t* key, std::vector<int64_t>& out) {
  Cursor cursor(txn, dbi);
  MDB_val k = valOf(key, 8), v;
  int rc = mdb_cursor_get(cursor.c, &k, &v, MDB_SET_KEY);
  if (rc == MDB_NOTFOUND) return;
  check(rc, "read index");
  collectDups(cursor.c, v, out);
}

namespace {

// The bytes of the record an index entry names, as its check reads them: present and within
// its page, checksum cut off but not computed. The check reads the indexed fields only (each
// verified); what a query goes on to read of the record is read with its checksum then. Reading
// the whole record for its checksum here cost four times as much (it is mostly not in cache).
bool entryRecord(MDB_cursor* records, const EntityInfo& e, int64_t id, MDB_val* out) {
  MDB_val k = valOf(&id, sizeof id);
  const int rc = mdb_cursor_get(records, &k, out, MDB_SET);
  if (rc == MDB_NOTFOUND) return false;
  check(rc, "read record");
  if (out->mv_size < kChecksumSize + 8 || !e.store->valueFits(*out)) {
    derivedDamage(*e.store, "corrupt record of " + e.model->name + " (object " + std::to_string(id) + ")");
  }
  out->mv_size -= kChecksumSize;
  return true;
}

// Checks the entries of one index key, ids[from..] of `ids`: each names a record whose value
// gives that key, and they ascend (an id changed into its neighbour's would otherwise count
// one record twice).
template <class KeyOf>
void checkEntries(MDB_txn* txn, const EntityInfo& e, const char* index, const uint8_t* key,
                  std::size_t keySize, const std::vector<int64_t>& ids, std::size_t from,
                  KeyOf&& keyOf) {
  std::string have;
  if (from == ids.size()) return;
  // One cursor for the ascending ids: LMDB looks for the next one on the page it is on first.
  Cursor records(txn, e.dbi);
  for (std::size_t i = from; i < ids.size(); ++i) {
    const int64_t id = ids[i];
    auto damage = [&](const char* why) {
      derivedDamage(*e.store, "an entry of the index " + std::string(index) + " of " + e.model->name +
                                  " (object " + std::to_string(id) + ") " + why);
    };
    if (i > from && ids[i - 1] >= id) damage("is out of order");
    MDB_val v;
    if (!entryRecord(records.c, e, id, &v)) damage("names no record");
    if (!keyOf(static_cast<const uint8_t*>(v.mv_data), v.mv_size, have) || have.size() != keySize ||
        std::memcmp(have.data(), key, keySize) != 0) {
      damage("does not match its record");
    }
  }
}

void checkOneEntry(MDB_txn* txn, const IndexInfo& index, const MDB_val& k, const MDB_val& v);

void checkBesideMissingKey(MDB_txn* txn, const IndexInfo& index, const uint8_t* key) {
  besideMissingKey(txn, index.dbi, key, 8,
                   [&](const MDB_val& k, const MDB_val& v) { checkOneEntry(txn, index, k, v); });
}

}  // namespace

bool recordGivesKey(const IndexInfo& index, const IndexKey& key, const uint8_t* data, std::size_t size) {
  const ModelProperty* p = index.property;
  IndexKey k;
  return verifyProperties(data, size, &p, 1) && indexKeyOf(index, RecordView(data, size), &k) && k == key;
}

void checkIndexEntries(MDB_txn* txn, const IndexInfo& index, const uint8_t* key,
                       const std::vector<int64_t>& ids, std::size_t from) {
  // The summary of the records holds the value of each: no record has to be read for it.
  if (summaryGivesKeys(*index.entity->store, txn, *index.entity, {index.property}, key, 8, ids, from)) return;
  checkEntries(txn, *index.entity, index.property->name.c_str(), key, 8, ids, from,
               [&](const uint8_t* data, std::size_t size, std::string& out) {
                 IndexKey k;
                 std::memcpy(k.data(), key, 8);
                 if (!recordGivesKey(index, k, data, size)) return false;
                 out.assign(reinterpret_cast<const char*>(key), 8);
                 return true;
               });
}

void indexLookupUnchecked(MDB_txn* txn, const IndexInfo& index, const IndexKey& key,
                          std::vector<int64_t>& out) {
  const std::size_t from = out.size();
  lookupDups(txn, index.dbi, key.data(), out);
  if (out.size() == from) checkBesideMissingKey(txn, index, key.data());
}

void indexLookupManyUnchecked(MDB_txn* txn, const IndexInfo& index, std::vector<IndexKey> keys,
                              std::vector<std::pair<int64_t, IndexKey>>& out) {
  // In key order through one cursor: LMDB finds a key on the leaf page the cursor stands on
  // without descending from the root, and no cursor is opened per key. The keys are ordered as
  // big-endian integers, which is their byte order, without comparing them byte by byte.
  const auto bigEndian = [](uint64_t v) {
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return v;
  };
  std::vector<uint64_t> order(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    uint64_t v;
    std::memcpy(&v, keys[i].data(), 8);
    order[i] = bigEndian(v);
  }
  std::sort(order.begin(), order.end());
  order.erase(std::unique(order.begin(), order.end()), order.end());
  keys.resize(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    const uint64_t v = bigEndian(order[i]);
    std::memcpy(keys[i].data(), &v, 8);
  }
  Cursor cursor(txn, index.dbi);
  std::vector<int64_t> ids;
  for (const IndexKey& key : keys) {
    MDB_val k = valOf(key.data(), key.size()), v;
    const int rc = mdb_cursor_get(cursor.c, &k, &v, MDB_SET_KEY);
    if (rc == MDB_NOTFOUND) {
      checkBesideMissingKey(txn, index, key.data());
      continue;
    }
    check(rc, "read index");
    ids.clear();
    collectDups(cursor.c, v, ids);
    if (ids.empty()) checkBesideMissingKey(txn, index, key.data());
    for (int64_t id : ids) out.emplace_back(id, key);
  }
}

namespace {

void checkOneEntry(MDB_txn* txn, const IndexInfo& index, const MDB_val& k, const MDB_val& v) {
  if (k.mv_size != 8 || v.mv_size != 8) {
    derivedDamage(*index.entity->store, "a damaged entry in the index " + index.property->name);
  }
  checkIndexEntries(txn, index, static_cast<const uint8_t*>(k.mv_data), {decodeId(v.mv_data)});
}

}  // namespace

void derivedDamage(StoreImpl& store, const std::string& what) {
  store.reportDamage(what);
  throw StoreCorruptError("the store is damaged: " + what);
}

bool recordExists(MDB_txn* txn, const EntityInfo& e, int64_t id) {
  MDB_val k = valOf(&id, sizeof id), v;
  const int rc = mdb_get(txn, e.dbi, &k, &v);
  if (rc == MDB_NOTFOUND) return false;
  check(rc, "read record");
  return true;
}

void indexLookup(MDB_txn* txn, const IndexInfo& index, const IndexKey& key,
                 std::vector<int64_t>& out) {
  const std::size_t from = out.size();
  indexLookupUnchecked(txn, index, key, out);
  checkIndexEntries(txn, index, key.data(), out, from);
}

// How many entries a key holds is checked at every opening (the walk over the pages compares
// every table's and every key's count of entries with what they hold), and an id damaged in
// one of them does not change it. What a checked count still has to find is a key damaged into
// this one: it brings all the entries of its node along, so the first of them tells (its
// record holds another value). Reading every record of the key as well cost 10 to 15 ms for
// 10,000 entries, against a microsecond for this.
std::size_t checkedIndexCount(MDB_txn* txn, const IndexInfo& index, const IndexKey& key) {
  Cursor cursor(txn, index.dbi);
  MDB_val k = valOf(key.data(), 8), v;
  const int rc = mdb_cursor_get(cursor.c, &k, &v, MDB_SET_KEY);
  if (rc == MDB_NOTFOUND) {
    checkBesideMissingKey(txn, index, key.data());
    return 0;
  }
  check(rc, "read index");
  checkOneEntry(txn, index, k, v);
  std::size_t n = 0;
  check(mdb_cursor_count(cursor.c, &n), "count index");
  return n;
}

bool indexRange(MDB_txn* txn, const IndexInfo& index, const IndexKey& low, const IndexKey& high,
                std::size_t maxCount, std::vector<int64_t>& out) {
  // The keys just outside the range, as a look-up's that misses (a key of the range damaged
  // into one beyond it stands there).
  Cursor cursor(txn, index.dbi);
  MDB_val k = valOf(low.data(), 8), v;
  int rc = mdb_cursor_get(cursor.c, &k, &v, MDB_SET_RANGE);
  {
    MDB_val before = k, beforeValue = v;
    int at = rc == 0 ? mdb_cursor_get(cursor.c, &before, &beforeValue, MDB_PREV_NODUP)
                     : mdb_cursor_get(cursor.c, &before, &beforeValue, MDB_LAST);
    if (at == 0) checkOneEntry(txn, index, before, beforeValue);
    else if (at != MDB_NOTFOUND) check(at, "read index");
    k = valOf(low.data(), 8);
    rc = mdb_cursor_get(cursor.c, &k, &v, MDB_SET_RANGE);
  }
  while (rc == 0) {
    if (k.mv_size != 8 || std::memcmp(k.mv_data, high.data(), 8) > 0) {
      checkOneEntry(txn, index, k, v);
      break;
    }
    const std::size_t from = out.size();
    collectDups(cursor.c, v, out);
    checkIndexEntries(txn, index, static_cast<const uint8_t*>(k.mv_data), out, from);
    if (out.size() > maxCount) return false;
    rc = mdb_cursor_get(cursor.c, &k, &v, MDB_NEXT_NODUP);
  }
  if (rc != 0 && rc != MDB_NOTFOUND) check(rc, "read index");
  return true;
}

void indexWalk(MDB_txn* txn, const IndexInfo& index, bool descending,
               const std::function<bool(const std::vector<int64_t>&)>& fn) {
  Cursor cursor(txn, index.dbi);
  MDB_val k, v;
  std::vector<int64_t> ids;
  int rc = mdb_cursor_get(cursor.c, &k, &v, descending ? MDB_LAST : MDB_FIRST);
  while (rc == 0) {
    // The multiple read starts at the page of the cursor: from the first id of the key.
    check(mdb_cursor_get(cursor.c, &k, &v, MDB_FIRST_DUP), "read index");
    ids.clear();
    collectDups(cursor.c, v, ids);
    if (k.mv_size != 8) derivedDamage(*index.entity->store, "a damaged key in the index " + index.property->name);
    checkIndexEntries(txn, index, static_cast<const uint8_t*>(k.mv_data), ids, 0);
    if (!fn(ids)) return;
    if (descending) {
      check(mdb_cursor_get(cursor.c, &k, &v, MDB_FIRST_DUP), "read index");
      rc = mdb_cursor_get(cursor.c, &k, &v, MDB_PREV_NODUP);
    } else {
      rc = mdb_cursor_get(cursor.c, &k, &v, MDB_NEXT_NODUP);
    }
  }
  if (rc != MDB_NOTFOUND) check(rc, "read index");
}

std::size_t indexEntries(MDB_txn* txn, const IndexInfo& index) {
  MDB_stat stat;
  check(mdb_stat(txn, index.dbi, &stat), "count index");
  return stat.ms_entries;
}

std::size_t indexCount(MDB_txn* txn, const IndexInfo& index, const IndexKey& key, int64_t* only) {
  Cursor cursor(txn, index.dbi);
  MDB_val k = valOf(key.data(), 8), v;
  int rc = mdb_cursor_get(cursor.c, &k, &v, MDB_SET_KEY);
  if (rc == MDB_NOTFOUND) return 0;
  check(rc, "read index");
  std::size_t n = 0;
  check(mdb_cursor_count(cursor.c, &n), "count index");
  if (only && n == 1 && v.mv_size == 8) *only = decodeId(v.mv_data);
  return static_cast<std::size_t>(n);
}

bool compositeKeyOf(const CompositeIndexInfo& index, const RecordView& record, std::string* key) {
  key->clear();
  for (const ModelProperty* p : index.properties) {
    std::optional<int64_t> v;
    if (p->type == PropertyType::Bool) {
      if (auto b = record.getBool(p->id.id - 1)) v = *b ? 1 : 0;
    } else {
      v = record.getLong(p->id.id - 1);
    }
    if (!v) return false;
    const IndexKey part = keyOfInt(*v);
    key->append(reinterpret_cast<const char*>(part.data()), part.size());
  }
  return true;
}

void compositeLookup(MDB_txn* txn, const CompositeIndexInfo& index, const std::string& key,
                     std::vector<int64_t>& out) {
  Cursor cursor(txn, index.dbi);
  MDB_val k = valOf(key.data(), key.size()), v;
  const int rc = mdb_cursor_get(cursor.c, &k, &v, MDB_SET_KEY);
  if (rc == MDB_NOTFOUND) return;
  check(rc, "read index");
  const std::size_t from = out.size();
  collectDups(cursor.c, v, out);
  if (summaryGivesKeys(*index.entity->store, txn, *index.entity, index.properties,
                       reinterpret_cast<const uint8_t*>(key.data()), key.size(), out, from)) {
    return;
  }
  const std::string name = std::to_string(index.model->id.id);
  checkEntries(txn, *index.entity, name.c_str(), reinterpret_cast<const uint8_t*>(key.data()), key.size(),
               out, from, [&](const uint8_t* data, std::size_t size, std::string& have) {
                 const auto& props = index.properties;
                 return verifyProperties(data, size, props.data(), props.size()) &&
                        compositeKeyOf(index, RecordView(data, size), &have);
               });
}

std::size_t compositeCount(MDB_txn* txn, const CompositeIndexInfo& index, const std::string& key) {
  Cursor cursor(txn, index.dbi);
  MDB_val k = valOf(key.data(), key.size()), v;
  const int rc = mdb_cursor_get(cursor.c, &k, &v, MDB_SET_KEY);
  if (rc == MDB_NOTFOUND) return 0;
  check(rc, "read index");
  std::size_t n = 0;
  check(mdb_cursor_count(cursor.c, &n), "count index");
  return n;
}

}  // namespace objectstore::detail
