#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>

#include "api/bounded_fetch.h"

class QFile;
class QNetworkAccessManager;
class QNetworkReply;

namespace repository {

// One download of an address into a file over plain HTTP (no server tokens, no error toast),
// with its own network manager. The bytes go to "<target>.part", which is renamed to the target
// only when whole, so a file under its final name is always complete; an earlier ".part" is
// resumed with a Range request. At most one 1 MiB read is held before it is appended.
//
// Held to the bounds of its kind (`platform::Deployment`): a file larger than the cap (announced
// or received) is refused and its ".part" removed; past the total deadline (counted from
// `start`) or a stall, the download ends in `onError` and keeps its ".part" for a later resume.
//
// Every callback runs on the thread that called `start`, after `start` has returned; exactly one
// of `onDone` and `onError` runs. Callbacks must not throw.
class ChunkedDownloader : public std::enable_shared_from_this<ChunkedDownloader> {
 public:
  static constexpr std::int64_t readSize = 1048576;

  struct Callbacks {
    // Bytes on disk so far (the resumed part included), the size the server reported (-1 when
    // none), and the speed of the last read in bytes per second.
    std::function<void(std::int64_t received, std::int64_t total, double speed)> onProgress;
    std::function<void(const QString& file)> onDone;
    std::function<void(const QString& error)> onError;
  };

  // Fetches `url` into `target` within `bounds`. An existing target whose size equals the size
  // the server reports is kept as it is; any other existing target is replaced. The download
  // keeps itself alive; the handle lets its owner cancel it.
  static std::weak_ptr<ChunkedDownloader> start(QUrl url, QString target, Callbacks callbacks,
                                                const api::DownloadBounds& bounds);

  // Ends the download at once, as a passed deadline would: the ".part" stays for a later resume
  // and `onError` runs before this returns. Nothing once the download is over.
  void cancel();

  // The `content-length` a HEAD request answers; -1 when it is absent, not a number, or the
  // request fails.
  [[nodiscard]] static QCoro::Task<std::int64_t> getFileSize(QUrl url);

  ~ChunkedDownloader();
  ChunkedDownloader(const ChunkedDownloader&) = delete;
  ChunkedDownloader& operator=(const ChunkedDownloader&) = delete;

 private:
  struct Key {};

 public:
  ChunkedDownloader(Key, QUrl url, QString target, Callbacks callbacks, const api::DownloadBounds& bounds);

 private:
  void run();
  void sizeKnown(std::int64_t total);
  void get();
  bool acceptStatus();
  void readAvailable();
  void finished();
  void fail(const QString& error);
  // Ends on a breach of the bounds; a file too large leaves no ".part".
  void refuse(api::DownloadGuard::Breach breach);
  // What is left of the total deadline.
  api::DownloadBounds remaining() const;
  void succeed();

  QUrl url_;
  QString target_;
  QString part_;
  Callbacks callbacks_;
  api::DownloadBounds bounds_;
  qint64 deadlineAt_ = 0;
  api::DownloadGuard* guard_ = nullptr;
  std::int64_t total_ = -1;
  std::int64_t offset_ = 0;
  std::int64_t received_ = 0;
  double speed_ = 0;
  qint64 lastReadMs_ = 0;
  bool statusChecked_ = false;
  bool over_ = false;
  QNetworkAccessManager* network_ = nullptr;
  QNetworkReply* reply_ = nullptr;
  std::unique_ptr<QFile> file_;
  // Keeps the download alive while it runs; dropped when it ends.
  std::shared_ptr<ChunkedDownloader> self_;
};

// Downloads into the folder "cache" of the data directory, or to a given path, within the bounds
// of one kind of download. Holds only these; builds a ChunkedDownloader per download.
class DownloadRepository {
 public:
  using OnProgress = std::function<void(std::int64_t received, std::int64_t total, double speed)>;
  using OnError = std::function<void(const QString& error)>;

  DownloadRepository(QString dataDir, const api::DownloadBounds& bounds)
      : dataDir_(std::move(dataDir)), bounds_(bounds) {}

  // Fetches `url` to <data>/cache/<fileName> and calls `onDone` with that path. Without `force`
  // a file already there is used as it is (`onDone` runs before this returns); with `force` it is
  // kept only when its size equals the server's, and a ".part" is resumed. A name that is empty,
  // "." or "..", or holds a "/", and a cache folder that cannot be made, go to `onError` before
  // this returns and nothing is requested.
  void download(const QString& fileName, bool force, std::function<void(const QString& path)> onDone,
                OnProgress onProgress, const QUrl& url, OnError onError = {}) const;

  // Fetches `url` to `path` (resuming "<path>.part"); `onDone` without arguments.
  void downloadSync(std::function<void()> onDone, OnProgress onProgress, const QString& path, const QUrl& url,
                    OnError onError) const;

  // The size the server reports for `url`; -1 when none or on failure.
  [[nodiscard]] QCoro::Task<std::int64_t> getFileSize(QUrl url) const;

  QString cacheDir() const;

 private:
  QString dataDir_;
  api::DownloadBounds bounds_;
};

}  // namespace repository
