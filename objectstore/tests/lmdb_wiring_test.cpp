/*
 * Writes one key and value to a new LMDB environment, commits, and reads them back in a second,
 * read-only transaction.
 */
#include <lmdb.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

// Proves that LMDB is linked and usable from this package.
TEST(LmdbWiring, WritesAndReadsOneRecord) {
  // mkdtemp replaces the X's in place, so this must be a writable array.
  char pattern[] = "/tmp/folvan-lmdb-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;

  MDB_env* env = nullptr;
  ASSERT_EQ(mdb_env_create(&env), 0);
  ASSERT_EQ(mdb_env_open(env, dir.c_str(), 0, 0600), 0);
  MDB_txn* txn = nullptr;
  ASSERT_EQ(mdb_txn_begin(env, nullptr, 0, &txn), 0);
  MDB_dbi dbi;
  ASSERT_EQ(mdb_dbi_open(txn, nullptr, 0, &dbi), 0);
  std::string k = "key", v = "value";
  MDB_val key{k.size(), k.data()}, val{v.size(), v.data()};
  ASSERT_EQ(mdb_put(txn, dbi, &key, &val, 0), 0);
  ASSERT_EQ(mdb_txn_commit(txn), 0);

  ASSERT_EQ(mdb_txn_begin(env, nullptr, MDB_RDONLY, &txn), 0);
  // LMDB owns the bytes out points to, and they stay valid only while the transaction lives, so
  // they are compared before the abort.
  MDB_val out;
  ASSERT_EQ(mdb_get(txn, dbi, &key, &out), 0);
  EXPECT_EQ(std::string(static_cast<char*>(out.mv_data), out.mv_size), "value");
  mdb_txn_abort(txn);
  mdb_env_close(env);
  std::filesystem::remove_all(dir);
}
