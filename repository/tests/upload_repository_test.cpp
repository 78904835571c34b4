// The upload repository against the server double over real HTTP, with real
// files in a temporary data directory.

#include "repository/upload_repository.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "api/aws_api.h"
#include "local_database/util/util.h"
#include "repository_test_bed.h"

namespace {

using repository::UploadRepository;
using repotest::await;
using repotest::Json;

// Being 64-bit, it keeps products such as 12 * kMiB, which is 12582912, in 64-bit arithmetic.
constexpr qint64 kMiB = 1048576;

// A failed ASSERT leaves only this helper, not the test that called it; the test is marked as
// failed but runs on.
void writeAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

// Signed-in fixture whose helpers reach the upload repository, its temporary folder and the log of
// upload starts.
class UploadRepositoryTest : public repotest::SignedInRepository {
 protected:
  UploadRepository uploads() const { return app->uploadRepository(); }
  QString temp() const { return dir.path() + QStringLiteral("/temp"); }

  std::vector<Json> starts() const { return requests(QStringLiteral("upload/start")); }
};

// Two uploads given as bytes overlap, and each must keep its own temporary file and its own stored
// object.
TEST_F(UploadRepositoryTest, BytesGoThroughDistinctTemporaryFiles) {
  int finished = 0;
  int failed = 0;
  api::UploadCallbacks callbacks;
  callbacks.onFinished = [&](const std::string&) { ++finished; };
  callbacks.onError = [&] { ++failed; };
  // Both are started before either is awaited, so a temporary name shared by the two would let one
  // overwrite the other.
  auto first = uploads().upload(2, {QString(), QByteArray(3000, 'a')}, callbacks);
  auto second = uploads().upload(2, {QString(), QByteArray(5000, 'b')}, callbacks);
  const auto one = await(std::move(first));
  const auto two = await(std::move(second));

  ASSERT_TRUE(one && two);
  EXPECT_NE(*one, *two);
  EXPECT_EQ(finished, 2);
  EXPECT_EQ(failed, 0);
  // The temporary files are still in the folder after both uploads have finished, which is why two
  // are counted here.
  const QStringList files = QDir(temp()).entryList(QDir::Files);
  ASSERT_EQ(files.size(), 2);
  for (const QString& name : files) EXPECT_TRUE(name.endsWith(QStringLiteral(".jpg")));
  // The stored objects hold the bytes given.
  std::vector<qsizetype> sizes;
  for (const auto& location : {*one, *two}) {
    // The path of the location begins with a slash, while the double's routes are written without
    // one, so the first character is dropped.
    const QString route = QUrl(QString::fromStdString(location)).path().mid(1);
    sizes.push_back(world.call("GET", route).body.size());
  }
  // Sorting frees the check from the order of the uploads. Had they shared a file, the sizes could
  // not come out as 3000 and 5000.
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes, (std::vector<qsizetype>{3000, 5000}));
  const auto log = starts();
  ASSERT_EQ(log.size(), 2u);
  for (const Json& start : log) {
    EXPECT_EQ(start["body"]["type"], 2);
    // The payload is one repeated letter, so the picture type cannot have been read from the
    // content.
    EXPECT_EQ(start["body"]["mime"], "image/jpeg");
  }
}

TEST_F(UploadRepositoryTest, PathUploadsThatFileAndNothingUploadsNothing) {
  const QString path = dir.path() + QStringLiteral("/face.png");
  writeAll(path, QByteArray(1200, 'p'));
  const auto location = await(uploads().upload(1, {path, std::nullopt}));
  ASSERT_TRUE(location);
  const auto log = starts();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["body"]["type"], 1);

  clearRequests();
  bool called = false;
  api::UploadCallbacks callbacks;
  callbacks.onError = [&] { called = true; };
  callbacks.onFinished = [&](const std::string&) { called = true; };
  // With neither a path nor bytes the upload ends quietly: a false result, no callback of either
  // kind and no request.
  EXPECT_FALSE(await(uploads().upload(2, {}, callbacks)));
  EXPECT_FALSE(called);
  EXPECT_TRUE(starts().empty());
}

// A picture sent from its file, as the editor sends one, comes back at an address every page
// reads as a picture, and is served as one.
TEST_F(UploadRepositoryTest, APictureOfEveryKindTheEditorTakesStaysAPicture) {
  for (const char* name : {"loop.gif", "scan.bmp", "face.png", "photo.jpg", "shot.webp"}) {
    const QString path = dir.path() + QLatin1Char('/') + QLatin1String(name);
    // Every file has the same 900 bytes, so only the extension tells one kind from another.
    writeAll(path, QByteArray(900, 'g'));
    const auto location = await(uploads().upload(1, {path, std::nullopt}));
    ASSERT_TRUE(location) << name;
    EXPECT_TRUE(localdb::Util::isFileImage(*location)) << name << ": " << *location;
    const QString route = QUrl(QString::fromStdString(*location)).path().mid(1);
    EXPECT_EQ(world.call("GET", route).body.size(), 900) << name;
  }
}

TEST_F(UploadRepositoryTest, TemporaryFolderThatCannotBeMadeReportsOnce) {
  // A plain file takes the folder's name, so the folder cannot be created. The upload below passes
  // bytes, which need a temporary file, and must fail before any start request.
  writeAll(temp(), "a file where the folder should be");
  int failed = 0;
  api::UploadCallbacks callbacks;
  callbacks.onError = [&] { ++failed; };
  EXPECT_FALSE(await(uploads().upload(3, {QString(), QByteArray("voice")}, callbacks)));
  EXPECT_EQ(failed, 1);
  EXPECT_TRUE(starts().empty());
}

// Parts are sent side by side, each asking before every chunk: a cancel while they are under
// way ends the upload with one error and never completes it.
TEST_F(UploadRepositoryTest, CancelWhilePartsAreSentStopsBeforeFinish) {
  const QString path = dir.path() + QStringLiteral("/big.bin");
  // At 12 MiB the file goes out in several parts, which leaves enough chunks for the cancel to
  // land in the middle.
  writeAll(path, QByteArray(12 * kMiB, 'z'));
  int asked = 0;
  int failed = 0;
  int finished = 0;
  api::UploadCallbacks callbacks;
  // The first 49 questions are answered no, and every one from the 50th on yes, so parts that ask
  // later are stopped too.
  callbacks.onCanceled = [&] { return ++asked >= 50; };
  callbacks.onError = [&] { ++failed; };
  callbacks.onFinished = [&](const std::string&) { ++finished; };
  EXPECT_FALSE(await(uploads().upload(2, {path, std::nullopt}, callbacks)));
  // A minimum, not an exact count, because other parts may still ask after the 50th answer. The
  // error must nevertheless be reported once.
  EXPECT_GE(asked, 50);
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(finished, 0);
  // One start and no finish place the cancel between the two requests.
  EXPECT_EQ(starts().size(), 1u);
  EXPECT_TRUE(requests(QStringLiteral("upload/finish")).empty());
}

}  // namespace
