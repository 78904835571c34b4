#include "objectstore/store.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "store_shared.h"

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

thread_local std::vector<Frame> frames;

}  // namespace

Frame* currentFrame(const StoreImpl* store) {
  for (auto it = frames.rbegin(); it != frames.rend(); ++it)
    if (it->store == store) return &*it;
  return nullptr;
}

// The store of a transaction of the calling thread.
StoreImpl* storeOf(MDB_txn* txn) {
  for (auto it = frames.rbegin(); it != frames.rend(); ++it)
    if (it->txn == txn) return it->store;
  return nullptr;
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

namespace {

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

}  // namespace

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

namespace {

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
      keptOrdersPrepare(s, txn);
    } catch (const StoreError& e) {
      frames.pop_back();
      --s.activeTransactions;
      mdb_txn_abort(txn);
      keptOrdersCommitted(s, std::nullopt);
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
      keptOrdersCommitted(s, std::nullopt);
      throw;
    }
    if (!full) {
      frames.pop_back();
      --s.activeTransactions;
      const uint64_t txnId = mdb_txn_id(txn);
      const int rc = summariesCommit(s, txn);
      keptOrdersCommitted(s, rc == 0 ? std::optional<uint64_t>(txnId) : std::nullopt);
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
