// Unpacking the downloaded archives into the assets folder: real ZIP bytes made with libzip,
// real files in a temporary folder.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <zip.h>

#include <sys/stat.h>
#include <utility>
#include <vector>

#include "app/splash/archive_unpack.h"
#include "splash_zip.h"

#include <gtest/gtest.h>

namespace {

using app::ArchiveUnpack;
using splashtest::Entry;
using splashtest::makeZip;

// A file that can't be opened gives the same empty array as an empty one, so comparing with
// non-empty content also shows that the file exists.
QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test builds an archive in memory, runs it through an object from unpack(), then looks at
// the returned text (empty means success), the recorded progress and the files on disk.
class ArchiveUnpackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // The folder is not created here, so a successful run has to make it. It lies two levels down
    // so that a name climbing out of it still lands inside the temporary folder, where a test can
    // look: "../evil" would become cache/evil.
    root_ = dir_.filePath(QStringLiteral("cache/assets"));
  }
  ArchiveUnpack unpack(bool nested = false, QByteArray password = "AB123456cd") {
    ArchiveUnpack u;
    u.root = root_;
    u.password = std::move(password);
    u.nested = nested;
    // The callback holds this fixture and appends to reports_, so reports of successive runs pile
    // up until a test clears them.
    u.progress = [this](std::int64_t total, std::int64_t done) { reports_.emplace_back(total, done); };
    return u;
  }
  QTemporaryDir dir_;
  QString root_;
  std::vector<std::pair<std::int64_t, std::int64_t>> reports_;
};

TEST_F(ArchiveUnpackTest, APasswordArchiveUnpacksInOrderWithItsProgress) {
  const QByteArray zip = makeZip({{"db_structure/", {}}, {"db_structure/database.json", "[1,2]"},
                                  {"image/", {}}, {"image/a.webp", "picture"}},
                                 "AB123456cd");
  EXPECT_EQ(unpack().run(zip), QString());
  EXPECT_EQ(readFile(root_ + "/db_structure/database.json"), "[1,2]");
  EXPECT_EQ(readFile(root_ + "/image/a.webp"), "picture");
  // Folder entries count as well: two folders and two files make a total of 4, with one report
  // before the first entry and one after each.
  EXPECT_EQ(reports_, (std::vector<std::pair<std::int64_t, std::int64_t>>{{4, 0}, {4, 1}, {4, 2}, {4, 3}, {4, 4}}));

  // A second unpack overwrites what is there, and folders missing from the list are made.
  reports_.clear();
  EXPECT_EQ(unpack().run(makeZip({{"image/a.webp", "new"}, {"lottie/deep/b.json", "{}"}}, "AB123456cd")), QString());
  EXPECT_EQ(readFile(root_ + "/image/a.webp"), "new");
  EXPECT_EQ(readFile(root_ + "/lottie/deep/b.json"), "{}");
}

TEST_F(ArchiveUnpackTest, ANestedArchiveUnpacksItsInnerPlainArchive) {
  const QByteArray inner = makeZip({{"lottie/", {}}, {"lottie/anim.json", "{\"v\":1}"}}, {});
  EXPECT_EQ(unpack(true).run(makeZip({{"assets_inner.zip", inner}}, "AB123456cd")), QString());
  EXPECT_EQ(readFile(root_ + "/lottie/anim.json"), "{\"v\":1}");
  // The inner archive is a carrier and must not stay behind among the assets.
  EXPECT_FALSE(QFileInfo::exists(root_ + "/assets_inner.zip"));

  // An inner archive without entries reports (0, 0) and succeeds.
  reports_.clear();
  EXPECT_EQ(unpack(true).run(makeZip({{"assets_inner.zip", makeZip({}, {})}}, "AB123456cd")), QString());
  // The outer archive holds one entry, yet no report with a total of 1 appears: progress counts
  // the inner archive's entries.
  EXPECT_EQ(reports_, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 0}}));
}

TEST_F(ArchiveUnpackTest, NamesThatLeaveTheFolderAndLinksFailTheWholeUnpack) {
  struct Case {
    const char* what;
    std::vector<Entry> entries;
  };
  // In a Unix ZIP the content of a link entry is the path it points to.
  Entry link{"image/link", "/etc/passwd"};
  link.symlink = true;
  // Where a harmless entry comes first, as good.txt does, writing entry by entry would leave it on
  // disk before the bad name is reached.
  const std::vector<Case> cases = {
      {"parent", {{"good.txt", "x"}, {"../evil", "x"}}},
      {"deep parent", {{"image/../../evil", "x"}}},
      {"absolute", {{"/evil", "x"}}},
      {"backslash", {{"a\\b", "x"}}},
      {"drive", {{"C:evil", "x"}}},
      {"link", {{"image/", {}}, link}},
  };
  for (const Case& c : cases) {
    // Starts each case without the folder, so a file left by one case can't be taken for the next
    // one's.
    QDir(root_).removeRecursively();
    reports_.clear();
    const QString error = unpack().run(makeZip(c.entries, "AB123456cd"));
    EXPECT_FALSE(error.isEmpty()) << c.what;
    // Checked before anything is written.
    EXPECT_TRUE(reports_.empty()) << c.what;
    EXPECT_FALSE(QFileInfo::exists(root_ + "/good.txt")) << c.what;
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath("cache/evil"))) << c.what;
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath("evil"))) << c.what;
    EXPECT_FALSE(QFileInfo::exists(root_ + "/image/link")) << c.what;
  }
}

TEST_F(ArchiveUnpackTest, AFolderLinkedOutsideIsNotFollowed) {
  QDir().mkpath(root_);
  QDir().mkpath(dir_.filePath("outside"));
  // The entry name image/a.webp is harmless in itself; it is the link already on disk that leads
  // out, so checking names alone would not catch it.
  ASSERT_TRUE(QFile::link(dir_.filePath("outside"), root_ + "/image"));
  EXPECT_FALSE(unpack().run(makeZip({{"image/a.webp", "x"}}, "AB123456cd")).isEmpty());
  EXPECT_FALSE(QFileInfo::exists(dir_.filePath("outside/a.webp")));
}

TEST_F(ArchiveUnpackTest, LimitsWrongPasswordsAndDamagedBytesFail) {
  ArchiveUnpack few = unpack();
  few.maxEntries = 2;
  EXPECT_FALSE(few.run(makeZip({{"a", "1"}, {"b", "2"}, {"c", "3"}}, "AB123456cd")).isEmpty());
  // The limit is inclusive, two entries pass where three failed, and the same object can run again
  // after a failure.
  EXPECT_TRUE(few.run(makeZip({{"a", "1"}, {"b", "2"}}, "AB123456cd")).isEmpty());

  ArchiveUnpack small = unpack();
  small.maxBytes = 1000;
  EXPECT_FALSE(small.run(makeZip({{"big", QByteArray(1001, 'x')}}, "AB123456cd")).isEmpty());
  EXPECT_FALSE(QFileInfo::exists(root_ + "/big"));
  // The inner archive's entries count too.
  ArchiveUnpack smallNested = unpack(true);
  smallNested.maxBytes = 1000;
  EXPECT_FALSE(smallNested.run(makeZip({{"inner.zip", makeZip({{"big", QByteArray(1001, 'y')}}, {})}}, "AB123456cd")).isEmpty());

  // An archive made without encryption would open under a wrong password too, so these two cases
  // need a libzip that encrypts.
  if (splashtest::encrypts()) {
    EXPECT_FALSE(unpack(false, "XX000000zz").run(makeZip({{"a", "1"}}, "AB123456cd")).isEmpty());
    EXPECT_FALSE(unpack(false, {}).run(makeZip({{"a", "1"}}, "AB123456cd")).isEmpty());
  }
  EXPECT_FALSE(unpack().run("not a zip at all").isEmpty());
  // A ZIP is opened through the directory at its end, which the first 30 bytes don't contain.
  EXPECT_FALSE(unpack().run(makeZip({{"a", "1"}}, "AB123456cd").left(30)).isEmpty());
  EXPECT_FALSE(unpack(true).run(makeZip({}, "AB123456cd")).isEmpty()) << "a nested archive without its inner archive";
}

}  // namespace
