// The database object over a damaged store, a store of the earlier record
// format, a store held by another process, and a permissive umask.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <lmdb.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include <objectstore/errors.h>
#include <objectstore/store.h>

#include "database_test_support.h"
#include "local_database/dao/settings_dao.h"
#include "local_database/dao/user_dao.h"
#include "local_database/entities/file.h"
#include "local_database/entities/settings.h"
#include "local_database/folvan_database.h"
#include "local_database/model/model.h"
#include "testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using localdb::FolvanDatabase;
using localdb::User;
using localdb::UserDao;

// Fills a store in a temporary directory, changes its files while no database object has it open,
// then opens the database again to see what is reported, kept and recreated.
class DatabaseDamage : public ::testing::Test {
 protected:
  // The returned pointer owns the open store, so a test has to reset it or let it go out of scope
  // before altering the files or opening them again.
  std::unique_ptr<FolvanDatabase> open() {
    auto db = std::make_unique<FolvanDatabase>(dir.path());
    db->init();
    return db;
  }
  std::string storeDir() const { return dir.file("obx").toStdString(); }
  std::string dataFile() const { return storeDir() + "/data.mdb"; }

  // A store with a signed-in user and one local draft, closed cleanly.
  int64_t fillStore() {
    // This local pointer closes the store when the function returns, which is what lets the
    // callers edit the data file directly.
    auto db = open();
    User u = dbtest::account("damage-user-0001");
    dbtest::signIn(db->getDao<UserDao>(), u);
    localdb::File draft;
    draft.draft = true;
    draft.address = "never sent";
    db->obxStore().box<localdb::File>().put(draft);
    // Not a draft, so it must be missing from the list of lost drafts although it sits in the same
    // table.
    localdb::File synced;
    synced.serverId = "f1";
    db->obxStore().box<localdb::File>().put(synced);
    return draft.id;
  }

  std::string dataBytes() const {
    std::ifstream in(dataFile(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Flips one bit of every copy of `needle` in the data file, `offset` bytes from its start.
  void flipIn(const std::string& needle, long offset = 5, char bit = 0x10) {
    std::string bytes = dataBytes();
    std::size_t at = bytes.find(needle);
    // A needle that isn't found fails the test here, because a case that damages nothing would
    // prove nothing.
    ASSERT_NE(at, std::string::npos);
    // LMDB copies pages on write, so stale copies of a record can remain in the file; all matches
    // are changed because the live one can't be told apart. With the defaults, "damage-user-0001"
    // has its byte 5 changed from 'e' (0x65) to 'u' (0x75).
    for (; at != std::string::npos; at = bytes.find(needle, at + 1)) bytes[at + offset] ^= bit;
    // Opening for both input and output keeps the existing file instead of truncating it, and the
    // buffer has the file's own length, so the bytes are replaced in place.
    std::ofstream out(dataFile(), std::ios::binary | std::ios::in | std::ios::out);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  // The uid of an entity of the model as the store's metadata keeps it.
  static std::string entityUid(const std::string& name) {
    const auto definition = localdb::getObjectBoxModel(nullptr);
    for (const auto& e : definition.model().entities) {
      // The uid is returned as its raw in-memory bytes, not as digits, so that flipIn can search
      // for it in the data file.
      if (e.name == name) return std::string(reinterpret_cast<const char*>(&e.id.uid), sizeof e.id.uid);
    }
    return {};
  }

  // Lists the directories into which damaged stores were moved; they lie beside obx, as bare names
  // without the path.
  QStringList asideDirectories() const {
    return QDir(dir.path()).entryList({QStringLiteral("obx-damaged-*")}, QDir::Dirs);
  }

  testsupport::TempDir dir;
};

TEST_F(DatabaseDamage, ADamagedStoreIsMovedAsideAndAFreshOneOpened) {
  struct Case {
    const char* name;
    std::function<void()> damage;
    bool draftsReadable;  // the files' table survives the damage
  };
  // For the format record, offset -1 hits the byte before the value, where LMDB keeps the end of
  // the key: 'F' (0x46) becomes 'G' (0x47). Offset 3 with 0x02 turns the 't' of "flat" into 'v'.
  // Both leave the files' table intact, so the draft can still be listed.
  const Case cases[] = {
      {"truncated to half",
       [&] { fs::resize_file(dataFile(), fs::file_size(dataFile()) / 2); }, false},
      {"zero length", [&] { fs::resize_file(dataFile(), 0); }, false},
      {"meta page zeroed",
       [&] {
         // Overwrites the first 4096 bytes, where LMDB keeps its first meta page, and leaves the
         // file's length unchanged.
         std::fstream f(dataFile(), std::ios::binary | std::ios::in | std::ios::out);
         const std::string zeros(4096, '\0');
         f.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
       },
       false},
      {"a bit flipped in the user record", [&] { flipIn("damage-user-0001"); }, true},
      // Damage in the store's own metadata is damage too, not a change of format or model.
      {"the key of the format record damaged", [&] { flipIn("flatbuffers+crc32c", -1, 0x01); }, true},
      {"the format record damaged", [&] { flipIn("flatbuffers+crc32c", 3, 0x02); }, true},
      {"the model record of an entity damaged", [&] { flipIn(entityUid("User"), 2, 0x04); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing the whole directory also removes what the previous case moved aside; otherwise the
    // count of one below would fail from the second case on.
    QDir(dir.path()).removeRecursively();
    QDir().mkpath(dir.path());
    const int64_t draftId = fillStore();
    c.damage();
    // Read after the damage and before the reopening, so the copy moved aside is compared with the
    // damaged bytes and not with the original ones.
    const std::string damaged = dataBytes();

    auto db = open();
    ASSERT_TRUE(db->damagedStore().has_value());
    const auto& report = *db->damagedStore();
    EXPECT_FALSE(report.reason.isEmpty());
    // Kept aside with its data file, named with the time.
    ASSERT_EQ(asideDirectories().size(), 1);
    EXPECT_EQ(report.movedTo, dir.file(asideDirectories().front()));
    {
      // Kept as it was: nothing of it is deleted or written.
      std::ifstream in((report.movedTo + QStringLiteral("/data.mdb")).toStdString(), std::ios::binary);
      // Comparing inside EXPECT_TRUE keeps a failure from printing two binary files.
      EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == damaged);
    }
    if (c.draftsReadable) {
      // An optional separates "the drafts could not be read" from "no drafts were lost"; here the
      // table is readable, so a list is required.
      ASSERT_TRUE(report.lostDrafts.has_value());
      EXPECT_EQ(*report.lostDrafts, std::vector<int64_t>{draftId});
    }
    // A fresh store: nobody signed in, the default settings, the version kept.
    EXPECT_FALSE(db->currentUser().has_value());
    EXPECT_EQ(db->getDao<UserDao>().getBox<User>().count(), 0u);
    EXPECT_EQ(db->getDao<localdb::SettingsDao>().findAll<localdb::Settings>().size(), 1u);
    EXPECT_EQ(db->config().getDbVersion(), 4);
    // Closes the fresh store, since the next open would otherwise meet one that is still held.
    db.reset();
    // The next start finds the fresh store intact and reports nothing.
    auto again = open();
    EXPECT_FALSE(again->damagedStore().has_value());
    // Still one directory: the second start neither moves the fresh store aside nor deletes the
    // damaged one.
    EXPECT_EQ(asideDirectories().size(), 1);
  }
}

TEST_F(DatabaseDamage, AStoreOfTheEarlierRecordFormatIsWipedAsAtASchemaChange) {
  fillStore();
  {
    // The earlier format: no format record, and records without a checksum after them.
    MDB_env* env = nullptr;
    mdb_env_create(&env);
    // LMDB needs the limit on named databases before mdb_env_open; without it the named tables
    // below could not be opened.
    mdb_env_set_maxdbs(env, 256);
    ASSERT_EQ(mdb_env_open(env, storeDir().c_str(), 0, 0600), 0);
    MDB_txn* txn = nullptr;
    ASSERT_EQ(mdb_txn_begin(env, nullptr, 0, &txn), 0);
    MDB_dbi meta = 0;
    ASSERT_EQ(mdb_dbi_open(txn, "meta", 0, &meta), 0);
    std::string key = "F";
    MDB_val k{key.size(), key.data()};
    ASSERT_EQ(mdb_del(txn, meta, &k, nullptr), 0);
    const auto definition = localdb::getObjectBoxModel(nullptr);
    for (const auto& e : definition.model().entities) {
      MDB_dbi dbi = 0;
      // Tables are named "e" plus the entity's id, such as "e1". Opening without MDB_CREATE fails
      // for a table that doesn't exist, and that entity is skipped.
      if (mdb_dbi_open(txn, ("e" + std::to_string(e.id.id)).c_str(), MDB_INTEGERKEY, &dbi) != 0) continue;
      // The rows are copied out before anything is written, because the pointers LMDB hands out
      // are no longer valid after an update in the same transaction.
      std::vector<std::pair<int64_t, std::string>> rows;
      MDB_cursor* cursor = nullptr;
      ASSERT_EQ(mdb_cursor_open(txn, dbi, &cursor), 0);
      MDB_val rk, rv;
      for (int rc = mdb_cursor_get(cursor, &rk, &rv, MDB_FIRST); rc == 0;
           rc = mdb_cursor_get(cursor, &rk, &rv, MDB_NEXT)) {
        int64_t id = 0;
        std::memcpy(&id, rk.mv_data, 8);
        // Drops the four checksum bytes at the end: a record of 100 bytes is written back with 96.
        rows.emplace_back(id, std::string(static_cast<const char*>(rv.mv_data), rv.mv_size - 4));
      }
      mdb_cursor_close(cursor);
      for (auto& [id, bytes] : rows) {
        MDB_val wk{sizeof id, &id}, wv{bytes.size(), bytes.data()};
        ASSERT_EQ(mdb_put(txn, dbi, &wk, &wv, 0), 0);
      }
    }
    ASSERT_EQ(mdb_txn_commit(txn), 0);
    mdb_env_close(env);
  }
  auto db = open();
  // A different format counts as a schema change and not as damage, so the store is emptied
  // without a report and without a copy kept aside.
  EXPECT_FALSE(db->damagedStore().has_value());
  EXPECT_TRUE(asideDirectories().isEmpty());
  EXPECT_EQ(db->getDao<UserDao>().getBox<User>().count(), 0u);
  EXPECT_EQ(db->getDao<localdb::SettingsDao>().findAll<localdb::Settings>().size(), 1u);
}

TEST_F(DatabaseDamage, TheStoresOwnErrorReachesTheCaller) {
  fillStore();
  // ready tells the parent that the child holds the store; quit tells the child to let it go.
  int ready[2], quit[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(quit), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    // Stays 1 unless the store was opened and both pipe transfers succeeded, so the exit status
    // checked at the end covers the child's whole part.
    int code = 1;
    try {
      // held is destroyed at the end of the try block, so the store is closed before _exit, which
      // skips the exit handlers the child inherited from the test program.
      objectstore::Store held(storeDir(), localdb::getObjectBoxModel(nullptr));
      char c = 'r';
      if (::write(ready[1], &c, 1) == 1 && ::read(quit[0], &c, 1) == 1) code = 0;
    } catch (...) {
    }
    ::_exit(code);
  }
  char c = 0;
  // Blocks until the child has the store open; without this wait init could get there first and
  // succeed.
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  FolvanDatabase db(dir.path());
  EXPECT_THROW(db.init(), objectstore::StoreAlreadyOpenError);
  EXPECT_EQ(db.config().getDbVersion(), 4) << "the preferences stay usable";
  EXPECT_FALSE(db.isOpen());
  // Deleting the data is refused as well while another process holds the store, and the data file
  // must still be there afterwards.
  EXPECT_THROW(localdb::ObjectBox::removeAllData(dir.path()), objectstore::StoreAlreadyOpenError);
  EXPECT_TRUE(fs::exists(dataFile()));
  c = 'q';
  ASSERT_EQ(::write(quit[1], &c, 1), 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {ready[0], ready[1], quit[0], quit[1]}) ::close(fd);

  // The same object is used again: a failed init leaves it able to open the store once the other
  // process has gone, with the signed-in user still in it.
  db.init();
  ASSERT_TRUE(db.currentUser().has_value());
  EXPECT_EQ(db.currentUser()->serverId, "damage-user-0001");
}

TEST_F(DatabaseDamage, TheDataDirectoryAndPreferencesArePrivateWhateverTheUmask) {
  // A subdirectory that doesn't exist yet, so that the database has to create it and choose its
  // mode.
  const QString dataDir = dir.file("data");
  {
    struct Umask {
      // With a umask of 0 nothing is masked out, so a file created with the usual 0666 would show
      // up as such. The destructor restores the old mask when the scope ends, even if an exception
      // leaves it.
      mode_t previous = ::umask(0);
      ~Umask() { ::umask(previous); }
    } open;
    FolvanDatabase db(dataDir);
    db.init();
    db.config().setNightMode(true);
    db.config().sync();
  }
  auto mode = [](const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    // Strips the file type bits: a regular file's 0100600 becomes 0600.
    return st.st_mode & 0777;
  };
  EXPECT_EQ(mode(dataDir), 0700u);
  EXPECT_EQ(mode(dataDir + QStringLiteral("/preferences.ini")), 0600u);
  EXPECT_EQ(mode(dataDir + QStringLiteral("/obx")), 0700u);
  for (const char* name : {"data.mdb", "lock.mdb", "store.lock"}) {
    EXPECT_EQ(mode(dataDir + QStringLiteral("/obx/") + QLatin1String(name)), 0600u) << name;
  }
}

}  // namespace
