/*
 * Runs a key-file SecureStore on temporary directories and checks what lands on disk: the bytes,
 * the file's mode, its place and what is left beside it. Most tests name the KeyFile backend
 * outright; one lets the constructor choose, which depends on environment variables that it
 * changes for the whole process. Stores opened on the same directory share nothing but the files,
 * so a second store stands in for a later run or another writer.
 */
#include <gtest/gtest.h>

#include <testsupport/temp_dir.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "platform/secure_store.h"

using platform::SecureStore;

namespace {

mode_t modeOf(const QString& path) {
  struct stat st {};
  ::stat(QFile::encodeName(path).constData(), &st);
  // The mask drops the file type bits, so a regular file with mode 0100600 gives 0600. When stat
  // fails the zeroed struct gives 0, which matches no expected mode.
  return st.st_mode & 0777;
}

}  // namespace

TEST(SecureStore, KeyFilesAreWrittenOwnerOnlyAndReadBack) {
  testsupport::TempDir dir;
  const QString dataDir = dir.file("data");  // made on first write
  SecureStore store(dataDir, "folvan-test", SecureStore::Backend::KeyFile);
  EXPECT_FALSE(store.read("store-key"));
  // The length is given because the first byte is zero and would end a C string at once: two
  // control bytes, six letters and 0xff make 9.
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
  // Only the directory is compared: the two steps up in the name must not move the file out of it.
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

// Each write goes through a temporary file of its own: never through a name that is already
// there (a link planted at it would receive the secret), and two writers of one secret never
// write into each other's file, so a reader always finds one whole value.
TEST(SecureStore, EachWriteGoesThroughATemporaryFileOfItsOwn) {
  testsupport::TempDir dir;
  SecureStore store(dir.path(), "folvan-test", SecureStore::Backend::KeyFile);
  const QString outside = dir.file("outside");
  {
    QFile f(outside);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("kept");
  }
  // The fixed name a simple writer would use for its temporary file, made here into a link to a
  // file with known content.
  const QString planted = store.keyFilePath("store-key") + QStringLiteral(".tmp");
  ASSERT_TRUE(QFile::link(outside, planted));
  ASSERT_TRUE(store.write("store-key", "secret"));
  EXPECT_EQ(store.read("store-key"), QByteArray("secret"));
  {
    QFile f(outside);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("kept")) << "the secret went through a planted link";
  }
  // The link has to go before the directory is listed at the end, where just two names are
  // expected.
  QFile::remove(planted);

  // Each value repeats one letter, so a mix of the two equals neither.
  const QByteArray first(256 * 1024, 'a'), second(256 * 1024, 'b');
  std::atomic<bool> writing{true};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    SecureStore mine(dir.path(), "folvan-test", SecureStore::Backend::KeyFile);
    while (writing) {
      const auto value = mine.read("store-key");
      // The value written before the threads start is still a whole one until the first write
      // lands. A read that finds nothing is not counted as torn.
      if (value && *value != first && *value != second && *value != "secret") ++torn;
    }
  });
  auto writeMany = [&](const QByteArray& value) {
    SecureStore mine(dir.path(), "folvan-test", SecureStore::Backend::KeyFile);
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(mine.write("store-key", value));
  };
  std::thread a(writeMany, first), b(writeMany, second);
  a.join();
  b.join();
  writing = false;
  reader.join();
  EXPECT_EQ(torn, 0) << "a reader found a value mixed from two writes";
  const auto last = store.read("store-key");
  EXPECT_TRUE(last == first || last == second);
  // Hidden is needed to see the key file, whose name starts with a dot.
  const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
  EXPECT_EQ(left, QStringList({QStringLiteral(".store-key.key"), QStringLiteral("outside")}))
      << "temporary files were left behind";
}
