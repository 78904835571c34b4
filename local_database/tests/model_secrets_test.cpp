/*
 * Follows User tokens and the Settings lock password from the object into the stored record and
 * back, under the same key, another key and no key. Tokens are sealed when a User is put and
 * opened when it is read, while the lock password becomes a hash that can only be verified. To see
 * what is really stored, the tests read a record slot directly or search the files of a temporary
 * directory for the clear text. The last test covers how the key itself is found again for a
 * directory.
 */
#include <gtest/gtest.h>

#include <testsupport/temp_dir.h>

#include <QFileInfo>

#include "local_database/entities/entities.h"
#include "local_database/model/query_handles.h"
#include "model_test_support.h"

using namespace localdb;
using objectstore::detail::RecordView;
using objectstore::detail::RecordWriter;

namespace {

// The stored text of a User slot, as the record holds it.
std::optional<std::string> storedSlot(objectstore::Store& store, int64_t userId, uint32_t slot) {
  // Stays empty both when the record is missing and when the record lacks the slot. The text is
  // copied into a string inside the transaction, because the view only refers to record memory
  // obtained there. The literal 1 passed to getRecord is the entity id of User.
  std::optional<std::string> out;
  store.runInTransaction(objectstore::TxMode::Read, [&] {
    const uint8_t* data = nullptr;
    std::size_t size = 0;
    if (!objectstore::detail::getRecord(*store.impl(), 1, userId, &data, &size)) return;
    RecordView view(data, size);
    if (auto text = view.getString(slot)) out = std::string(*text);
  });
  return out;
}

}  // namespace

TEST(ModelSecrets, TokensAreSealedInTheRecordAndReadBackWithTheirKey) {
  testsupport::TempDir dir;
  const auto key = Secrets::random();
  int64_t id = 0;
  {
    // The store lives only in this block, so it is gone before the files are searched and before
    // the directory is opened again with the same key.
    auto store = openStore(dir.str(), key);
    User user;
    user.accessToken = "tok-XYZ";
    user.refreshToken = "ref-QRS";
    id = store->box<User>().put(user);
    EXPECT_TRUE(Secrets::isSealed(*storedSlot(*store, id, 23)));
    // A sealed token still counts as present, so a notNull query works without opening it.
    EXPECT_EQ(store->box<User>().query(User_.accessToken.notNull()).build().count(), 1u);
  }
  EXPECT_FALSE(modeltest::anyFileContains(dir.path(), "tok-XYZ"));
  EXPECT_FALSE(modeltest::anyFileContains(dir.path(), "ref-QRS"));
  {
    auto store = openStore(dir.str(), key);
    auto user = store->box<User>().get(id);
    EXPECT_EQ(user->accessToken, "tok-XYZ");
    EXPECT_EQ(user->refreshToken, "ref-QRS");
  }
  // Under another key the slots do not open and read as unset.
  auto store = openStore(dir.str(), Secrets::random());
  auto user = store->box<User>().get(id);
  EXPECT_FALSE(user->accessToken);
  EXPECT_FALSE(user->refreshToken);
}

TEST(ModelSecrets, PlainTokenOfAnEarlierBuildReadsAndIsSealedAtTheNextPut) {
  testsupport::TempDir dir;
  auto store = openStore(dir.str(), Secrets::random());
  // Builds the record by hand, because putting a User would seal the token. The string is created
  // before the table starts, and the table then refers to it by offset. Slot 0 holds the same id,
  // 42, under which the record is stored.
  RecordWriter w;
  const uint32_t token = w.createString("legacy-token");
  w.startTable();
  w.addLong(0, 42);
  w.addOffset(23, token);
  w.finish();
  store->runInTransaction(objectstore::TxMode::Write, [&] {
    objectstore::detail::putRecord(*store->impl(), 1, 42, w.data(), w.size());
  });
  auto user = store->box<User>().get(42);
  ASSERT_TRUE(user);
  EXPECT_EQ(user->accessToken, "legacy-token");
  // Reading alone leaves the record as it was; it is this put, under the unchanged id 42, that
  // replaces the plain text with a sealed one.
  store->box<User>().put(*user);
  EXPECT_TRUE(Secrets::isSealed(*storedSlot(*store, 42, 23)));
  EXPECT_EQ(store->box<User>().get(42)->accessToken, "legacy-token");
}

// Without a key the put still succeeds and the record exists, but the token is dropped rather than
// stored in the clear, so it is lost on reading back.
TEST(ModelSecrets, WithoutAKeyTokensAreNotWrittenAtAll) {
  testsupport::TempDir dir;
  auto store = openStore(dir.str(), nullptr);
  User user;
  user.accessToken = "tok-plain";
  const int64_t id = store->box<User>().put(user);
  EXPECT_FALSE(storedSlot(*store, id, 23));
  EXPECT_FALSE(store->box<User>().get(id)->accessToken);
}

TEST(ModelSecrets, SealedValuesAreBoundToTheirSlotAndRejectTampering) {
  const auto key = Secrets::random();
  // The second argument names the place the value belongs to. It has to be the same for open(), so
  // a sealed access token copied into the refresh token slot does not open.
  const std::string sealed = key->seal("secret", "User.accessToken");
  EXPECT_EQ(key->open(sealed, "User.accessToken"), "secret");
  EXPECT_FALSE(key->open(sealed, "User.refreshToken"));
  std::string tampered = sealed;
  // Picks 'B' when the character is already 'A', so the text changes in any case. Base64 padding
  // takes at most two characters, so the third from the end is not padding.
  tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
  EXPECT_FALSE(key->open(tampered, "User.accessToken"));
  // Text with the sealed prefix but a malformed body gives an empty result, not an exception.
  EXPECT_FALSE(key->open("fsec1:not base64!", "User.accessToken"));
  EXPECT_NE(key->seal("secret", "c"), key->seal("secret", "c"));  // a fresh nonce every time
  // Text that is not in sealed form comes back unchanged, which is what lets the plain token of
  // the test above be read.
  EXPECT_EQ(key->open("plain", "c"), "plain");
}

TEST(ModelSecrets, LockPasswordIsKeptAsASlowHashAndVerified) {
  testsupport::TempDir dir;
  auto store = openStore(dir.str(), Secrets::random());
  Settings settings;
  settings.id = 1;
  settings.setLockPassword("lock-9876");
  EXPECT_TRUE(isLockPasswordHash(*settings.lockPassword));
  EXPECT_TRUE(settings.verifyLockPassword("lock-9876"));
  EXPECT_FALSE(settings.verifyLockPassword("lock-9875"));
  store->box<Settings>().put(settings);

  // A password held in the clear (an earlier build) still verifies and is hashed when put.
  Settings legacy;
  legacy.id = 2;
  // Assigning the field directly bypasses setLockPassword, so the object holds clear text until
  // the put hashes it.
  legacy.lockPassword = "1357-old";
  EXPECT_TRUE(legacy.verifyLockPassword("1357-old"));
  EXPECT_FALSE(legacy.verifyLockPassword("1357-ol"));
  store->box<Settings>().put(legacy);
  // Closed before the search and before the same directory is opened a second time below.
  store->close();
  EXPECT_FALSE(modeltest::anyFileContains(dir.path(), "lock-9876"));
  EXPECT_FALSE(modeltest::anyFileContains(dir.path(), "1357-old"));

  // A different random key is used on purpose: the hash does not depend on the store's key, so
  // both passwords verify anyway.
  auto reopened = openStore(dir.str(), Secrets::random());
  auto back = reopened->box<Settings>().get(1);
  EXPECT_TRUE(back->verifyLockPassword("lock-9876"));
  auto legacyBack = reopened->box<Settings>().get(2);
  EXPECT_TRUE(isLockPasswordHash(*legacyBack->lockPassword));
  EXPECT_TRUE(legacyBack->verifyLockPassword("1357-old"));
  // With no password set, nothing verifies, not even the empty string, and setting nullopt leaves
  // the field unset instead of hashing something.
  Settings none;
  EXPECT_FALSE(none.verifyLockPassword(""));
  none.setLockPassword(std::nullopt);
  EXPECT_FALSE(none.lockPassword);
}

TEST(ModelSecrets, TheKeyOfADataDirectoryIsKeptAndReused) {
  testsupport::TempDir dir;
  // The variable is process-wide, so it is removed again before the assertion, which would leave
  // the test on failure and let the setting leak into later tests.
  qputenv("FOLVAN_SECURE_STORE", "file");
  const auto first = Secrets::forDataDirectory(dir.path());
  const auto second = Secrets::forDataDirectory(dir.path());
  qunsetenv("FOLVAN_SECURE_STORE");
  ASSERT_TRUE(first && second);
  // Sealing with one object and opening with the other shows that both calls for the directory
  // gave the same key.
  EXPECT_EQ(second->open(first->seal("x", "c"), "c"), "x");
  testsupport::TempDir other;
  qputenv("FOLVAN_SECURE_STORE", "file");
  const auto third = Secrets::forDataDirectory(other.path());
  qunsetenv("FOLVAN_SECURE_STORE");
  EXPECT_FALSE(third->open(first->seal("x", "c"), "c"));

  // openStore(directory) takes the key of the directory's parent.
  qputenv("FOLVAN_SECURE_STORE", "file");
  int64_t id = 0;
  {
    auto store = openStore((dir.path() + "/obx").toStdString());
    User user;
    user.accessToken = "tok-open";
    id = store->box<User>().put(user);
  }
  // The second opening has to find the key the first one used; with a new key the token would read
  // as unset.
  auto store = openStore((dir.path() + "/obx").toStdString());
  qunsetenv("FOLVAN_SECURE_STORE");
  EXPECT_EQ(store->box<User>().get(id)->accessToken, "tok-open");
  EXPECT_FALSE(modeltest::anyFileContains(dir.path() + "/obx", "tok-open"));
}
