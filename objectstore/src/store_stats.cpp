/*
 * Estimates the bytes each table of an entity takes in LMDB, and switches whether commits are
 * flushed to disk. The sizes are all read in the caller's current transaction, so they describe
 * one state of the store; the records table comes first, then the plain, composite and text
 * indexes.
 */
#include "objectstore/store_stats.h"

#include "store_impl.h"

namespace objectstore::detail {

namespace {

uint64_t tableBytes(MDB_txn* txn, MDB_dbi dbi) {
  MDB_stat stat;
  check(mdb_stat(txn, dbi, &stat), "read table statistics");
  // Whole pages are counted, so the free space inside them is included.
  uint64_t bytes = (stat.ms_branch_pages + stat.ms_leaf_pages + stat.ms_overflow_pages) *
                   static_cast<uint64_t>(stat.ms_psize);
  unsigned flags = 0;
  check(mdb_dbi_flags(txn, dbi, &flags), "read table flags");
  if (!(flags & MDB_DUPSORT)) return bytes;
  // The pages of a key's many ids are not in the table's own statistics: their ids are counted.
  Cursor cursor(txn, dbi);
  MDB_val k, v;
  int rc = mdb_cursor_get(cursor.c, &k, &v, MDB_FIRST);
  while (rc == 0) {
    std::size_t n = 0;
    check(mdb_cursor_count(cursor.c, &n), "count index");
    // A lone id sits in a leaf page counted above. Otherwise the first id's size stands for all:
    // 1000 ids of 8 bytes add 8000.
    if (n > 1) bytes += n * v.mv_size;
    rc = mdb_cursor_get(cursor.c, &k, &v, MDB_NEXT_NODUP);
  }
  // MDB_NOTFOUND is the normal end of the walk, and what an empty table gives at once.
  if (rc != MDB_NOTFOUND) check(rc, "read index");
  return bytes;
}

std::string namesOf(const std::vector<const ModelProperty*>& properties) {
  std::string names;
  for (const ModelProperty* p : properties) names += (names.empty() ? "" : "+") + p->name;
  return names;
}

}  // namespace

std::vector<TableBytes> entityTableBytes(StoreImpl& store, uint32_t entityId) {
  MDB_txn* txn = currentTxn(store);
  const EntityInfo& e = store.entity(entityId);
  std::vector<TableBytes> out{{"records", tableBytes(txn, e.dbi)}};
  for (const auto& ix : e.indexes) out.push_back({"index " + ix.property->name, tableBytes(txn, ix.dbi)});
  for (const auto& ix : e.composites) {
    out.push_back({"composite index " + namesOf(ix.properties), tableBytes(txn, ix.dbi)});
  }
  for (const auto& ix : e.texts) {
    out.push_back({"text index " + namesOf(ix.properties), tableBytes(txn, ix.dbi)});
  }
  return out;
}

void setCommitsSynced(StoreImpl& store, bool synced) {
  // The flag means no sync, hence the inversion: `synced` true passes 0, which clears it.
  check(mdb_env_set_flags(store.env, MDB_NOSYNC, synced ? 0 : 1), "set the commits' sync");
}

}  // namespace objectstore::detail
