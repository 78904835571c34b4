/*
 * Runs the settings and wallpapers DAOs against a store and checks what they return, what ends up
 * in the boxes and what the settings cache holds. The fixture gives each case its own Store
 * object, but the cache is static, so it is cleared before and after. Cases that need a store with
 * no settings empty the box first.
 */
#include <gtest/gtest.h>

#include "dao_test_support.h"
#include "local_database/dao/settings_dao.h"
#include "local_database/dao/wallpapers_dao.h"
#include "local_database/entities/file_item_template.h"
#include "local_database/entities/settings.h"
#include "local_database/entities/wallpapers.h"

namespace {

class SettingsStore : public ::testing::Test {
 protected:
  // The cache belongs to the thread and outlives stores: each case starts with it empty.
  void SetUp() override { localdb::SettingsDao::cache().reset(); }
  void TearDown() override { localdb::SettingsDao::cache().reset(); }
  localdb::SettingsDao& settings() { return store.db().getDao<localdb::SettingsDao>(); }
  localdb::WallpapersDao& wallpapers() { return store.db().getDao<localdb::WallpapersDao>(); }
  template <class T>
  size_t count() {
    // Counts in the box itself, past the DAO and its cache, so a record that exists only in memory
    // does not count.
    return store.db().obxStore().box<T>().count();
  }
  daotest::Store store;
};

TEST_F(SettingsStore, GetOnAnEmptyStoreGivesDefaultsWithoutStoring) {
  // The database object may have written defaults on creation; start from none.
  store.db().obxStore().box<localdb::Settings>().removeAll();
  // The box was emptied behind the DAO's back, so the cache could still hold the removed record
  // and get would answer from it.
  localdb::SettingsDao::cache().reset();

  const auto s = settings().get();
  EXPECT_EQ(s.wallpaper, 17);
  EXPECT_TRUE(s.openStartingDoor);
  EXPECT_FALSE(s.locked);
  EXPECT_EQ(count<localdb::Settings>(), 0u);
  EXPECT_FALSE(settings().find());
  EXPECT_FALSE(localdb::SettingsDao::cache());
}

TEST_F(SettingsStore, InitWritesOneDefaultRecordAndReplacesTheOld) {
  settings().init();
  ASSERT_EQ(count<localdb::Settings>(), 1u);
  // The linked template is read while it still exists. After the second init only its targetId is
  // used, to show that a new template took its place.
  const auto first = *settings().find();
  ASSERT_TRUE(first.fileItemTemplate.target());
  EXPECT_EQ(first.fileItemTemplate.target()->cornerRadius, 10);
  EXPECT_EQ(first.fileItemTemplate.target()->shade500, "#2196f3");
  EXPECT_EQ(first.folvanListType, localdb::FolvanListType::normal);
  EXPECT_EQ(first.numOfWallpapers, 18);
  EXPECT_FALSE(first.lockPassword);
  // get hands out the cached record.
  EXPECT_EQ(settings().get().id, localdb::SettingsDao::cache()->id);

  settings().init();
  EXPECT_EQ(count<localdb::Settings>(), 1u);
  EXPECT_EQ(count<localdb::FileItemTemplate>(), 1u);  // the replaced template goes too
  const auto second = *settings().find();
  EXPECT_NE(second.fileItemTemplate.targetId(), first.fileItemTemplate.targetId());
}

TEST_F(SettingsStore, SaveWritesTemplateOnlyWhenLinkedAndResetReloads) {
  store.db().obxStore().box<localdb::Settings>().removeAll();
  // Only Settings records were removed, so templates may remain from before. The check compares
  // with this number rather than with zero.
  const auto templatesBefore = count<localdb::FileItemTemplate>();
  localdb::Settings plain;
  plain.id = 1;
  plain.wallpaper = 3;
  settings().save(plain);
  EXPECT_EQ(count<localdb::FileItemTemplate>(), templatesBefore);
  EXPECT_FALSE(localdb::SettingsDao::cache());  // saving leaves the cache alone
  // Loads the stored record into the cache, so the next get sees wallpaper 3 and not the default
  // 17.
  settings().reset();
  ASSERT_TRUE(localdb::SettingsDao::cache());
  EXPECT_EQ(settings().get().wallpaper, 3);
}

TEST_F(SettingsStore, Wallpapers) {
  EXPECT_FALSE(wallpapers().active());
  for (int64_t id : {1, 2, 3}) {
    localdb::Wallpapers w;
    w.id = id;
    // Ids 2 and 3 become active and id 1 does not, so a count() of 3 takes in inactive wallpapers
    // too.
    w.active = id >= 2;
    wallpapers().save(w);
  }
  EXPECT_EQ(wallpapers().active(), 2);
  EXPECT_EQ(wallpapers().count(), 3);
  EXPECT_EQ(wallpapers().get().size(), 3u);
  wallpapers().reset();
  EXPECT_EQ(wallpapers().count(), 0);
  EXPECT_FALSE(wallpapers().active());
}

}  // namespace
