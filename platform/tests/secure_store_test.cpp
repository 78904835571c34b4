#include <gtest/gtest.h>

#include <testsupport/temp_dir.h>

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include "platform/secure_store.h"

using platform::SecureStore;

namespace {

mode_t modeOf(const QString& path) {
  struct stat st {};
  ::stat(QFile::encodeName(path).constData(), &st);
  return st.st_mode & 0777;
}

}  // namespace

TEST(SecureStore, KeyFilesAreWrittenOwnerOnlyAndReadBack) {
  testsupport::TempDir dir;
  const QString dataDir = dir.file("data");  // made on first write
  SecureStore store(dataDir, "folvan-test", SecureStore::Backend::KeyFile);
  EXPECT_FALSE(store.read("store-key"));
  const QByteArray secret("\x00\x01secret\xff", 9);
  ASSERT_TRUE(store.write("store-key", secret));
  EXPECT_EQ(modeOf(store.keyFilePath("store-key")), 0600u);
  EXPECT_EQ(store.read("store-key"), secret);
  SecureStore again(dataDir, "folvan-test", SecureStore::Backend::KeyFile);
  EXPECT_EQ(again.read("store-key"), secret);
  ASSERT_TRUE(store.write("store-key", "other"));
  EXPECT_EQ(again.read("store-key"), QByteArray("other"));
  EXPECT_TRUE(store.remove("store-key"));
  EXPECT_FALSE(store.read("store-key"));
}

TEST(SecureStore, WidenedKeyFileIsTightenedAndNamesStayInsideTheDirectory) {
  testsupport::TempDir dir;
  SecureStore store(dir.path(), "folvan-test", SecureStore::Backend::KeyFile);
  ASSERT_TRUE(store.write("k", "v"));
  ::chmod(QFile::encodeName(store.keyFilePath("k")).constData(), 0644);
  EXPECT_EQ(store.read("k"), QByteArray("v"));
  EXPECT_EQ(modeOf(store.keyFilePath("k")), 0600u);
  EXPECT_EQ(QFileInfo(store.keyFilePath("../../escape")).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
}

TEST(SecureStore, WithoutASessionBusTheKeyFileIsChosenAtOnce) {
  testsupport::TempDir dir;
  const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
  qunsetenv("DBUS_SESSION_BUS_ADDRESS");
  SecureStore store(dir.path());
  EXPECT_EQ(store.backend(), SecureStore::Backend::KeyFile);
  EXPECT_TRUE(store.write("store-key", "abc"));
  EXPECT_EQ(store.read("store-key"), QByteArray("abc"));
  if (!bus.isEmpty()) qputenv("DBUS_SESSION_BUS_ADDRESS", bus);

  qputenv("FOLVAN_SECURE_STORE", "file");
  EXPECT_FALSE(SecureStore::keyringMayRun());
  qunsetenv("FOLVAN_SECURE_STORE");
}
