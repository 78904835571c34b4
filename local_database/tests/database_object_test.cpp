/*
 * Exercises the database object through its whole life: first start, version check, handing out
 * DAOs, closing and reopening, reset, and passing the store between threads. The fixture opens
 * databases over one temporary directory, so a test can close one, edit the raw preferences and
 * open another on the same data. Two pieces of state are followed throughout: the records in the
 * store, and the current user that the database object caches apart from them. One database object
 * must let go of the store before another can open it.
 */
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include "database_test_support.h"
#include "local_database/dao/collection_dao.h"
#include "local_database/dao/settings_dao.h"
#include "local_database/dao/user_dao.h"
#include "local_database/entities/settings.h"
#include "local_database/folvan_database.h"
#include "testsupport/temp_dir.h"

// The DAO classes written so far.
#if __has_include("local_database/dao/contact_dao.h")
#include "local_database/dao/contact_dao.h"
#endif
#if __has_include("local_database/dao/district_dao.h")
#include "local_database/dao/district_dao.h"
#endif
#if __has_include("local_database/dao/file_dao.h")
#include "local_database/dao/file_dao.h"
#endif
#if __has_include("local_database/dao/file_note_dao.h")
#include "local_database/dao/file_note_dao.h"
#endif
#if __has_include("local_database/dao/hashtag_dao.h")
#include "local_database/dao/hashtag_dao.h"
#endif
#if __has_include("local_database/dao/form_dao.h")
#include "local_database/dao/form_dao.h"
#endif
#if __has_include("local_database/dao/note_dao.h")
#include "local_database/dao/note_dao.h"
#endif
#if __has_include("local_database/dao/folvan_dao.h")
#include "local_database/dao/folvan_dao.h"
#endif
#if __has_include("local_database/dao/shelves_dao.h")
#include "local_database/dao/shelves_dao.h"
#endif
#if __has_include("local_database/dao/city_dao.h")
#include "local_database/dao/city_dao.h"
#endif
#if __has_include("local_database/dao/task_dao.h")
#include "local_database/dao/task_dao.h"
#endif
#if __has_include("local_database/dao/wallpapers_dao.h")
#include "local_database/dao/wallpapers_dao.h"
#endif
#if __has_include("local_database/dao/folvan_position_dao.h")
#include "local_database/dao/folvan_position_dao.h"
#endif

namespace {

using localdb::FolvanDatabase;
using localdb::Settings;
using localdb::User;
using localdb::UserDao;

// Gives the tests one data directory and the helpers to reopen it, to change its preferences from
// outside and to fill it with users.
class DatabaseObject : public ::testing::Test {
 protected:
  // checkForRemove is passed on to init: true compares the stored schema version and may wipe the
  // data, false opens the store as it is.
  std::unique_ptr<FolvanDatabase> open(bool checkForRemove = true) {
    auto db = std::make_unique<FolvanDatabase>(dir.path());
    db->init(checkForRemove);
    return db;
  }
  // Writes a raw preference while no database object holds the file.
  void writePreference(const QString& key, const QVariant& value) {
    QSettings raw(dir.file("preferences.ini"), QSettings::IniFormat);
    // An invalid QVariant stands for "no such key", which lets a table of cases describe a missing
    // value too.
    if (value.isValid())
      raw.setValue(key, value);
    else
      raw.remove(key);
  }
  bool hasPreference(const QString& key) {
    QSettings raw(dir.file("preferences.ini"), QSettings::IniFormat);
    return raw.contains(key);
  }
  static uint64_t users(FolvanDatabase& db) { return db.getDao<UserDao>().getBox<User>().count(); }
  // With current set, the user is also signed in and becomes the one currentUser reports;
  // otherwise it is just saved as a record.
  static void storeUser(FolvanDatabase& db, const std::string& serverId, bool current = false) {
    User u = dbtest::account(serverId);
    if (current) {
      dbtest::signIn(db.getDao<UserDao>(), u);
    } else {
      db.getDao<UserDao>().save(u);
    }
  }

  testsupport::TempDir dir;
};

TEST_F(DatabaseObject, FirstRunRemovesAStaleStoreAndWritesTheDefaults) {
  // The store directory exists but no preferences do, so the schema version reads as -1, which
  // differs from 4 and leads to the removal.
  QDir().mkpath(dir.file("obx"));
  {
    QFile stale(dir.file("obx/stale.mdb"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("left over by an older build");
  }
  auto db = open();

  EXPECT_FALSE(QFile::exists(dir.file("obx/stale.mdb")));
  EXPECT_EQ(db->config().getDbVersion(), 4);
  EXPECT_FALSE(db->currentUser().has_value());
  EXPECT_EQ(users(*db), 0u);

  auto& settingsDao = db->getDao<localdb::SettingsDao>();
  auto all = settingsDao.findAll<Settings>();
  // Asserted, not merely expected, because the lines below index the first element.
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].wallpaper, 17);
  EXPECT_EQ(all[0].numOfWallpapers, 18);
  EXPECT_TRUE(all[0].openStartingDoor);
  EXPECT_FALSE(all[0].locked);
  EXPECT_EQ(all[0].dbFolvanListType(), 0);
  // The template is a record of its own, reached through a relation, so this also shows that it
  // was stored with the settings and not just referred to.
  auto itemTemplate = all[0].fileItemTemplate.target();
  ASSERT_NE(itemTemplate, nullptr);
  EXPECT_EQ(itemTemplate->cornerRadius, 10);
  EXPECT_EQ(itemTemplate->shade500, "#2196f3");
}

TEST_F(DatabaseObject, AnotherSchemaVersionWipesEveryRecord) {
  struct Case {
    const char* name;
    QVariant storedVersion;  // invalid: the key is absent
    bool kept;
  };
  // Both an older and a newer version lose the data: the check is for equality with 4, not for an
  // upgrade. The last row shows that the wipe comes from the version and not from reopening.
  const Case cases[] = {
      {"version 3", 3, false},
      {"version 5", 5, false},
      {"absent", QVariant(), false},
      {"version 4", 4, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      auto db = open();
      // The user is signed in, so each case checks the stored record and the cached current user
      // together.
      storeUser(*db, "kept-or-not", true);
    }
    // The database above has gone out of scope by now, so its own writes can't replace this value.
    writePreference("db_version", c.storedVersion);
    auto db = open();
    EXPECT_EQ(users(*db), c.kept ? 1u : 0u);
    EXPECT_EQ(db->currentUser().has_value(), c.kept);
    // The current version is written back after a wipe; without that, the next start would wipe
    // again.
    EXPECT_EQ(db->config().getDbVersion(), 4);
    db.reset();
    // Start the next case from an empty store.
    QDir(dir.file("obx")).removeRecursively();
  }
}

TEST_F(DatabaseObject, OpeningWithoutTheCheckNeverTouchesPreferencesOrData) {
  {
    auto db = open();
    storeUser(*db, "u1", true);
  }
  // With the check on, a missing version would wipe the store, as the test before this one shows;
  // here the user must survive.
  writePreference("db_version", QVariant());
  auto db = open(false);
  EXPECT_EQ(users(*db), 1u);
  ASSERT_TRUE(db->currentUser().has_value());
  EXPECT_EQ(db->currentUser()->serverId, "u1");
  EXPECT_FALSE(hasPreference("db_version"));
  // Without the check the preferences are not even loaded, so reading them throws instead of
  // returning a default.
  EXPECT_THROW(db->config().getDbVersion(), std::logic_error);
}

TEST_F(DatabaseObject, DaosAreHandedOutByClassAndOnlyThose) {
  // Constructed but not initialised: the DAOs, the current user and the store are all refused
  // until init has run.
  FolvanDatabase unopened(dir.path());
  EXPECT_THROW(unopened.getDao<UserDao>(), std::logic_error);
  EXPECT_THROW(unopened.currentUser(), std::logic_error);
  EXPECT_THROW(unopened.obxStore(), std::logic_error);

  auto db = open();
  // Collects the addresses handed out; insert reports false when two classes are given the same
  // object.
  std::set<const localdb::BaseDao*> seen;
  auto plain = [&](const localdb::BaseDao& dao) {
    EXPECT_EQ(&dao.database(), db.get());
    EXPECT_TRUE(seen.insert(&dao).second) << "one DAO handed out for two classes";
  };
  // Every DAO of an account's records shares the database's one UserDao.
  auto collection = [&](const localdb::CollectionDao& dao) {
    // Runs the plain checks first, then compares addresses, so a DAO with a private UserDao of its
    // own would fail.
    plain(dao);
    EXPECT_EQ(&dao.userDao(), &db->getDao<UserDao>());
  };
  plain(db->getDao<UserDao>());
  plain(db->getDao<localdb::SettingsDao>());
#if __has_include("local_database/dao/contact_dao.h")
  // The guards match those around the includes, so a DAO without a header drops out of the check
  // and the test still compiles.
  collection(db->getDao<localdb::ContactDao>());
#endif
#if __has_include("local_database/dao/district_dao.h")
  collection(db->getDao<localdb::DistrictDao>());
#endif
#if __has_include("local_database/dao/file_dao.h")
  collection(db->getDao<localdb::FileDao>());
#endif
#if __has_include("local_database/dao/file_note_dao.h")
  collection(db->getDao<localdb::FileNoteDao>());
#endif
#if __has_include("local_database/dao/hashtag_dao.h")
  collection(db->getDao<localdb::HashtagDao>());
#endif
#if __has_include("local_database/dao/form_dao.h")
  // Checked as plain, so no UserDao is expected of it; the same goes for the wallpapers below.
  plain(db->getDao<localdb::FormDao>());
#endif
#if __has_include("local_database/dao/note_dao.h")
  collection(db->getDao<localdb::NoteDao>());
#endif
#if __has_include("local_database/dao/folvan_dao.h")
  collection(db->getDao<localdb::FolvanDao>());
#endif
#if __has_include("local_database/dao/shelves_dao.h")
  collection(db->getDao<localdb::ShelvesDao>());
#endif
#if __has_include("local_database/dao/city_dao.h")
  collection(db->getDao<localdb::CityDao>());
#endif
#if __has_include("local_database/dao/task_dao.h")
  collection(db->getDao<localdb::TaskDao>());
#endif
#if __has_include("local_database/dao/wallpapers_dao.h")
  plain(db->getDao<localdb::WallpapersDao>());
#endif
#if __has_include("local_database/dao/folvan_position_dao.h")
  collection(db->getDao<localdb::FolvanPositionDao>());
#endif
  // The lookup goes by the exact class: asking for a shared base throws and doesn't pick one of
  // the DAOs derived from it.
  EXPECT_THROW(db->getDao<localdb::BaseDao>(), std::logic_error);
  EXPECT_THROW(db->getDao<localdb::CollectionDao>(), std::logic_error);
}

TEST_F(DatabaseObject, ClosingAndOpeningTwiceChangesNothing) {
  auto db = open();
  storeUser(*db, "u1", true);
  // Remembered to show that the DAO objects outlive a closed store, so references to them stay
  // valid across closing and reopening.
  UserDao* before = &db->getDao<UserDao>();

  db->openCloseStore(true);  // already open
  EXPECT_EQ(&db->getDao<UserDao>(), before);

  db->openCloseStore(false);
  db->openCloseStore(false);  // already closed
  EXPECT_FALSE(db->isOpen());
  // The DAOs stay but reach no store until it is reopened.
  EXPECT_EQ(&db->getDao<UserDao>(), before);
  // A DAO query needs the store and throws, while the database's own currentUser still answers
  // from its cached copy.
  EXPECT_THROW(db->getDao<UserDao>().getCurrentUser(), std::logic_error);
  ASSERT_TRUE(db->currentUser().has_value());

  db->openCloseStore(true);
  EXPECT_TRUE(db->isOpen());
  ASSERT_TRUE(db->getDao<UserDao>().getCurrentUser().has_value());
  EXPECT_EQ(db->currentUser()->serverId, "u1");
}

TEST_F(DatabaseObject, ResetEmptiesTheStoreAndClearsTheDownloadVersions) {
  auto db = open();
  storeUser(*db, "u1", true);
  // Every value is set away from its default, so the checks after the reset can tell a cleared
  // preference from a kept one.
  auto& config = db->config();
  config.setFormVersion(9);
  config.setAssetsVersion(8);
  config.setWallpaperVersion(7);
  config.setNightMode(true);
  config.setMultiWindowMode(false);
  config.setTaskbarColor(5);

  EXPECT_TRUE(db->reset());

  EXPECT_EQ(users(*db), 0u);
  // Zero and not one: unlike a first start, reset doesn't write the default settings record.
  EXPECT_EQ(db->getDao<localdb::SettingsDao>().findAll<Settings>().size(), 0u);
  // Reads the current user from the store again, so the empty result comes from the emptied store
  // and not from an old cached copy.
  db->setCurrentUser();
  EXPECT_FALSE(db->currentUser().has_value());
  auto& after = db->config();
  EXPECT_EQ(after.getDbVersion(), 4);
  EXPECT_EQ(after.getFormVersion(), -1);
  EXPECT_EQ(after.getAssetsVersion(), -1);
  EXPECT_EQ(after.getWallpapersVersion(), -1);
  EXPECT_FALSE(after.nightMode());
  // The default would be true, so false here means the setting outlived the reset, as the taskbar
  // colour did; night mode went back to its default.
  EXPECT_FALSE(after.multiWindowMode());
  EXPECT_EQ(after.taskbarColor(), 5);
}

TEST_F(DatabaseObject, TheStoreIsHandedToAWorkerThreadAndBack) {
  auto db = open();
  storeUser(*db, "before", true);

  // While the main object holds the store, a second one cannot open it.
  {
    FolvanDatabase rival(dir.path());
    // The check is off, so the failure comes from the store being held and not from the version
    // comparison.
    EXPECT_ANY_THROW(rival.init(false));
  }

  // The store has to be released before the worker starts, or its init would fail just as the
  // rival's did.
  db->openCloseStore(false);
  std::string workerError;
  const QString dataDir = dir.path();
  // The lambda captures by reference. workerError is written by the worker and read here after
  // wait has returned, so the two threads don't use it at the same time.
  std::unique_ptr<QThread> worker(QThread::create([&] {
    try {
      FolvanDatabase own(dataDir);
      own.init(false);
      auto& users = own.getDao<UserDao>();
      // The mismatch is passed back as text and asserted on the main thread, like the exceptions
      // caught below.
      if (!own.currentUser() || own.currentUser()->serverId != "before") workerError = "did not see the main thread's user";
      User u = dbtest::account("from-worker");
      dbtest::signIn(users, u);
      own.openCloseStore(false);
    } catch (const std::exception& e) {
      workerError = e.what();
    }
  }));
  worker->start();
  ASSERT_TRUE(worker->wait(30000));
  ASSERT_EQ(workerError, "");

  // The cached user is the old one until the store comes back.
  EXPECT_EQ(db->currentUser()->serverId, "before");
  // Reopening also refreshes the cached user, which is how the sign-in made by the worker becomes
  // visible here.
  db->openCloseStore(true);
  ASSERT_TRUE(db->currentUser().has_value());
  EXPECT_EQ(db->currentUser()->serverId, "from-worker");
  // Signing in another user moves the current mark but keeps the earlier user's record.
  EXPECT_EQ(users(*db), 2u);
}

}  // namespace
