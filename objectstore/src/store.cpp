#include "objectstore/store.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <bit>
#include <filesystem>
#include <set>
#include <system_error>

#include "record_verify.h"
#include "store_impl.h"

namespace objectstore {

namespace detail {

namespace {

std::mutex& registryMutex() {
  static std::mutex m;
  return m;
}

std::set<std::string>& openDirectories() {
  static std::set<std::string> dirs;
  return dirs;
}

// Text index blocks changed by a write transaction, written once when it ends (or before a
// search of the same transaction reads them): a record changes about a hundred slices.
struct TextPending {
  std::map<std::pair<const TextIndexInfo*, int64_t>, std::string> blocks;
};

struct Frame {
  StoreImpl* store;
  MDB_txn* txn;
  TxMode mode;
  std::unique_ptr<TextPending> text;
};

thread_local std::vector<Frame> frames;

Frame* currentFrame(const StoreImpl* store) {
  for (auto it = frames.rbegin(); it != frames.rend(); ++it)
    if (it->store == store) return &*it;
  return nullptr;
}

// Tells the entity's summary that record `id` was stored as `data`.
void summaryStored(EntityInfo& e, int64_t id, const uint8_t* data, std::size_t size) {
  if (e.summary) summaryTouchedWith(*e.summary, id, data, size);
}

// The store of a transaction of the calling thread.
StoreImpl* storeOf(MDB_txn* txn) {
  for (auto it = frames.rbegin(); it != frames.rend(); ++it)
    if (it->txn == txn) return it->store;
  return nullptr;
}

MDB_val valOf(const void* p, std::size_t n) {
  MDB_val v;
  v.mv_size = n;
  v.mv_data = const_cast<void*>(p);
  return v;
}

void writeTextBlock(MDB_txn* txn, MDB_dbi dbi, int64_t block, const std::string& bits) {
  MDB_val k = valOf(&block, sizeof block);
  if (std::all_of(bits.begin(), bits.end(), [](char c) { return c == 0; })) {
    const int rc = mdb_del(txn, dbi, &k, nullptr);
    if (rc != MDB_NOTFOUND) check(rc, "update text index");
    return;
  }
  MDB_val v = valOf(nullptr, bits.size());
  check(mdb_put(txn, dbi, &k, &v, MDB_RESERVE), "write text index");
  std::memcpy(v.mv_data, bits.data(), bits.size());
}

void flushFrame(Frame& f) {
  if (!f.text) return;
  for (const auto& [key, bits] : f.text->blocks) writeTextBlock(f.txn, key.first->dbi, key.second, bits);
  f.text.reset();
}

constexpr unsigned kMaxIdleReaders = 8;
constexpr int kMaxGrowRetries = 10;

MDB_txn* acquireReader(StoreImpl& s) {
  {
    std::lock_guard lock(s.readersMutex);
    if (!s.idleReaders.empty()) {
      MDB_txn* txn = s.idleReaders.back();
      s.idleReaders.pop_back();
      int rc = mdb_txn_renew(txn);
      if (rc == 0) return txn;
      mdb_txn_abort(txn);
    }
  }
  MDB_txn* txn = nullptr;
  check(mdb_txn_begin(s.env, nullptr, MDB_RDONLY, &txn), "begin read transaction");
  return txn;
}

void releaseReader(StoreImpl& s, MDB_txn* txn) {
  mdb_txn_reset(txn);
  std::lock_guard lock(s.readersMutex);
  if (s.idleReaders.size() < kMaxIdleReaders) {
    s.idleReaders.push_back(txn);
  } else {
    mdb_txn_abort(txn);
  }
}

void dropIdleReaders(StoreImpl& s) {
  std::lock_guard lock(s.readersMutex);
  for (MDB_txn* txn : s.idleReaders) mdb_txn_abort(txn);
  s.idleReaders.clear();
}

uint64_t usedBytes(StoreImpl& s, uint64_t* mapSize) {
  MDB_envinfo info;
  MDB_stat stat;
  mdb_env_info(s.env, &info);
  mdb_env_stat(s.env, &stat);
  *mapSize = info.me_mapsize;
  return (static_cast<uint64_t>(info.me_last_pgno) + 1) * stat.ms_psize;
}

}  // namespace

// LMDB maps the data file anew when the map grows.
void locateMap(StoreImpl& s) {
  const auto mapping = mappingOf(s.directory);
  s.mapStart = mapping ? mapping->first : 0;
  s.mapEnd = mapping ? mapping->second : 0;
  MDB_stat stat;
  s.pageSize = mdb_env_stat(s.env, &stat) == 0 ? stat.ms_psize : 0;
}

bool StoreImpl::valueFits(const MDB_val& value) const {
  const auto at = reinterpret_cast<uintptr_t>(value.mv_data);
  if (mapStart == 0 || pageSize == 0 || at < mapStart || at >= mapEnd) return true;
  // Past the end of the file the map ends the process (SIGBUS); the file may have grown.
  auto inFile = [&](uint64_t end) {
    if (end <= fileBytes.load(std::memory_order_relaxed)) return true;
    struct stat st {};
    int fd = -1;
    if (mdb_env_get_fd(env, &fd) == 0 && ::fstat(fd, &st) == 0) {
      fileBytes.store(static_cast<uint64_t>(st.st_size), std::memory_order_relaxed);
    }
    return end <= fileBytes.load(std::memory_order_relaxed);
  };
  const uint64_t offset = at - mapStart, page = offset / pageSize;
  uint64_t end = (page + 1) * pageSize;
  if (!inFile(end)) return false;
  // A value that starts right after a page header is on overflow pages when the header says
  // so (the values of a node start after the node's header and key).
  constexpr uint64_t kHeader = 16;
  constexpr uint16_t kOverflow = 0x04;
  if (offset % pageSize == kHeader) {
    const auto* header = reinterpret_cast<const uint8_t*>(mapStart + page * pageSize);
    uint16_t flags = 0;
    uint32_t pages = 0;
    std::memcpy(&flags, header + 10, 2);
    std::memcpy(&pages, header + 12, 4);
    if (flags & kOverflow) end = (page + std::max<uint32_t>(pages, 1)) * pageSize;
  }
  return value.mv_size <= end - offset && inFile(end);
}

namespace {

// Doubles the map; no transaction of this process may be active, which the
// exclusive lock guarantees (every outermost transaction holds it shared).
void growMap(StoreImpl& s, uint64_t atLeast) {
  std::unique_lock lock(s.mapMutex);
  dropIdleReaders(s);
  uint64_t mapSize = 0;
  usedBytes(s, &mapSize);
  uint64_t next = std::max<uint64_t>(mapSize * 2, atLeast);
  check(mdb_env_set_mapsize(s.env, next), "grow the store map");
  locateMap(s);
}

void adoptMapSize(StoreImpl& s) {
  std::unique_lock lock(s.mapMutex);
  dropIdleReaders(s);
  check(mdb_env_set_mapsize(s.env, 0), "adopt the store map size");
  locateMap(s);
}

// Begins an outermost write transaction. Another process may have grown the
// map since this one last looked (a store written by another copy of the
// program before this one opened it): adopt the new size and begin again.
MDB_txn* beginWrite(StoreImpl& s, std::shared_lock<std::shared_mutex>* held) {
  for (;;) {
    MDB_txn* txn = nullptr;
    const int rc = mdb_txn_begin(s.env, nullptr, 0, &txn);
    if (rc == 0) {
      ++s.writeTx;
      return txn;
    }
    if (rc != MDB_MAP_RESIZED) check(rc, "begin write transaction");
    if (held) held->unlock();
    {
      std::unique_lock lock(s.mapMutex);
      dropIdleReaders(s);
      check(mdb_env_set_mapsize(s.env, 0), "adopt the store map size");
      locateMap(s);
    }
    if (held) {
      held->lock();
      if (s.closed) throw StoreError("the store is closed");
    }
  }
}

void persistLastIds(StoreImpl& s, MDB_txn* txn) {
  for (auto& [id, e] : s.entities) {
    if (!e.lastIdDirty) continue;
    std::string key = "S" + std::to_string(id);
    MDB_val k = valOf(key.data(), key.size());
    MDB_val v = valOf(&e.lastId, sizeof e.lastId);
    check(mdb_put(txn, s.meta, &k, &v, 0), "store the id sequence");
    e.lastIdDirty = false;
  }
}

// Damage that LMDB met inside a transaction is marked as damage a check found.
void markLmdbDamage(StoreImpl& s, const StoreError& e) {
  if (e.code() == MDB_CORRUPTED || e.code() == MDB_PAGE_NOTFOUND) s.reportDamage(e.what());
}

void runWriteOutermost(StoreImpl& s, bool retryable, const std::function<void()>& fn) {
  for (int attempt = 0;; ++attempt) {
    {
      // Keep at least half the map free at the start of a write, so that
      // only a single very large transaction can fill it.
      uint64_t mapSize = 0;
      const uint64_t used = usedBytes(s, &mapSize);
      if (used * 2 > mapSize) growMap(s, used * 4);
    }
    std::shared_lock lock(s.mapMutex);
    if (s.closed) throw StoreError("the store is closed");
    MDB_txn* txn = beginWrite(s, &lock);
    summariesBegin(s);
    frames.push_back(Frame{&s, txn, TxMode::Write, nullptr});
    ++s.activeTransactions;
    bool full = false;
    try {
      fn();
      flushFrame(frames.back());
      persistLastIds(s, txn);
      summariesPrepare(s, txn);
    } catch (const StoreError& e) {
      frames.pop_back();
      --s.activeTransactions;
      mdb_txn_abort(txn);
      markLmdbDamage(s, e);
      if (e.code() != MDB_MAP_FULL) throw;
      lock.unlock();
      growMap(s, 0);
      if (!retryable || attempt >= kMaxGrowRetries) {
        throw StoreError("the store was full; it has been grown, nothing was stored", MDB_MAP_FULL);
      }
      full = true;
    } catch (...) {
      frames.pop_back();
      --s.activeTransactions;
      mdb_txn_abort(txn);
      throw;
    }
    if (!full) {
      frames.pop_back();
      --s.activeTransactions;
      const int rc = summariesCommit(s, txn);
      if (rc == 0) return;
      if (rc != MDB_MAP_FULL) check(rc, "commit");
      // fn has finished and cannot be undone: report instead of running it again.
      lock.unlock();
      growMap(s, 0);
      throw StoreError("the store was full; it has been grown, nothing was stored", MDB_MAP_FULL);
    }
    // The map filled up inside fn, which undid its changes: run it again.
  }
}

}  // namespace

void check(int rc, const char* what) {
  if (rc == 0) return;
  // LMDB met a page it cannot use: damage the check at the opening did not see.
  if (rc == MDB_CORRUPTED || rc == MDB_PAGE_NOTFOUND) {
    throw StoreCorruptError(std::string(what) + ": " + mdb_strerror(rc), rc);
  }
  throw StoreError(std::string(what) + ": " + mdb_strerror(rc), rc);
}


EntityInfo& StoreImpl::entity(uint32_t entityId) {
  auto it = entities.find(entityId);
  if (it == entities.end()) throw StoreError("unknown entity id " + std::to_string(entityId));
  return it->second;
}

RelationInfo& StoreImpl::relation(uint32_t relationId) {
  auto it = relations.find(relationId);
  if (it == relations.end()) throw StoreError("unknown relation id " + std::to_string(relationId));
  return it->second;
}

MDB_txn* currentTxn(StoreImpl& store) {
  Frame* f = currentFrame(&store);
  if (!f) throw StoreError("no transaction");
  return f->txn;
}

bool inWriteTransaction(StoreImpl& store) {
  Frame* f = currentFrame(&store);
  return f && f->mode == TxMode::Write;
}

void flushTextIndexes(StoreImpl& store) {
  Frame* f = currentFrame(&store);
  if (f && f->mode == TxMode::Write) flushFrame(*f);
}

namespace {

// The bits of one block of a text index as this write transaction leaves them.
std::string& pendingTextBlock(StoreImpl& s, MDB_txn* txn, const TextIndexInfo& ix, int64_t block) {
  Frame* f = currentFrame(&s);
  if (!f->text) f->text = std::make_unique<TextPending>();
  auto [it, added] = f->text->blocks.try_emplace({&ix, block});
  if (added) {
    MDB_val k = valOf(&block, sizeof block), v;
    const int rc = mdb_get(txn, ix.dbi, &k, &v);
    if (rc == 0 && v.mv_size == kTextBlockBytes) {
      it->second.assign(static_cast<const char*>(v.mv_data), v.mv_size);
    } else {
      if (rc != 0 && rc != MDB_NOTFOUND) check(rc, "read text index");
      it->second.assign(kTextBlockBytes, '\0');
    }
  }
  return it->second;
}

void setTextBits(std::string& bits, int64_t id, const std::vector<uint32_t>& slices, bool on) {
  const auto local = static_cast<std::size_t>(id % kTextBlockIds);
  const auto mask = static_cast<char>(1u << (local % 8));
  for (uint32_t slice : slices) {
    char& byte = bits[slice * kTextSliceBytes + local / 8];
    byte = on ? static_cast<char>(byte | mask) : static_cast<char>(byte & ~mask);
  }
}

// Replaces a record's bits in every text index of its entity (old or new may be absent).
void updateTextIndexes(StoreImpl& s, MDB_txn* txn, const EntityInfo& e, int64_t id,
                       const RecordView* oldRecord, const RecordView* newRecord) {
  thread_local std::vector<uint32_t> before, after;
  for (const auto& ix : e.texts) {
    // A write that leaves the texts alone (a pin, a bin, an assignment) leaves the bits alone:
    // no slices are cut and sorted.
    if (oldRecord && newRecord &&
        std::all_of(ix.properties.begin(), ix.properties.end(), [&](const ModelProperty* p) {
          return oldRecord->getString(p->id.id - 1) == newRecord->getString(p->id.id - 1);
        }))
      continue;
    before.clear();
    after.clear();
    // Unsorted: clearing the old bits and then setting the new ones gives the same bits in any
    // order and with repeats, and a removal of thousands of records sorted each one's slices.
    if (oldRecord) recordTextSlices(ix, *oldRecord, before, false);
    if (newRecord) recordTextSlices(ix, *newRecord, after, false);
    if (before.empty() && after.empty()) continue;
    std::string& bits = pendingTextBlock(s, txn, ix, id / kTextBlockIds);
    setTextBits(bits, id, before, false);
    setTextBits(bits, id, after, true);
  }
}

void updateComposites(MDB_txn* txn, const EntityInfo& e, int64_t id, const RecordView* oldRecord,
                      const RecordView* newRecord) {
  for (const auto& ix : e.composites) {
    std::string before, after;
    const bool hadOld = oldRecord && compositeKeyOf(ix, *oldRecord, &before);
    const bool hasNew = newRecord && compositeKeyOf(ix, *newRecord, &after);
    if (hadOld && hasNew && before == after) continue;
    uint8_t idBytes[8];
    encodeId(id, idBytes);
    if (hadOld) {
      MDB_val k = valOf(before.data(), before.size()), v = valOf(idBytes, 8);
      const int rc = mdb_del(txn, ix.dbi, &k, &v);
      if (rc != MDB_NOTFOUND) check(rc, "update index");
    }
    if (hasNew) {
      MDB_val k = valOf(after.data(), after.size()), v = valOf(idBytes, 8);
      const int rc = mdb_put(txn, ix.dbi, &k, &v, MDB_NODUPDATA);
      if (rc != MDB_KEYEXIST) check(rc, "write index");
    }
  }
}

}  // namespace

MDB_txn* currentWriteTxn(StoreImpl& store) {
  Frame* f = currentFrame(&store);
  if (!f || f->mode != TxMode::Write) throw StoreError("no write transaction");
  return f->txn;
}

void runTx(StoreImpl& s, TxMode mode, bool atomic, const std::function<void()>& fn) {
  if (Frame* outer = currentFrame(&s)) {
    if (mode == TxMode::Write && outer->mode == TxMode::Read) {
      throw StoreError("a write inside a read transaction");
    }
    if (mode == TxMode::Write && atomic) {
      // The child sees the outer changes through the outer transaction only.
      flushFrame(*outer);
      MDB_txn* child = nullptr;
      check(mdb_txn_begin(s.env, outer->txn, 0, &child), "begin nested transaction");
      frames.push_back(Frame{&s, child, TxMode::Write, nullptr});
      try {
        fn();
        flushFrame(frames.back());
      } catch (...) {
        frames.pop_back();
        mdb_txn_abort(child);
        // What the summaries were handed may be undone: they read the records back instead.
        summariesUndone(s);
        throw;
      }
      frames.pop_back();
      check(mdb_txn_commit(child), "commit nested transaction");
      return;
    }
    fn();
    return;
  }
  if (mode == TxMode::Write) {
    runWriteOutermost(s, atomic, fn);
    return;
  }
  std::shared_lock lock(s.mapMutex);
  if (s.closed) throw StoreError("the store is closed");
  MDB_txn* txn = nullptr;
  for (;;) {
    try {
      txn = acquireReader(s);
      break;
    } catch (const StoreError& e) {
      if (e.code() != MDB_MAP_RESIZED) throw;
      lock.unlock();
      adoptMapSize(s);
      lock.lock();
    }
  }
  frames.push_back(Frame{&s, txn, TxMode::Read, nullptr});
  ++s.activeTransactions;
  try {
    fn();
  } catch (const StoreError& e) {
    frames.pop_back();
    --s.activeTransactions;
    releaseReader(s, txn);
    markLmdbDamage(s, e);
    throw;
  } catch (...) {
    frames.pop_back();
    --s.activeTransactions;
    releaseReader(s, txn);
    throw;
  }
  frames.pop_back();
  --s.activeTransactions;
  releaseReader(s, txn);
}

namespace {
thread_local std::vector<std::function<void()>> undoJournal;
thread_local int undoDepth = 0;
}  // namespace

void recordUndo(std::function<void()> undo) {
  if (undoDepth > 0) undoJournal.push_back(std::move(undo));
}

UndoScope::UndoScope() : mark_(undoJournal.size()) { ++undoDepth; }

UndoScope::~UndoScope() {
  --undoDepth;
  if (!done_) {
    while (undoJournal.size() > mark_) {
      auto undo = std::move(undoJournal.back());
      undoJournal.pop_back();
      undo();
    }
  }
}

void UndoScope::done() {
  done_ = true;
  // An inner scope's entries belong to the outer operation until it is done.
  if (undoDepth == 1) undoJournal.resize(mark_);
}

StoreRef lockStore(const WeakStoreRef& store) {
  StoreRef s = store.lock();
  if (!s || s->closed) throw StoreError("the store is closed");
  return s;
}

const BindingBase& bindingFor(StoreImpl& store, std::type_index type) {
  auto it = store.entitiesByType.find(type);
  if (it == store.entitiesByType.end()) {
    throw StoreError(std::string("entity class not in the model: ") + type.name());
  }
  return *it->second->binding;
}

uint32_t entityIdFor(StoreImpl& store, std::type_index type) {
  auto it = store.entitiesByType.find(type);
  if (it == store.entitiesByType.end()) {
    throw StoreError(std::string("entity class not in the model: ") + type.name());
  }
  return it->second->id;
}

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

void lookupDups(MDB_txn* txn, MDB_dbi dbi, const uint8_t* key, std::vector<int64_t>& out) {
  Cursor cursor(txn, dbi);
  MDB_val k = valOf(key, 8), v;
  int rc = mdb_cursor_get(cursor.c, &k, &v, MDB_SET_KEY);
  if (rc == MDB_NOTFOUND) return;
  check(rc, "read index");
  collectDups(cursor.c, v, out);
}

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

// A key damaged into another one keeps its place among its neighbours (their order is checked
// at the opening), so a look-up that misses it lands right next to it: fn(key, value) is called
// for one entry of the key after the place where `key` would stand (when that is not `key`
// itself) and of the key before that place. Every entry of a key moves with it.
template <class Fn>
void besideMissingKey(MDB_txn* txn, MDB_dbi dbi, const uint8_t* key, std::size_t keySize, Fn&& fn) {
  Cursor cursor(txn, dbi);
  MDB_val k = valOf(key, keySize), v;
  int rc = mdb_cursor_get(cursor.c, &k, &v, MDB_SET_RANGE);
  if (rc == 0) {
    if (k.mv_size == keySize && std::memcmp(k.mv_data, key, keySize) == 0) return;
    fn(k, v);
    rc = mdb_cursor_get(cursor.c, &k, &v, MDB_PREV_NODUP);
  } else if (rc == MDB_NOTFOUND) {
    rc = mdb_cursor_get(cursor.c, &k, &v, MDB_LAST);
  }
  if (rc == 0) fn(k, v);
  else if (rc != MDB_NOTFOUND) check(rc, "read index");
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

// ---- records ----

void StoreImpl::reportDamage(const std::string& what) {
  if (!damaged.exchange(true)) markDamaged(directory, what);
}

namespace {

// Whether the record holds `id` in its id field (the model makes `id` the first property).
// Read with every bound checked: the checksum has passed, but it does not prove that the
// bytes were written as a record.
bool recordHoldsId(const uint8_t* data, std::size_t size, int64_t id) {
  constexpr std::size_t slot = 0;
  auto read32 = [&](std::size_t at, uint32_t* v) {
    if (at > size || size - at < 4) return false;
    std::memcpy(v, data + at, 4);
    return true;
  };
  uint32_t root = 0, back = 0;
  if (!read32(0, &root) || !read32(root, &back)) return false;
  const int64_t vtable = static_cast<int64_t>(root) - static_cast<int32_t>(back);
  if (vtable < 0 || static_cast<uint64_t>(vtable) + 4 > size) return false;
  uint16_t vtableSize = 0, field = 0;
  std::memcpy(&vtableSize, data + vtable, 2);
  const std::size_t entry = 4 + 2 * slot;
  if (entry + 2 > vtableSize || static_cast<uint64_t>(vtable) + vtableSize > size) return false;
  std::memcpy(&field, data + vtable + entry, 2);
  if (field == 0 || root + std::size_t{field} + 8 > size) return false;
  int64_t stored = 0;
  std::memcpy(&stored, data + root + field, 8);
  return stored == id;
}

// Checks a stored value and cuts off its checksum. Damage is reported (and described in
// `why`): the store is refused at its next opening, even after a clean close.
bool soundRecord(const EntityInfo& e, const MDB_val& key, MDB_val& value, std::string* why = nullptr) {
  const char* damage = nullptr;
  int64_t id = 0;
  if (key.mv_size != sizeof id) {
    damage = "its key is damaged";
  } else if (!e.store->valueFits(value)) {
    damage = "its size reaches past its page";
  } else if (!unwrapRecord(value)) {
    damage = "its checksum does not match";
  } else {
    std::memcpy(&id, key.mv_data, sizeof id);
    if (!recordHoldsId(static_cast<const uint8_t*>(value.mv_data), value.mv_size, id)) {
      damage = "it is stored under another id than its own";
    }
  }
  if (!damage) return true;
  const std::string what = "corrupt record of " + e.model->name + ": " + damage;
  e.store->reportDamage(what);
  if (why) *why = what;
  return false;
}

}  // namespace

void checkedRecord(const EntityInfo& e, const MDB_val& key, MDB_val& value) {
  std::string why;
  if (!soundRecord(e, key, value, &why)) throw CorruptRecordError(why);
}

bool getRaw(MDB_txn* txn, const EntityInfo& e, int64_t id, MDB_val* out) {
  MDB_val k = valOf(&id, sizeof id);
  int rc = mdb_get(txn, e.dbi, &k, out);
  if (rc == MDB_NOTFOUND) return false;
  check(rc, "read record");
  checkedRecord(e, k, *out);
  return true;
}

namespace {

// The stored record for index maintenance: a damaged old record counts as none,
// so that it can still be replaced or removed; the damage is reported.
bool getRawTolerant(MDB_txn* txn, const EntityInfo& e, int64_t id, MDB_val* out) {
  MDB_val k = valOf(&id, sizeof id);
  int rc = mdb_get(txn, e.dbi, &k, out);
  if (rc == MDB_NOTFOUND) return false;
  check(rc, "read record");
  return soundRecord(e, k, *out);
}

const std::vector<const ModelProperty*>& indexedProperties(const EntityInfo& e) {
  return e.indexedProperties;
}

void putIndexEntry(MDB_txn* txn, const IndexInfo& ix, const IndexKey& key, int64_t id) {
  uint8_t idBytes[8];
  encodeId(id, idBytes);
  MDB_val k = valOf(key.data(), 8), v = valOf(idBytes, 8);
  int rc = mdb_put(txn, ix.dbi, &k, &v, MDB_NODUPDATA);
  if (rc != MDB_KEYEXIST) check(rc, "write index");
}

void deleteIndexEntry(MDB_txn* txn, const IndexInfo& ix, const IndexKey& key, int64_t id) {
  uint8_t idBytes[8];
  encodeId(id, idBytes);
  MDB_val k = valOf(key.data(), 8), v = valOf(idBytes, 8);
  int rc = mdb_del(txn, ix.dbi, &k, &v);
  if (rc != MDB_NOTFOUND) check(rc, "update index");
}

void checkUnique(MDB_txn* txn, const EntityInfo& e, const IndexInfo& ix, const IndexKey& key,
                 int64_t id, const RecordView& record) {
  // Read as stored: a put must still go through entries that are damaged.
  std::vector<int64_t> holders;
  lookupDups(txn, ix.dbi, key.data(), holders);
  for (int64_t other : holders) {
    if (other == id) continue;
    bool same = true;
    if (ix.property->type == PropertyType::String) {
      // A hash key: compare the texts themselves.
      MDB_val raw;
      if (!getRawTolerant(txn, e, other, &raw)) continue;
      const ModelProperty* p = ix.property;
      const auto* data = static_cast<const uint8_t*>(raw.mv_data);
      if (!verifyProperties(data, raw.mv_size, &p, 1)) continue;
      RecordView otherRecord(data, raw.mv_size);
      same = otherRecord.getString(ix.slot) == record.getString(ix.slot);
    }
    if (same) {
      throw UniqueViolationError("unique property " + e.model->name + "." + ix.property->name +
                                 " already holds this value (object " + std::to_string(other) +
                                 ")");
    }
  }
}

// Whether a record rewritten keeps the value it held under a unique index: no other record can
// hold that value, since its own write was checked against this one.
bool keepsUniqueValue(const IndexInfo& ix, const std::optional<RecordView>& old, const RecordView& record,
                      const IndexKey& key) {
  IndexKey oldKey;
  if (!old || !indexKeyOf(ix, *old, &oldKey) || oldKey != key) return false;
  // A text's key is a hash of it: the texts themselves decide.
  return ix.property->type != PropertyType::String || old->getString(ix.slot) == record.getString(ix.slot);
}

void removeRelationsOf(StoreImpl& s, MDB_txn* txn, const EntityInfo& e, int64_t id) {
  uint8_t idBytes[8];
  encodeId(id, idBytes);
  auto dropSide = [&](MDB_dbi from, MDB_dbi other) {
    std::vector<int64_t> peers;
    lookupDups(txn, from, idBytes, peers);
    if (peers.empty()) return;
    for (int64_t peer : peers) {
      uint8_t peerBytes[8];
      encodeId(peer, peerBytes);
      MDB_val k = valOf(peerBytes, 8), v = valOf(idBytes, 8);
      int rc = mdb_del(txn, other, &k, &v);
      if (rc != MDB_NOTFOUND) check(rc, "update relation");
    }
    MDB_val k = valOf(idBytes, 8);
    int rc = mdb_del(txn, from, &k, nullptr);
    if (rc != MDB_NOTFOUND) check(rc, "update relation");
  };
  for (uint32_t r : e.ownedRelations) {
    auto& rel = s.relation(r);
    dropSide(rel.forward, rel.backward);
  }
  for (uint32_t r : e.targetRelations) {
    auto& rel = s.relation(r);
    dropSide(rel.backward, rel.forward);
  }
}

}  // namespace

namespace {

// Reads the id sequence and the largest key of an entity from the state of
// the write transaction txn, once per outermost write transaction.
void syncSequence(StoreImpl& s, EntityInfo& e, MDB_txn* txn) {
  if (e.sequenceTx == s.writeTx) return;
  int64_t maxKey = 0;
  {
    Cursor cursor(txn, e.dbi);
    MDB_val k, v;
    const int rc = mdb_cursor_get(cursor.c, &k, &v, MDB_LAST);
    if (rc == 0) {
      if (k.mv_size != 8) {
        s.reportDamage("corrupt key in the records of " + e.model->name);
        throw StoreCorruptError("corrupt key in the records of " + e.model->name);
      }
      std::memcpy(&maxKey, k.mv_data, 8);
    } else if (rc != MDB_NOTFOUND) {
      check(rc, "read the id sequence");
    }
  }
  const std::string key = "S" + std::to_string(e.id);
  MDB_val k = valOf(key.data(), key.size()), v;
  int64_t stored = 0;
  const int rc = mdb_get(txn, s.meta, &k, &v);
  if (rc == 0 && v.mv_size == 8) std::memcpy(&stored, v.mv_data, 8);
  else if (rc != 0 && rc != MDB_NOTFOUND) check(rc, "read the id sequence");
  // The sequence never goes back, also after the last objects are removed.
  e.lastId = std::max(stored, maxKey);
  e.maxKey = maxKey;
  e.lastIdDirty = false;
  e.sequenceTx = s.writeTx;
}

}  // namespace

int64_t reserveId(StoreImpl& store, uint32_t entityId) {
  MDB_txn* txn = currentWriteTxn(store);
  EntityInfo& e = store.entity(entityId);
  syncSequence(store, e, txn);
  e.lastIdDirty = true;
  return ++e.lastId;
}

void putRecord(StoreImpl& store, uint32_t entityId, int64_t id, const uint8_t* data,
               std::size_t size) {
  MDB_txn* txn = currentWriteTxn(store);
  EntityInfo& e = store.entity(entityId);
  if (id <= 0) throw StoreError("cannot store an object under id " + std::to_string(id));
  syncSequence(store, e, txn);
  if (e.hasIndexes()) {
    const auto& props = indexedProperties(e);
    if (!verifyProperties(data, size, props.data(), props.size())) {
      throw CorruptRecordError("refusing to store a corrupt record of " + e.model->name);
    }
    RecordView record(data, size);
    MDB_val old;
    std::optional<RecordView> oldRecord;
    // Above the largest key there is no old record whose entries to replace.
    if (id <= e.maxKey && getRawTolerant(txn, e, id, &old)) {
      const auto* oldData = static_cast<const uint8_t*>(old.mv_data);
      if (verifyProperties(oldData, old.mv_size, props.data(), props.size())) {
        oldRecord.emplace(oldData, old.mv_size);
      }
    }
    // Every unique check before any change, so a refused put changes nothing.
    thread_local std::vector<std::pair<bool, IndexKey>> newKeys;
    newKeys.assign(e.indexes.size(), {false, IndexKey{}});
    for (std::size_t i = 0; i < e.indexes.size(); ++i) {
      const IndexInfo& ix = e.indexes[i];
      newKeys[i].first = indexKeyOf(ix, record, &newKeys[i].second);
      if (newKeys[i].first && ix.unique && !keepsUniqueValue(ix, oldRecord, record, newKeys[i].second))
        checkUnique(txn, e, ix, newKeys[i].second, id, record);
    }
    for (std::size_t i = 0; i < e.indexes.size(); ++i) {
      const IndexInfo& ix = e.indexes[i];
      IndexKey oldKey;
      const bool hadOld = oldRecord && indexKeyOf(ix, *oldRecord, &oldKey);
      if (hadOld && newKeys[i].first && oldKey == newKeys[i].second) continue;
      if (hadOld) deleteIndexEntry(txn, ix, oldKey, id);
      if (newKeys[i].first) putIndexEntry(txn, ix, newKeys[i].second, id);
    }
    const RecordView* before = oldRecord ? &*oldRecord : nullptr;
    updateComposites(txn, e, id, before, &record);
    updateTextIndexes(store, txn, e, id, before, &record);
  }
  // The record is stored with its checksum after it.
  const std::size_t stored = size + kChecksumSize;
  MDB_val k = valOf(&id, sizeof id), v = valOf(nullptr, stored);
  int rc = MDB_KEYEXIST;
  if (id > e.maxKey) rc = mdb_put(txn, e.dbi, &k, &v, MDB_APPEND | MDB_RESERVE);
  if (rc == MDB_KEYEXIST) {
    v = valOf(nullptr, stored);
    rc = mdb_put(txn, e.dbi, &k, &v, MDB_RESERVE);
  }
  check(rc, "write record");
  auto* out = static_cast<uint8_t*>(v.mv_data);
  std::memcpy(out, data, size);
  writeChecksum(data, size, out + size);
  summaryStored(e, id, data, size);
  if (id > e.maxKey) e.maxKey = id;
  if (id > e.lastId) {
    e.lastId = id;
    e.lastIdDirty = true;
  }
}

namespace {

// The record written anew from its own fields with the changes set, for a change to a field
// the record lacks (written while null), which has no bytes to overwrite.
void rebuildWith(const ModelEntity& model, const RecordView& old, const ScalarChange* changes,
                 std::size_t count, std::vector<uint8_t>& out) {
  RecordWriter& w = threadWriter();
  thread_local std::vector<uint32_t> offsets;
  offsets.assign(model.properties.size(), 0);
  for (std::size_t i = 0; i < model.properties.size(); ++i) {
    const ModelProperty& p = model.properties[i];
    const uint32_t slot = p.id.id - 1;
    if (p.type == PropertyType::String) {
      if (const auto text = old.getString(slot)) offsets[i] = w.createString(*text);
    } else if (p.type == PropertyType::StringVector) {
      if (const auto list = old.getStringList(slot)) offsets[i] = w.createStringList(*list);
    }
  }
  w.startTable();
  for (std::size_t i = 0; i < model.properties.size(); ++i) {
    const ModelProperty& p = model.properties[i];
    const uint32_t slot = p.id.id - 1;
    const ScalarChange* change = nullptr;
    for (std::size_t c = 0; c < count; ++c)
      if (changes[c].propertyId == p.id.id) change = &changes[c];
    switch (p.type) {
      case PropertyType::Long:
      case PropertyType::Relation:
        if (change) w.addLong(slot, change->value);
        else if (const auto v = old.getLong(slot)) w.addLong(slot, *v);
        break;
      case PropertyType::Bool:
        if (change) w.addBool(slot, change->value != 0);
        else if (const auto v = old.getBool(slot)) w.addBool(slot, *v);
        break;
      case PropertyType::Double:
        if (const auto v = old.getDouble(slot)) w.addDouble(slot, *v);
        break;
      case PropertyType::String:
      case PropertyType::StringVector:
        if (offsets[i]) w.addOffset(slot, offsets[i]);
        break;
    }
  }
  w.finish();
  out.assign(w.data(), w.data() + w.size());
}

}  // namespace

bool patchScalars(StoreImpl& store, uint32_t entityId, int64_t id, const ScalarChange* changes,
                  std::size_t count, const std::function<void(const uint8_t*, std::size_t)>* stored) {
  MDB_txn* txn = currentWriteTxn(store);
  EntityInfo& e = store.entity(entityId);
  if (id <= 0) return false;
  MDB_val old;
  if (!getRawTolerant(txn, e, id, &old)) return false;
  const auto* oldData = static_cast<const uint8_t*>(old.mv_data);
  // The kept bytes are written back unread, so they are checked whole first, as a read of the
  // object would check them; a record that fails is left to the whole path to refuse.
  try {
    verifyRecord(*e.model, oldData, old.mv_size);
  } catch (const CorruptRecordError&) {
    return false;
  }
  const RecordView before(oldData, old.mv_size);
  uint32_t root = 0;
  std::memcpy(&root, oldData, 4);
  thread_local std::vector<uint8_t> bytes;
  thread_local std::vector<std::pair<std::size_t, const ScalarChange*>> at;  // byte position
  at.clear();
  bool inPlace = true;  // every changed field is in the record
  for (std::size_t i = 0; i < count; ++i) {
    const auto found = e.propertyById.find(changes[i].propertyId);
    if (found == e.propertyById.end()) {
      throw StoreError("no property " + std::to_string(changes[i].propertyId) + " in " + e.model->name);
    }
    const PropertyType type = found->second->type;
    if (type != PropertyType::Long && type != PropertyType::Relation && type != PropertyType::Bool) {
      throw StoreError("property " + found->second->name + " of " + e.model->name + " is no integer or flag");
    }
    if (changes[i].propertyId == 1) throw StoreError("the id of " + e.model->name + " is not changed in place");
    const uint16_t field = before.fieldOffset(changes[i].propertyId - 1);
    if (field == 0) inPlace = false;
    at.emplace_back(std::size_t{root} + field, &changes[i]);
  }
  if (inPlace) {
    bytes.assign(oldData, oldData + old.mv_size);
    for (const auto& [position, change] : at) {
      if (e.propertyById.at(change->propertyId)->type == PropertyType::Bool) {
        bytes[position] = change->value != 0 ? 1 : 0;
      } else {
        std::memcpy(bytes.data() + position, &change->value, 8);
      }
    }
  } else {
    rebuildWith(*e.model, before, changes, count, bytes);
  }
  const RecordView after(bytes.data(), bytes.size());
  // The entries of the changed properties only: every unique check before any change.
  thread_local std::vector<std::pair<const IndexInfo*, std::array<std::pair<bool, IndexKey>, 2>>> moved;
  moved.clear();
  for (std::size_t i = 0; i < count; ++i) {
    const auto index = e.indexByProperty.find(changes[i].propertyId);
    if (index == e.indexByProperty.end()) continue;
    const IndexInfo& ix = e.indexes[index->second];
    std::array<std::pair<bool, IndexKey>, 2> keys{};
    keys[0].first = indexKeyOf(ix, before, &keys[0].second);
    keys[1].first = indexKeyOf(ix, after, &keys[1].second);
    if (keys[0].first == keys[1].first && (!keys[0].first || keys[0].second == keys[1].second)) continue;
    if (keys[1].first && ix.unique) checkUnique(txn, e, ix, keys[1].second, id, after);
    moved.emplace_back(&ix, keys);
  }
  for (const auto& [ix, keys] : moved) {
    if (keys[0].first) deleteIndexEntry(txn, *ix, keys[0].second, id);
    if (keys[1].first) putIndexEntry(txn, *ix, keys[1].second, id);
  }
  updateComposites(txn, e, id, &before, &after);
  // Text indexes read texts only, which an integer or a flag never is.
  const std::size_t size = bytes.size();
  MDB_val k = valOf(&id, sizeof id), v = valOf(nullptr, size + kChecksumSize);
  check(mdb_put(txn, e.dbi, &k, &v, MDB_RESERVE), "write record");
  auto* out = static_cast<uint8_t*>(v.mv_data);
  std::memcpy(out, bytes.data(), size);
  writeChecksum(bytes.data(), size, out + size);
  summaryStored(e, id, bytes.data(), size);
  if (stored) (*stored)(bytes.data(), size);
  return true;
}

bool getRecord(StoreImpl& store, uint32_t entityId, int64_t id, const uint8_t** data,
               std::size_t* size) {
  MDB_txn* txn = currentTxn(store);
  MDB_val v;
  if (!getRaw(txn, store.entity(entityId), id, &v)) return false;
  *data = static_cast<const uint8_t*>(v.mv_data);
  *size = v.mv_size;
  return true;
}

void forEachRecord(StoreImpl& store, uint32_t entityId,
                   const std::function<void(int64_t, const uint8_t*, std::size_t)>& fn) {
  MDB_txn* txn = currentTxn(store);
  Cursor cursor(txn, store.entity(entityId).dbi);
  MDB_val k, v;
  int rc = mdb_cursor_get(cursor.c, &k, &v, MDB_FIRST);
  while (rc == 0) {
    checkedRecord(store.entity(entityId), k, v);
    int64_t id;
    std::memcpy(&id, k.mv_data, 8);
    fn(id, static_cast<const uint8_t*>(v.mv_data), v.mv_size);
    rc = mdb_cursor_get(cursor.c, &k, &v, MDB_NEXT);
  }
  if (rc != MDB_NOTFOUND) check(rc, "read records");
}

bool removeRecord(StoreImpl& store, uint32_t entityId, int64_t id) {
  MDB_txn* txn = currentWriteTxn(store);
  EntityInfo& e = store.entity(entityId);
  MDB_val old;
  if (id <= 0) return false;
  bool sound = false;
  {
    MDB_val k = valOf(&id, sizeof id);
    const int rc = mdb_get(txn, e.dbi, &k, &old);
    if (rc == MDB_NOTFOUND) return false;
    check(rc, "read record");
    sound = soundRecord(e, k, old);
  }
  // A damaged record can still be removed; its index entries cannot be read.
  if (e.hasIndexes() && sound) {
    const auto& props = indexedProperties(e);
    const auto* oldData = static_cast<const uint8_t*>(old.mv_data);
    if (verifyProperties(oldData, old.mv_size, props.data(), props.size())) {
      RecordView record(oldData, old.mv_size);
      for (const auto& ix : e.indexes) {
        IndexKey key;
        if (indexKeyOf(ix, record, &key)) deleteIndexEntry(txn, ix, key, id);
      }
      updateComposites(txn, e, id, &record, nullptr);
      updateTextIndexes(store, txn, e, id, &record, nullptr);
    }
  }
  removeRelationsOf(store, txn, e, id);
  MDB_val k = valOf(&id, sizeof id);
  check(mdb_del(txn, e.dbi, &k, nullptr), "remove record");
  if (e.summary) summaryTouched(*e.summary, id);
  return true;
}

uint64_t removeAllRecords(StoreImpl& store, uint32_t entityId) {
  MDB_txn* txn = currentWriteTxn(store);
  EntityInfo& e = store.entity(entityId);
  MDB_stat stat;
  check(mdb_stat(txn, e.dbi, &stat), "count records");
  check(mdb_drop(txn, e.dbi, 0), "remove records");
  if (e.summary) summaryTouched(*e.summary, 0);
  for (const auto& ix : e.indexes) check(mdb_drop(txn, ix.dbi, 0), "clear index");
  for (const auto& ix : e.composites) check(mdb_drop(txn, ix.dbi, 0), "clear index");
  if (Frame* f = currentFrame(&store); f && f->text) {
    for (auto it = f->text->blocks.begin(); it != f->text->blocks.end();) {
      const bool mine = std::any_of(e.texts.begin(), e.texts.end(),
                                    [&](const TextIndexInfo& t) { return &t == it->first.first; });
      it = mine ? f->text->blocks.erase(it) : std::next(it);
    }
  }
  for (const auto& ix : e.texts) check(mdb_drop(txn, ix.dbi, 0), "clear text index");
  for (uint32_t r : e.ownedRelations) {
    auto& rel = store.relation(r);
    check(mdb_drop(txn, rel.forward, 0), "clear relation");
    check(mdb_drop(txn, rel.backward, 0), "clear relation");
  }
  for (uint32_t r : e.targetRelations) {
    auto& rel = store.relation(r);
    check(mdb_drop(txn, rel.forward, 0), "clear relation");
    check(mdb_drop(txn, rel.backward, 0), "clear relation");
  }
  return stat.ms_entries;
}

uint64_t countRecords(StoreImpl& store, uint32_t entityId) {
  MDB_txn* txn = currentTxn(store);
  MDB_stat stat;
  check(mdb_stat(txn, store.entity(entityId).dbi, &stat), "count records");
  return stat.ms_entries;
}

// ---- standalone relations ----

void addRelationPair(StoreImpl& store, uint32_t relationId, int64_t owner, int64_t target) {
  MDB_txn* txn = currentWriteTxn(store);
  auto& rel = store.relation(relationId);
  uint8_t o[8], t[8];
  encodeId(owner, o);
  encodeId(target, t);
  MDB_val k = valOf(o, 8), v = valOf(t, 8);
  int rc = mdb_put(txn, rel.forward, &k, &v, MDB_NODUPDATA);
  if (rc != MDB_KEYEXIST) check(rc, "write relation");
  k = valOf(t, 8);
  v = valOf(o, 8);
  rc = mdb_put(txn, rel.backward, &k, &v, MDB_NODUPDATA);
  if (rc != MDB_KEYEXIST) check(rc, "write relation");
}

void removeRelationPair(StoreImpl& store, uint32_t relationId, int64_t owner, int64_t target) {
  MDB_txn* txn = currentWriteTxn(store);
  auto& rel = store.relation(relationId);
  uint8_t o[8], t[8];
  encodeId(owner, o);
  encodeId(target, t);
  MDB_val k = valOf(o, 8), v = valOf(t, 8);
  int rc = mdb_del(txn, rel.forward, &k, &v);
  if (rc != MDB_NOTFOUND) check(rc, "remove relation");
  k = valOf(t, 8);
  v = valOf(o, 8);
  rc = mdb_del(txn, rel.backward, &k, &v);
  if (rc != MDB_NOTFOUND) check(rc, "remove relation");
}

namespace {

// The peers of `id` in one direction of a relation, each checked: it names a record of the
// peer entity, and the other direction holds the same pair. A pair the two directions
// disagree on is damage in one of them (which one cannot be told).
std::vector<int64_t> relationPeers(StoreImpl& store, const RelationInfo& rel, bool forward, int64_t id) {
  MDB_txn* txn = currentTxn(store);
  uint8_t self[8];
  encodeId(id, self);
  std::vector<int64_t> out;
  lookupDups(txn, forward ? rel.forward : rel.backward, self, out);
  if (out.empty()) {
    // An id damaged into another one stands beside the place of this one; its pair is missing
    // from the other direction.
    besideMissingKey(txn, forward ? rel.forward : rel.backward, self, 8, [&](const MDB_val& k, const MDB_val& v) {
      MDB_val back = v, backValue = k;
      Cursor reverse(txn, forward ? rel.backward : rel.forward);
      const int rc = k.mv_size == 8 && v.mv_size == 8 ? mdb_cursor_get(reverse.c, &back, &backValue, MDB_GET_BOTH)
                                                      : MDB_NOTFOUND;
      if (rc == MDB_NOTFOUND) {
        derivedDamage(store, "a pair of relation " + std::to_string(rel.id) + " is missing from its other direction");
      }
      check(rc, "read relation");
    });
    return out;
  }
  const EntityInfo& peers = store.entity(forward ? rel.targetEntity : rel.ownerEntity);
  Cursor reverse(txn, forward ? rel.backward : rel.forward);
  for (std::size_t i = 0; i < out.size(); ++i) {
    auto damage = [&](const char* why) {
      derivedDamage(store, "a pair of relation " + std::to_string(rel.id) + " (objects " +
                               std::to_string(forward ? id : out[i]) + " and " +
                               std::to_string(forward ? out[i] : id) + ") " + why);
    };
    if (i > 0 && out[i - 1] >= out[i]) damage("is out of order");
    if (!recordExists(txn, peers, out[i])) damage("names no record");
    uint8_t peer[8];
    encodeId(out[i], peer);
    MDB_val k = valOf(peer, 8), v = valOf(self, 8);
    const int rc = mdb_cursor_get(reverse.c, &k, &v, MDB_GET_BOTH);
    if (rc == MDB_NOTFOUND) damage("is missing from its other direction");
    check(rc, "read relation");
  }
  return out;
}

}  // namespace

std::vector<int64_t> relationTargets(StoreImpl& store, uint32_t relationId, int64_t owner) {
  return relationPeers(store, store.relation(relationId), true, owner);
}

std::vector<int64_t> relationOwners(StoreImpl& store, uint32_t relationId, int64_t target) {
  return relationPeers(store, store.relation(relationId), false, target);
}

std::vector<int64_t> backlinkSources(StoreImpl& store, uint32_t sourceEntityId,
                                     uint32_t propertyId, int64_t ownerId) {
  MDB_txn* txn = currentTxn(store);
  EntityInfo& e = store.entity(sourceEntityId);
  const ModelProperty* p = e.property(propertyId);
  if (!p || p->type != PropertyType::Relation) {
    throw StoreError("backlink through a property that is no to-one");
  }
  const uint32_t slot = propertyId - 1;
  auto holds = [&](const uint8_t* data, std::size_t size) {
    if (!verifyProperties(data, size, &p, 1)) {
      throw CorruptRecordError("corrupt record of " + e.model->name);
    }
    return RecordView(data, size).getLong(slot).value_or(0) == ownerId;
  };
  std::vector<int64_t> out;
  const IndexInfo* ix = e.indexOf(propertyId);
  if (ix && !(ix->skipZero && ownerId == 0)) {
    std::vector<int64_t> candidates;
    indexLookup(txn, *ix, keyOfInt(ownerId), candidates);
    for (int64_t id : candidates) {
      MDB_val v;
      if (getRaw(txn, e, id, &v) && holds(static_cast<const uint8_t*>(v.mv_data), v.mv_size)) {
        out.push_back(id);
      }
    }
    return out;
  }
  forEachRecord(store, sourceEntityId, [&](int64_t id, const uint8_t* data, std::size_t size) {
    if (holds(data, size)) out.push_back(id);
  });
  return out;
}

// ---- opening ----

namespace {

std::string metaGet(MDB_txn* txn, MDB_dbi meta, const std::string& key, bool* found) {
  MDB_val k = valOf(key.data(), key.size()), v;
  int rc = mdb_get(txn, meta, &k, &v);
  *found = rc == 0;
  if (rc == MDB_NOTFOUND) return {};
  check(rc, "read store metadata");
  return std::string(static_cast<const char*>(v.mv_data), v.mv_size);
}

void metaPut(StoreImpl& s, MDB_txn* txn, const std::string& key, const std::string& value) {
  const MDB_dbi meta = s.meta;
  MDB_val k = valOf(key.data(), key.size()), v = valOf(value.data(), value.size());
  check(mdb_put(txn, meta, &k, &v, 0), "write store metadata");
}

std::string uidBytes(uint64_t uid, int32_t type = 0) {
  std::string s(12, '\0');
  std::memcpy(s.data(), &uid, 8);
  std::memcpy(s.data() + 8, &type, 4);
  return s;
}

// A stored entity, property or relation under the same id must carry the
// same uid (and a property the same type): otherwise the records would be
// read with the wrong layout. Returns whether the metadata held it already.
bool checkAndRecord(StoreImpl& s, MDB_txn* txn, const std::string& key, const std::string& value,
                    const std::string& what) {
  bool found = false;
  std::string stored = metaGet(txn, s.meta, key, &found);
  if (found && stored != value) {
    throw ModelMismatchError("the stored data does not match the model: " + what + " changed");
  }
  if (!found) metaPut(s, txn, key, value);
  return found;
}

[[noreturn]] void damaged(const StoreImpl& s, const std::string& why) {
  throw StoreCorruptError("the store in " + s.directory + " is damaged: " + why);
}

// Opens a table. One the metadata names (`recorded`) was made together with that record and
// must be there: a fresh empty one in its place would hide its entries.
MDB_dbi openDbi(StoreImpl& s, MDB_txn* txn, const std::string& name, unsigned flags, bool recorded) {
  MDB_dbi dbi;
  const int rc = mdb_dbi_open(txn, name.c_str(), flags | (recorded ? 0 : MDB_CREATE), &dbi);
  if (rc == MDB_NOTFOUND) damaged(s, "its table " + name + " is missing");
  check(rc, "open table");
  return dbi;
}

// The entries of an index (key, then id, as LMDB orders them).
using IndexEntries = std::vector<std::pair<std::string, std::string>>;

// What an entity's indexes hold as its records call for it, read in one pass over them.
struct DerivedEntries {
  std::vector<IndexEntries> indexes;     // as e.indexes
  std::vector<IndexEntries> composites;  // as e.composites
  std::vector<std::map<int64_t, std::string>> texts;  // as e.texts
};

DerivedEntries entriesOfRecords(MDB_txn* txn, const EntityInfo& e) {
  DerivedEntries out;
  out.indexes.resize(e.indexes.size());
  out.composites.resize(e.composites.size());
  out.texts.resize(e.texts.size());
  auto add = [](IndexEntries& to, const std::string& key, int64_t id) {
    uint8_t idBytes[8];
    encodeId(id, idBytes);
    to.emplace_back(key, std::string(reinterpret_cast<const char*>(idBytes), 8));
  };
  Cursor cursor(txn, e.dbi);
  MDB_val k, v;
  int rc = mdb_cursor_get(cursor.c, &k, &v, MDB_FIRST);
  std::string key;
  while (rc == 0) {
    checkedRecord(e, k, v);
    int64_t id;
    std::memcpy(&id, k.mv_data, 8);
    const auto* data = static_cast<const uint8_t*>(v.mv_data);
    for (std::size_t i = 0; i < e.indexes.size(); ++i) {
      const IndexInfo& ix = e.indexes[i];
      const ModelProperty* p = ix.property;
      IndexKey fixed;
      if (verifyProperties(data, v.mv_size, &p, 1) && indexKeyOf(ix, RecordView(data, v.mv_size), &fixed)) {
        add(out.indexes[i], std::string(reinterpret_cast<const char*>(fixed.data()), fixed.size()), id);
      }
    }
    for (std::size_t i = 0; i < e.composites.size(); ++i) {
      const auto& props = e.composites[i].properties;
      if (verifyProperties(data, v.mv_size, props.data(), props.size()) &&
          compositeKeyOf(e.composites[i], RecordView(data, v.mv_size), &key)) {
        add(out.composites[i], key, id);
      }
    }
    for (std::size_t i = 0; i < e.texts.size(); ++i) addTextBits(e.texts[i], id, data, v.mv_size, out.texts[i]);
    rc = mdb_cursor_get(cursor.c, &k, &v, MDB_NEXT);
  }
  if (rc != MDB_NOTFOUND) check(rc, "read records");
  for (auto& entries : out.indexes) std::sort(entries.begin(), entries.end());
  for (auto& entries : out.composites) std::sort(entries.begin(), entries.end());
  return out;
}

// Every pair of a table of sorted duplicates, in order.
IndexEntries storedPairs(MDB_txn* txn, MDB_dbi dbi) {
  IndexEntries out;
  Cursor cursor(txn, dbi);
  MDB_val k, v;
  int rc = mdb_cursor_get(cursor.c, &k, &v, MDB_FIRST);
  while (rc == 0) {
    out.emplace_back(std::string(static_cast<const char*>(k.mv_data), k.mv_size),
                     std::string(static_cast<const char*>(v.mv_data), v.mv_size));
    rc = mdb_cursor_get(cursor.c, &k, &v, MDB_NEXT);
  }
  if (rc != MDB_NOTFOUND) check(rc, "read index");
  return out;
}

void writeEntries(MDB_txn* txn, MDB_dbi dbi, const IndexEntries& entries) {
  for (const auto& [key, id] : entries) {
    MDB_val k = valOf(key.data(), key.size()), v = valOf(id.data(), id.size());
    const int rc = mdb_put(txn, dbi, &k, &v, MDB_NODUPDATA);
    if (rc != MDB_KEYEXIST) check(rc, "build index");
  }
}

void writeTextBlocks(MDB_txn* txn, MDB_dbi dbi, const std::map<int64_t, std::string>& blocks) {
  for (const auto& [block, bits] : blocks) writeTextBlock(txn, dbi, block, bits);
}

// The indexes of an entity that the store has not built yet (added to the model after
// records were written, or a text index of another layout), built from the records.
void buildNewIndexes(StoreImpl& s, MDB_txn* txn, const EntityInfo& e) {
  bool found = false;
  std::vector<std::size_t> indexes, composites, texts;
  for (std::size_t i = 0; i < e.indexes.size(); ++i) {
    metaGet(txn, s.meta, "B" + std::to_string(e.indexes[i].property->index.id), &found);
    if (!found) indexes.push_back(i);
  }
  for (std::size_t i = 0; i < e.composites.size(); ++i) {
    metaGet(txn, s.meta, "B" + std::to_string(e.composites[i].model->id.id), &found);
    if (!found) composites.push_back(i);
  }
  // The layout of the bits is part of the stored value: another layout is built again.
  const std::string layout = "trigrams/" + std::to_string(kTextSlices) + "/" + std::to_string(kTextBlockIds);
  for (std::size_t i = 0; i < e.texts.size(); ++i) {
    if (metaGet(txn, s.meta, "B" + std::to_string(e.texts[i].model->id.id), &found) != layout || !found) {
      texts.push_back(i);
    }
  }
  if (indexes.empty() && composites.empty() && texts.empty()) return;
  const DerivedEntries wanted = entriesOfRecords(txn, e);
  for (std::size_t i : indexes) {
    writeEntries(txn, e.indexes[i].dbi, wanted.indexes[i]);
    metaPut(s, txn, "B" + std::to_string(e.indexes[i].property->index.id), "1");
  }
  for (std::size_t i : composites) {
    writeEntries(txn, e.composites[i].dbi, wanted.composites[i]);
    metaPut(s, txn, "B" + std::to_string(e.composites[i].model->id.id), "1");
  }
  for (std::size_t i : texts) {
    check(mdb_drop(txn, e.texts[i].dbi, 0), "clear text index");
    writeTextBlocks(txn, e.texts[i].dbi, wanted.texts[i]);
    metaPut(s, txn, "B" + std::to_string(e.texts[i].model->id.id), layout);
  }
}

// After a close that was not clean, the walk has checked every record; what is derived from
// them carries no checksum of its own. An index that disagrees with its records is built
// again (and named in the store's repairs); the two directions of a relation must name the
// same pairs, or the relation is damaged: neither tells which one is right.
void checkDerivedTables(StoreImpl& s, MDB_txn* txn) {
  for (auto& entry : s.entities) {
    auto& e = entry.second;
    if (!e.hasIndexes()) continue;
    const DerivedEntries wanted = entriesOfRecords(txn, e);
    auto rebuilt = [&](MDB_dbi dbi, const std::string& name) {
      check(mdb_drop(txn, dbi, 0), "clear index");
      s.repairs.push_back("the index " + name + " of " + e.model->name +
                          " disagreed with its records and was built again");
    };
    for (std::size_t i = 0; i < e.indexes.size(); ++i) {
      if (storedPairs(txn, e.indexes[i].dbi) == wanted.indexes[i]) continue;
      rebuilt(e.indexes[i].dbi, "of " + e.indexes[i].property->name);
      writeEntries(txn, e.indexes[i].dbi, wanted.indexes[i]);
    }
    for (std::size_t i = 0; i < e.composites.size(); ++i) {
      if (storedPairs(txn, e.composites[i].dbi) == wanted.composites[i]) continue;
      rebuilt(e.composites[i].dbi, std::to_string(e.composites[i].model->id.id));
      writeEntries(txn, e.composites[i].dbi, wanted.composites[i]);
    }
    for (std::size_t i = 0; i < e.texts.size(); ++i) {
      if (storedTextBlocks(txn, e.texts[i]) == wanted.texts[i]) continue;
      rebuilt(e.texts[i].dbi, std::to_string(e.texts[i].model->id.id));
      writeTextBlocks(txn, e.texts[i].dbi, wanted.texts[i]);
    }
  }
  for (const auto& [relationId, rel] : s.relations) {
    IndexEntries forward = storedPairs(txn, rel.forward), backward = storedPairs(txn, rel.backward);
    for (auto& [target, owner] : backward) std::swap(target, owner);
    std::sort(backward.begin(), backward.end());
    if (forward != backward) damaged(s, "the two directions of relation " + std::to_string(relationId) + " disagree");
  }
}

// The record format of this build: each record is followed by its checksum.
constexpr const char* kFormatKey = "F";
constexpr const char* kFormat = "flatbuffers+crc32c";

// Whether a store without a format record was written in the earlier format, before records
// carried their checksum: metadata of the kinds that format wrote and nothing else, and
// records that are FlatBuffers tables as they stand, without a checksum after them. Anything
// else is a store whose format record was lost to damage, not a format to wipe.
bool writtenInEarlierFormat(StoreImpl& s, MDB_txn* txn) {
  {
    Cursor cursor(txn, s.meta);
    MDB_val k, v;
    int rc = mdb_cursor_get(cursor.c, &k, &v, MDB_FIRST);
    while (rc == 0) {
      const std::string_view key(static_cast<const char*>(k.mv_data), k.mv_size);
      const bool known = key.size() >= 2 && std::string_view("EPXRSB").find(key[0]) != std::string_view::npos &&
                         key.find_first_not_of("0123456789/", 1) == std::string_view::npos;
      if (!known) return false;
      rc = mdb_cursor_get(cursor.c, &k, &v, MDB_NEXT);
    }
    if (rc != MDB_NOTFOUND) check(rc, "read store metadata");
  }
  for (const ModelEntity& m : s.model.entities) {
    MDB_dbi dbi;
    const int rc = mdb_dbi_open(txn, ("e" + std::to_string(m.id.id)).c_str(), MDB_INTEGERKEY, &dbi);
    if (rc == MDB_NOTFOUND) continue;
    check(rc, "open table");
    Cursor cursor(txn, dbi);
    MDB_val k, v;
    const int first = mdb_cursor_get(cursor.c, &k, &v, MDB_FIRST);
    if (first == MDB_NOTFOUND) continue;
    check(first, "read records");
    MDB_val withoutChecksum = v;
    if (unwrapRecord(withoutChecksum)) return false;  // a record of this format
    try {
      verifyRecord(m, static_cast<const uint8_t*>(v.mv_data), v.mv_size);
    } catch (const StoreError&) {
      return false;
    }
  }
  return true;
}

void openTables(StoreImpl& s, bool walked) {
  MDB_txn* txn = beginWrite(s, nullptr);
  try {
    {
      // The metadata lost while other tables remain is damage, not a new store.
      MDB_dbi main;
      check(mdb_dbi_open(txn, nullptr, 0, &main), "open store");
      MDB_stat tables;
      check(mdb_stat(txn, main, &tables), "read store metadata");
      s.meta = openDbi(s, txn, "meta", 0, tables.ms_entries > 0);
    }
    {
      MDB_stat stat;
      check(mdb_stat(txn, s.meta, &stat), "read store metadata");
      bool found = false;
      const std::string format = metaGet(txn, s.meta, kFormatKey, &found);
      if (found && format != kFormat) damaged(s, "it names a format this build cannot read");
      if (!found && stat.ms_entries > 0) {
        if (!writtenInEarlierFormat(s, txn)) damaged(s, "its format record is missing");
        throw StoreFormatError("the store in " + s.directory + " was written in an earlier format");
      }
      if (!found) metaPut(s, txn, kFormatKey, kFormat);
    }
    for (std::size_t i = 0; i < s.model.entities.size(); ++i) {
      const ModelEntity& m = s.model.entities[i];
      const std::string eid = std::to_string(m.id.id);
      const bool entityKnown = checkAndRecord(s, txn, "E" + eid, uidBytes(m.id.uid), "entity " + m.name);
      EntityInfo& e = s.entities[m.id.id];
      e.store = &s;
      e.model = &m;
      e.binding = s.bindings[i].get();
      e.id = m.id.id;
      e.dbi = openDbi(s, txn, "e" + eid, MDB_INTEGERKEY, entityKnown);
      for (const auto& p : m.properties) {
        checkAndRecord(s, txn, "P" + eid + "/" + std::to_string(p.id.id),
                       uidBytes(p.id.uid, static_cast<int32_t>(p.type)),
                       "property " + m.name + "." + p.name);
        e.propertyById[p.id.id] = &p;
        if (p.index.id == 0 || p.type == PropertyType::StringVector) continue;
        IndexInfo ix;
        ix.entity = &e;
        ix.property = &p;
        ix.slot = p.id.id - 1;
        ix.unique = (p.flags & PropertyFlags::Unique) != 0;
        ix.skipZero = (p.flags & PropertyFlags::IndexPartialSkipZero) != 0;
        const std::string iid = std::to_string(p.index.id);
        const bool known = checkAndRecord(s, txn, "X" + iid, uidBytes(p.index.uid, ix.skipZero ? 1 : 0),
                                          "index of " + m.name + "." + p.name);
        ix.dbi = openDbi(s, txn, "i" + iid, MDB_DUPSORT | MDB_DUPFIXED, known);
        e.indexByProperty[p.id.id] = e.indexes.size();
        e.indexes.push_back(ix);
        e.indexedProperties.push_back(&p);
      }
      for (const auto& x : m.entityIndexes) {
        const std::string iid = std::to_string(x.id.id);
        const bool text = x.kind == ModelEntityIndex::Kind::Text;
        std::string shape = text ? "T" : "C";
        std::vector<const ModelProperty*> props;
        for (uint32_t pid : x.propertyIds) {
          props.push_back(e.property(pid));
          shape += "/" + std::to_string(pid);
        }
        const bool known = checkAndRecord(s, txn, "X" + iid, uidBytes(x.id.uid) + shape,
                                          "index " + iid + " of " + m.name);
        for (const ModelProperty* p : props) {
          if (std::find(e.indexedProperties.begin(), e.indexedProperties.end(), p) ==
              e.indexedProperties.end()) {
            e.indexedProperties.push_back(p);
          }
        }
        if (text) {
          e.texts.push_back(TextIndexInfo{&x, props, openDbi(s, txn, "t" + iid, MDB_INTEGERKEY, known)});
        } else {
          e.composites.push_back(
              CompositeIndexInfo{&e, &x, props, openDbi(s, txn, "c" + iid, MDB_DUPSORT | MDB_DUPFIXED, known)});
        }
      }
      // Indexes added to the model after records were written are built now.
      buildNewIndexes(s, txn, e);
      s.entitiesByType.emplace(e.binding->type(), &e);
    }
    for (const auto& m : s.model.entities) {
      for (const auto& r : m.relations) {
        const std::string rid = std::to_string(r.id.id);
        const bool known =
            checkAndRecord(s, txn, "R" + rid, uidBytes(r.id.uid), "relation " + m.name + "." + r.name);
        RelationInfo& rel = s.relations[r.id.id];
        rel.id = r.id.id;
        rel.ownerEntity = m.id.id;
        rel.targetEntity = r.targetEntity.id;
        rel.forward = openDbi(s, txn, "r" + rid, MDB_DUPSORT | MDB_DUPFIXED, known);
        rel.backward = openDbi(s, txn, "b" + rid, MDB_DUPSORT | MDB_DUPFIXED, known);
        s.entity(m.id.id).ownedRelations.push_back(r.id.id);
        s.entity(r.targetEntity.id).targetRelations.push_back(r.id.id);
      }
    }
    if (walked) checkDerivedTables(s, txn);
    check(mdb_txn_commit(txn), "commit");
  } catch (...) {
    mdb_txn_abort(txn);
    throw;
  }
}

}  // namespace

}  // namespace detail

Store::Store(const std::string& directory, const ModelDefinition& definition,
             StoreOptions options) {
  namespace fs = std::filesystem;
  definition.model().validate();
  if (definition.bindings().size() != definition.model().entities.size()) {
    throw ModelError("every entity of the model needs its binding");
  }
  std::error_code ec;
  fs::create_directories(directory, ec);
  if (ec) throw StoreError("cannot create the store directory " + directory + ": " + ec.message());
  // The store holds the user's data: only its owner may enter the directory.
  ::chmod(directory.c_str(), 0700);
  const std::string canonical = fs::canonical(directory, ec).string();
  if (ec) throw StoreError("cannot open the store directory " + directory + ": " + ec.message());
  {
    std::lock_guard lock(detail::registryMutex());
    if (!detail::openDirectories().insert(canonical).second) {
      throw StoreAlreadyOpenError("the store in " + directory + " is already open");
    }
  }
  auto impl = std::make_shared<detail::StoreImpl>();
  impl->directory = canonical;
  impl->options = options;
  impl->model = definition.model();
  impl->bindings = definition.bindings();
  try {
    // One process per directory: two caching ids apart would overwrite each
    // other's records.
    impl->directoryLock = std::make_unique<detail::DirectoryLock>(canonical);
    // Damage found while it was last open, even if it was closed cleanly after.
    if (const auto reason = detail::damageFound(canonical)) {
      throw StoreCorruptError("the store in " + directory + " is damaged: " + *reason);
    }
    // LMDB gets no damaged page: it follows a damaged page number past the
    // file's end (the process dies of SIGBUS), a damaged key sends a search
    // to the wrong page (a record is "not found"), and a write copies a
    // damaged page past its end. So the structure of every page is checked
    // before the file is mapped, at every opening, and nothing reads the
    // store before that check has passed. After a close that was not clean,
    // every record is read too, in a child process, and the tables derived
    // from the records are compared with them once the store is open.
    detail::dropUnfinishedCreation(canonical);
    const bool exists = fs::exists(fs::path(canonical) / "data.mdb");
    if (!exists) detail::markCreating(canonical);
    const bool walked = exists && !detail::closedCleanly(canonical);
    detail::checkDataFile(canonical);
    if (walked) detail::walkInChild(canonical, impl->model);
    // From here on a crash (LMDB stops the process on what it finds impossible)
    // leaves no mark, so that the next opening walks the store.
    detail::clearCleanMark(canonical);
    detail::check(mdb_env_create(&impl->env), "create store environment");
    detail::check(mdb_env_set_maxdbs(impl->env, static_cast<MDB_dbi>(detail::tableCount(impl->model))),
                  "set table count");
    detail::check(mdb_env_set_maxreaders(impl->env, options.maxReaders), "set reader count");
    detail::check(mdb_env_set_mapsize(impl->env, options.initialMapSize), "set map size");
    // MDB_NOTLS: read transactions are not tied to a thread, so they can be
    // reused and a store may be used from a thread that did not open it.
    // MDB_NOMETASYNC: a commit syncs its data pages but not the meta page that
    // names them; the next commit's sync (or the close) carries it. A crash
    // may lose the last transaction, never leaves the store inconsistent, and
    // the opening after it walks the store as before.
    const int rc = mdb_env_open(impl->env, canonical.c_str(), MDB_NOTLS | MDB_NOMETASYNC, 0600);
    if (rc == MDB_INVALID || rc == MDB_VERSION_MISMATCH || rc == MDB_CORRUPTED) {
      throw StoreCorruptError("the store in " + directory + " is damaged: " + mdb_strerror(rc), rc);
    }
    detail::check(rc, "open store");
    for (const char* name : {"data.mdb", "lock.mdb"}) {
      ::chmod((fs::path(canonical) / name).c_str(), 0600);
    }
    if (!exists) detail::clearCreatingMark(canonical);
    detail::locateMap(*impl);
    detail::openTables(*impl, walked);
  } catch (const StoreError& e) {
    if (impl->env) mdb_env_close(impl->env);
    impl->env = nullptr;
    impl->directoryLock.reset();
    std::lock_guard lock(detail::registryMutex());
    detail::openDirectories().erase(canonical);
    if (e.code() == MDB_CORRUPTED || e.code() == MDB_PAGE_NOTFOUND) {
      throw StoreCorruptError(std::string("the store in ") + directory + " is damaged: " + e.what(),
                              e.code());
    }
    throw;
  } catch (...) {
    if (impl->env) mdb_env_close(impl->env);
    impl->env = nullptr;
    impl->directoryLock.reset();
    std::lock_guard lock(detail::registryMutex());
    detail::openDirectories().erase(canonical);
    throw;
  }
  impl_ = std::move(impl);
}

Store::~Store() {
  try {
    close();
  } catch (...) {
    // Closing inside one of its own transactions: nothing safe to do here.
  }
}

void Store::close() {
  if (!impl_ || impl_->closed) return;
  if (detail::currentFrame(impl_.get())) throw StoreError("cannot close a store inside its transaction");
  // A summary built aside reads in a transaction of its own, which the map's lock below waits for.
  detail::stopSummaries(*impl_);
  {
    std::unique_lock lock(impl_->mapMutex);
    impl_->closed = true;
    detail::dropIdleReaders(*impl_);
    // The last commit's meta page was not synced (MDB_NOMETASYNC): only a store
    // whose every commit is on the disk is marked clean.
    const bool synced = mdb_env_sync(impl_->env, 1) == 0;
    mdb_env_close(impl_->env);
    impl_->env = nullptr;
    // Every commit has reached the disk: the next opening need not walk it
    // (one with damage found refuses the store anyway).
    if (!impl_->damaged && synced) detail::markClean(impl_->directory);
    impl_->directoryLock.reset();
  }
  std::lock_guard lock(detail::registryMutex());
  detail::openDirectories().erase(impl_->directory);
}

bool Store::isClosed() const { return !impl_ || impl_->closed; }

const std::string& Store::directory() const { return impl_->directory; }

const Model& Store::model() const { return impl_->model; }

const std::vector<std::string>& Store::repairs() const { return impl_->repairs; }

const detail::StoreRef& Store::impl() const {
  if (impl_->closed) throw StoreError("the store is closed");
  return impl_;
}

bool Store::isOpen(const std::string& directory) {
  std::error_code ec;
  const auto canonical = std::filesystem::canonical(directory, ec);
  if (ec) return false;
  std::lock_guard lock(detail::registryMutex());
  return detail::openDirectories().count(canonical.string()) > 0;
}

void Store::removeDbFiles(const std::string& directory) {
  namespace fs = std::filesystem;
  if (isOpen(directory)) throw StoreAlreadyOpenError("the store in " + directory + " is open");
  if (!fs::is_directory(directory)) return;
  // Refused while another process has the store open.
  detail::DirectoryLock lock(directory);
  detail::removeStoreFiles(directory);
}

}  // namespace objectstore
