// The download repository against the server double over real HTTP, with real
// files in a temporary data directory.

#include "repository/download_repository.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "repository_test_bed.h"

namespace {

using repository::DownloadRepository;
using repotest::await;
using repotest::Json;
using repotest::waitFor;

// 64 bits wide like the sizes Qt reports, so sums such as 3 * kMiB compare without conversion. A
// part of this size shows up in a Range header as 1048576.
constexpr qint64 kMiB = 1048576;

// A missing file and an empty one both read as no bytes, so tests that care about the difference
// ask QFileInfo::exists as well.
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The directory must exist already: opening for writing does not create it, which is why callers
// run mkpath first.
void writeAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

// What one download reported.
struct Outcome {
  bool over = false;
  std::optional<QString> done;
  std::optional<QString> error;
  // Keeps every progress report in order, so a test can check that the count never goes back.
  std::vector<std::int64_t> received;
  // Starts at -2 because -1 is a real report, meaning a body of unknown length. A total still at
  // -2 shows that no progress was reported.
  std::int64_t total = -2;
  double topSpeed = 0;
};

class DownloadRepositoryTest : public repotest::RepositoryWorld {
 protected:
  // Serves `size` repeatable bytes under files/<name> (and whole/<name>, stream/<name>).
  QByteArray serve(const QString& name, qint64 size) {
    // Tells the double to make the file; the bytes are then fetched back over HTTP and returned as
    // the expected content.
    const auto answer = world.post(QStringLiteral("media/blobs"), QJsonObject{{"name", name}, {"size", double(size)}});
    EXPECT_TRUE(answer.isObject());
    const QByteArray bytes = world.call("GET", QStringLiteral("files/") + name).body;
    // Forgets the request made just above, so that ranges() counts what the repository under test
    // sends.
    clearRequests();
    return bytes;
  }

  QUrl at(const QString& route) const { return world.url(route); }
  // Finished downloads lie here under their plain name, and unfinished ones beside them with
  // ".part" added.
  QString cached(const QString& name) const { return dir.path() + QStringLiteral("/cache/") + name; }

  // Starts a download and waits until it reports done or an error.
  Outcome download(const QString& name, bool force, const QUrl& url) {
    // The callbacks write into this local by reference, so the function has to wait for the end of
    // the download before it returns.
    Outcome outcome;
    app->downloadRepository().download(
        name, force,
        [&](const QString& path) {
          outcome.done = path;
          outcome.over = true;
        },
        [&](std::int64_t received, std::int64_t total, double speed) {
          outcome.received.push_back(received);
          outcome.total = total;
          // Keeps the highest speed, since a single report may well be zero and says little by
          // itself.
          outcome.topSpeed = std::max(outcome.topSpeed, speed);
        },
        url,
        [&](const QString& error) {
          outcome.error = error;
          outcome.over = true;
        });
    EXPECT_TRUE(waitFor([&] { return outcome.over; }, 60000));
    return outcome;
  }

  // The Range header of each GET of `path`, "" when absent.
  std::vector<std::string> ranges(const QString& path) const {
    std::vector<std::string> out;
    // Paths outside the versioned API are logged with their leading "/".
    for (const Json& entry : requests(QStringLiteral("/") + path)) {
      // Other methods are passed over, so a request that merely asks for the size does not count
      // as a download.
      if (entry.value("method", "") != "GET") continue;
      const Json& headers = entry["headers"];
      // A GET without the header still adds an entry, so the length of the result is the number of
      // GETs.
      out.push_back(headers.contains("range") ? headers["range"].get<std::string>() : std::string());
    }
    return out;
  }
};

TEST_F(DownloadRepositoryTest, NewDownloadArrivesWholeWithProgress) {
  const QByteArray bytes = serve(QStringLiteral("a.bin"), 3 * kMiB);
  ASSERT_EQ(bytes.size(), 3 * kMiB);
  const Outcome outcome = download(QStringLiteral("a.bin"), false, at(QStringLiteral("files/a.bin")));

  ASSERT_FALSE(outcome.error) << outcome.error->toStdString();
  EXPECT_EQ(outcome.done, cached(QStringLiteral("a.bin")));
  // Even a fresh download asks for a range, starting at byte 0.
  EXPECT_EQ(ranges(QStringLiteral("files/a.bin")), std::vector<std::string>{"bytes=0-"});
  // Fatal, because back() on an empty vector is undefined.
  ASSERT_FALSE(outcome.received.empty());
  EXPECT_EQ(outcome.received.back(), 3 * kMiB);
  EXPECT_TRUE(std::is_sorted(outcome.received.begin(), outcome.received.end()));
  EXPECT_EQ(outcome.total, 3 * kMiB);
  EXPECT_GT(outcome.topSpeed, 0);
  EXPECT_EQ(readAll(cached(QStringLiteral("a.bin"))), bytes);
  // The part must be gone once the whole file is under its final name.
  EXPECT_FALSE(QFileInfo::exists(cached(QStringLiteral("a.bin.part"))));
}

// A part on disk is resumed by a range; a host that ignores the range starts the file over.
TEST_F(DownloadRepositoryTest, PartResumesWithRangeOrStartsOverOnWholeAnswer) {
  const QByteArray bytes = serve(QStringLiteral("a.bin"), 3 * kMiB);
  // The files route answers the range with the rest of the file; the whole route ignores it and
  // sends everything from the first byte.
  for (const QString route : {QStringLiteral("files/a.bin"), QStringLiteral("whole/a.bin")}) {
    SCOPED_TRACE(route.toStdString());
    clearRequests();
    QDir().mkpath(dir.path() + QStringLiteral("/cache"));
    // The second round would otherwise find the file finished by the first one and, without force,
    // use it at once without a request.
    QFile::remove(cached(QStringLiteral("a.bin")));
    // The part is a true beginning of the file, its first 1048576 bytes, so continuing after it
    // can give the right content.
    writeAll(cached(QStringLiteral("a.bin.part")), bytes.left(kMiB));

    const Outcome outcome = download(QStringLiteral("a.bin"), false, at(route));
    ASSERT_FALSE(outcome.error) << outcome.error->toStdString();
    EXPECT_EQ(ranges(route), std::vector<std::string>{"bytes=1048576-"});
    // On the whole route, adding the answer to the part would give 4 MiB instead of 3, so the part
    // has to be dropped before writing.
    EXPECT_EQ(readAll(cached(QStringLiteral("a.bin"))), bytes);
    EXPECT_FALSE(QFileInfo::exists(cached(QStringLiteral("a.bin.part"))));
  }
}

TEST_F(DownloadRepositoryTest, BodyWithoutLengthDownloadsWhole) {
  // Five bytes over a round size (2097157), so the last piece of the body is a short one.
  const QByteArray bytes = serve(QStringLiteral("a.bin"), 2 * kMiB + 5);
  // Whatever lies in a part cannot be resumed without a length.
  QDir().mkpath(dir.path() + QStringLiteral("/cache"));
  // These bytes do not match the start of the file; if they were kept, the comparison of the
  // content below would fail.
  writeAll(cached(QStringLiteral("a.bin.part")), QByteArray("stale"));
  const Outcome outcome = download(QStringLiteral("a.bin"), false, at(QStringLiteral("stream/a.bin")));
  ASSERT_FALSE(outcome.error) << outcome.error->toStdString();
  EXPECT_EQ(outcome.total, -1);
  // One GET and no Range header, although a part lies on disk.
  EXPECT_EQ(ranges(QStringLiteral("stream/a.bin")), std::vector<std::string>{""});
  EXPECT_EQ(readAll(cached(QStringLiteral("a.bin"))), bytes);
}

TEST_F(DownloadRepositoryTest, CutConnectionKeepsPartAndNextDownloadCompletes) {
  const QByteArray bytes = serve(QStringLiteral("a.bin"), 3 * kMiB);
  // The connection breaks once, after 1 MiB of the 3 have been sent.
  fault({{"path", "files/a.bin"}, {"method", "GET"}, {"cutAfter", kMiB}, {"times", 1}});
  const Outcome cut = download(QStringLiteral("a.bin"), false, at(QStringLiteral("files/a.bin")));
  ASSERT_TRUE(cut.error);
  EXPECT_FALSE(cut.done);
  EXPECT_FALSE(QFileInfo::exists(cached(QStringLiteral("a.bin"))));
  const QByteArray part = readAll(cached(QStringLiteral("a.bin.part")));
  // Fatal, because the rest of the test needs a part to resume. Its exact size is left open up to
  // the cut, since sent bytes may not all have been received and written.
  ASSERT_GT(part.size(), 0);
  EXPECT_LE(part.size(), kMiB);
  // What was kept must be a true beginning of the file, or resuming after it would join the wrong
  // pieces.
  EXPECT_EQ(part, bytes.left(part.size()));

  clearRequests();
  const Outcome again = download(QStringLiteral("a.bin"), false, at(QStringLiteral("files/a.bin")));
  ASSERT_FALSE(again.error) << again.error->toStdString();
  // The range starts at the size found on disk, not at the point of the cut: a part of 1000 bytes
  // would ask for "bytes=1000-".
  EXPECT_EQ(ranges(QStringLiteral("files/a.bin")),
            std::vector<std::string>{"bytes=" + std::to_string(part.size()) + "-"});
  EXPECT_EQ(readAll(cached(QStringLiteral("a.bin"))), bytes);
}

TEST_F(DownloadRepositoryTest, RefusedAnswersReachErrorAndWriteNothing) {
  serve(QStringLiteral("a.bin"), kMiB);
  fault({{"path", "files/a.bin"}, {"status", 403}});
  Outcome refused = download(QStringLiteral("a.bin"), false, at(QStringLiteral("files/a.bin")));
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(*refused.error, QStringLiteral("Unexpected status code 403"));

  // The cache name and the route differ on purpose; the double was never given none.bin.
  const Outcome missing = download(QStringLiteral("b.bin"), false, at(QStringLiteral("files/none.bin")));
  ASSERT_TRUE(missing.error);
  EXPECT_EQ(*missing.error, QStringLiteral("Unexpected status code 404"));
  // Covers the part files as well, so the body of an error answer is not kept as the start of a
  // file. A directory that was never made also counts as empty.
  EXPECT_TRUE(QDir(dir.path() + QStringLiteral("/cache")).isEmpty());
}

TEST_F(DownloadRepositoryTest, NamesOutsideTheCacheAreRefusedWithoutRequest) {
  // The file does exist at the double, so a name let through by mistake would produce a request
  // and a file, not just another error.
  serve(QStringLiteral("a.bin"), 10);
  clearRequests();
  // No name, the directory itself, its parent, a path upwards, a path into a subdirectory and an
  // absolute path: none of them names a file directly inside the cache.
  for (const QString name : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("../x"),
                             QStringLiteral("sub/x"), QStringLiteral("/tmp/x")}) {
    SCOPED_TRACE(name.toStdString());
    std::optional<QString> error;
    bool done = false;
    // Both answers come before download returns.
    DownloadRepository(dir.path(), platform::Deployment::current().archiveDownload)
        .download(
            name, true, [&](const QString&) { done = true; }, {}, at(QStringLiteral("files/a.bin")),
            [&](const QString& e) { error = e; });
    EXPECT_TRUE(error);
    EXPECT_FALSE(done);
  }
  EXPECT_TRUE(requests().empty());
  // "../x" taken from the cache directory would have landed here.
  EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/x")));
}

// Without force a cached file is used at once; with force it is kept only at the server's size.
TEST_F(DownloadRepositoryTest, ExistingFileWithAndWithoutForce) {
  const QByteArray bytes = serve(QStringLiteral("a.bin"), kMiB + 3);
  QDir().mkpath(dir.path() + QStringLiteral("/cache"));
  const QString target = cached(QStringLiteral("a.bin"));
  struct Case {
    const char* what;
    QByteArray onDisk;
    bool force;
    QByteArray after;
    // The number of GET requests the case may cost.
    std::size_t gets;
  };
  // Has the server's length, 1048579 bytes, but is filled with one letter. If it survives a forced
  // download, the size alone was compared and not the content.
  const QByteArray sameSize(kMiB + 3, 'x');
  for (const Case& c : {Case{"cached", QByteArray("old"), false, QByteArray("old"), 0},
                        Case{"forced, same size", sameSize, true, sameSize, 0},
                        Case{"forced, other size", QByteArray("old"), true, bytes, 1}}) {
    SCOPED_TRACE(c.what);
    writeAll(target, c.onDisk);
    clearRequests();
    std::optional<QString> done;
    // The cached case must answer before download returns, so it is called directly and not
    // through the waiting helper.
    if (!c.force) {
      DownloadRepository(dir.path(), platform::Deployment::current().archiveDownload)
          .download(QStringLiteral("a.bin"), false, [&](const QString& p) { done = p; }, {},
                    at(QStringLiteral("files/a.bin")), {});
      EXPECT_EQ(done, target);  // before download returned
    } else {
      const Outcome outcome = download(QStringLiteral("a.bin"), true, at(QStringLiteral("files/a.bin")));
      ASSERT_FALSE(outcome.error) << outcome.error->toStdString();
      EXPECT_EQ(outcome.done, target);
    }
    EXPECT_EQ(readAll(target), c.after);
    // Zero for the forced file of equal size: the server's size is learned without a GET.
    EXPECT_EQ(ranges(QStringLiteral("files/a.bin")).size(), c.gets);
  }
}

TEST_F(DownloadRepositoryTest, FileSizeAndDownloadToPath) {
  serve(QStringLiteral("a.bin"), 2 * kMiB);
  const DownloadRepository repository(dir.path(), platform::Deployment::current().voiceDownload);
  EXPECT_EQ(await(repository.getFileSize(at(QStringLiteral("files/a.bin")))), 2 * kMiB);
  // An unknown length, a missing file and a host that cannot be reached all give -1, so the caller
  // learns that there is no size but not why.
  EXPECT_EQ(await(repository.getFileSize(at(QStringLiteral("stream/a.bin")))), -1);
  EXPECT_EQ(await(repository.getFileSize(at(QStringLiteral("files/none.bin")))), -1);
  EXPECT_EQ(await(repository.getFileSize(QUrl(QStringLiteral("http://127.0.0.1:1/a.bin")))), -1);

  // Exactly two reads' worth to a path of the caller's choosing.
  const QString path = dir.path() + QStringLiteral("/video.bin");
  bool done = false;
  std::optional<QString> error;
  // Writes to the path as given, outside the cache directory. The result is awaited through the
  // callbacks and not assumed to be there on return.
  repository.downloadSync([&] { done = true; }, {}, path, at(QStringLiteral("files/a.bin")),
                          [&](const QString& e) { error = e; });
  ASSERT_TRUE(waitFor([&] { return done || error; }, 60000));
  EXPECT_TRUE(done);
  EXPECT_EQ(QFileInfo(path).size(), 2 * kMiB);

  // A failure is reported, not dropped.
  done = false;
  // Nothing is expected to listen on that port, so the connection itself fails and there is no
  // status code to report.
  repository.downloadSync([&] { done = true; }, {}, dir.path() + QStringLiteral("/other.bin"),
                          QUrl(QStringLiteral("http://127.0.0.1:1/a.bin")), [&](const QString& e) { error = e; });
  ASSERT_TRUE(waitFor([&] { return done || error; }, 60000));
  EXPECT_TRUE(error);
  EXPECT_FALSE(done);
}

// A voice message from a hostile or broken host: each answer is refused by the bound it breaks,
// a refused file is never under its name, one past the cap leaves no part behind, and what
// was cached before stays.
TEST_F(DownloadRepositoryTest, HostileAnswersAreRefusedWithinTheBoundsOfTheirKind) {
  // 307200 bytes against the cap of 262144 set below, so this file is too large whichever way it
  // is served.
  serve(QStringLiteral("over.bin"), 300 * 1024);
  // The first byte comes after 5000 ms, long after the 200 ms stall limit used for this case.
  fault({{"path", "files/late.bin"}, {"method", "GET"}, {"delay", 5000}, {"times", 1}});
  // The cap is small and the time limits are wide. Each copy below tightens one time limit, so the
  // error text tells which bound ended the download.
  const platform::Deployment::DownloadBounds small{256 * 1024, 60000, 60000, 1024, 0};
  auto quickStall = small;
  quickStall.stallMs = 200;
  auto quickDeadline = small;
  quickDeadline.deadlineMs = 300;
  const QString voices = dir.path() + QStringLiteral("/voice");
  QDir().mkpath(voices);
  // Lies in the same directory as the refused downloads, to show that clearing up after them
  // touches nothing else.
  const QString earlier = voices + QStringLiteral("/earlier.m4a");
  writeAll(earlier, QByteArray("an earlier voice message"));
  const struct Case {
    const char* what;
    QUrl url;
    platform::Deployment::DownloadBounds bounds;
    QString error;
    // True where the bytes received so far may be resumed later. False after breaking the cap, and
    // also where no byte arrived and there is nothing to keep.
    bool partKept;
    int gets;  // of the file, as the request log shows; -1 for the hostile routes, which it leaves out
  } cases[] = {
      {"announced past the cap", at(QStringLiteral("files/over.bin")), small, "answer larger than allowed", false, 0},
      {"past the cap without a length", at(QStringLiteral("stream/over.bin")), small, "answer larger than allowed",
       false, 1},
      {"endless", at(QStringLiteral("__test/hostile/endless/v.m4a")), small, "answer larger than allowed", false, -1},
      {"a drip", at(QStringLiteral("__test/hostile/drip/v.m4a?ms=10")), quickStall, "download stalled", true, -1},
      {"a drip past the deadline", at(QStringLiteral("__test/hostile/drip/v.m4a?ms=10")), quickDeadline,
       "download took longer than allowed", true, -1},
      {"no byte at all", at(QStringLiteral("files/late.bin")), quickStall, "download stalled", false, 1},
  };
  // The same drip is used twice: with stallMs at 200 it ends as stalled, with deadlineMs at 300 as
  // taking too long. The cap cases differ in when the size is known: from the announced length
  // before any GET, or by counting bytes as they arrive.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearRequests();
    const QString target = voices + QStringLiteral("/v.m4a");
    // All cases share one target, so a part left by a drip would otherwise be resumed by the next
    // case.
    QFile::remove(target + QStringLiteral(".part"));
    std::optional<QString> error;
    bool done = false;
    DownloadRepository(dir.path(), c.bounds)
        .downloadSync([&] { done = true; }, {}, target, c.url, [&](const QString& e) { error = e; });
    // Well above the tight limits of 200 and 300 ms, yet it ends the wait if a bound fails to stop
    // an endless body.
    ASSERT_TRUE(waitFor([&] { return done || error.has_value(); }, 30000));
    EXPECT_FALSE(done);
    EXPECT_EQ(error.value_or(QString()), c.error);
    EXPECT_FALSE(QFileInfo::exists(target));
    // A stalled part is resumed later; one past the cap is no start of anything.
    if (!c.partKept) EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".part")));
    if (c.gets >= 0) {
      int gets = 0;
      // The log was cleared for this case, so each GET in it belongs to this download whatever its
      // path.
      for (const Json& entry : requests()) gets += entry.value("method", "") == "GET" ? 1 : 0;
      EXPECT_EQ(gets, c.gets);
    }
  }
  // Compared by content, not mere existence, after all the refusals have run.
  EXPECT_EQ(readAll(earlier), QByteArray("an earlier voice message"));
}

}  // namespace
