#pragma once

// What the store's own sources (store.cpp, store_index.cpp, store_records.cpp, store_open.cpp)
// share with each other.

#include <lmdb.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "store_impl.h"

namespace objectstore::detail {

inline MDB_val valOf(const void* p, std::size_t n) {
  MDB_val v;
  v.mv_size = n;
  v.mv_data = const_cast<void*>(p);
  return v;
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

// The innermost transaction frame of the calling thread on this store (null: none).
Frame* currentFrame(const StoreImpl* store);
// The store of a transaction of the calling thread.
StoreImpl* storeOf(MDB_txn* txn);
// Writes one block of a text index (removes it when no bit is set).
void writeTextBlock(MDB_txn* txn, MDB_dbi dbi, int64_t block, const std::string& bits);
// Begins an outermost write transaction (`held`: the map's lock this thread holds shared).
MDB_txn* beginWrite(StoreImpl& s, std::shared_lock<std::shared_mutex>* held);
// Opens the tables of the model and checks them against what the store recorded.
void openTables(StoreImpl& s, bool walked);

// The ids under one key of a table of sorted duplicates, as stored (unchecked).
void lookupDups(MDB_txn* txn, MDB_dbi dbi, const uint8_t* key, std::vector<int64_t>& out);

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

}  // namespace objectstore::detail
