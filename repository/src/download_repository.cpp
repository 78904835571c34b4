/*
 * Fetches a URL into a file by way of a ".part" file next to it, which lets a later attempt
 * resume. A download asks for the size first, then decides from the files on disk whether it is
 * done, can continue or must start afresh, and then streams the body piece by piece. The
 * downloader owns itself from start until succeed or fail drops that ownership; over_ marks the
 * end, so late events do nothing. The repository class on top checks names and serves files that
 * are already cached.
 */
#include "repository/download_repository.h"

#include <QCoroSignal>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <limits>
#include <utility>

namespace repository {

namespace {

// Follows redirects, but not one that leads from https back to http.
QNetworkRequest plainRequest(const QUrl& url) {
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  return request;
}

// The question of a file's size: a short exchange without a body, whatever length it names.
constexpr api::DownloadBounds kSizeQuestion{std::numeric_limits<qint64>::max(), 30000, 30000, 0, 0};

// Gives 0 while no status has arrived, because an unset attribute converts to 0; finished relies
// on this to recognise a missing answer.
int statusOf(const QNetworkReply* reply) { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }

// -1 unless a 2xx answer carries a whole-number length.
std::int64_t lengthOf(const QNetworkReply* reply) {
  const int status = statusOf(reply);
  if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) return -1;
  const QByteArray header = reply->rawHeader("content-length").trimmed();
  bool ok = false;
  const qlonglong length = header.toLongLong(&ok);
  return ok && length >= 0 ? length : -1;
}

// A missing file and a directory both count as 0 bytes, so a download without a part starts at
// offset 0.
std::int64_t sizeOnDisk(const QString& path) {
  const QFileInfo info(path);
  return info.exists() && info.isFile() ? info.size() : 0;
}

// The name is appended to the cache folder, so it must be a single path component: a slash or ".."
// would lead out of that folder.
bool validName(const QString& name) {
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
         !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

}  // namespace

// part_ is built from the member target_, as the parameter has been moved from by then, so target_
// must be declared before part_. The deadline is fixed here as a point in time, which makes both
// requests share one allowance.
ChunkedDownloader::ChunkedDownloader(Key, QUrl url, QString target, Callbacks callbacks,
                                     const api::DownloadBounds& bounds)
    : url_(std::move(url)),
      target_(std::move(target)),
      part_(target_ + QStringLiteral(".part")),
      callbacks_(std::move(callbacks)),
      bounds_(bounds),
      deadlineAt_(QDateTime::currentMSecsSinceEpoch() + bounds.deadlineMs),
      network_(new QNetworkAccessManager) {}

ChunkedDownloader::~ChunkedDownloader() {
  if (reply_) {
    // Disconnected before the abort, because abort emits finished and the connected slot would
    // call into an object that is being destroyed.
    reply_->disconnect();
    reply_->abort();
    reply_->deleteLater();
  }
  // Later: this may go from inside a slot of the manager's own reply.
  network_->deleteLater();
}

std::weak_ptr<ChunkedDownloader> ChunkedDownloader::start(QUrl url, QString target, Callbacks callbacks,
                                                         const api::DownloadBounds& bounds) {
  auto downloader =
      std::make_shared<ChunkedDownloader>(Key{}, std::move(url), std::move(target), std::move(callbacks), bounds);
  // This deliberate cycle keeps the download alive without an owner outside. The caller gets a
  // weak pointer, enough to cancel but not to prolong it.
  downloader->self_ = downloader;
  // Callbacks never run inside `start`.
  QTimer::singleShot(0, downloader->network_, [weak = std::weak_ptr(downloader)] {
    if (auto self = weak.lock()) self->run();
  });
  return downloader;
}

void ChunkedDownloader::cancel() {
  if (over_) return;
  // fail drops self_, which may be the last owner; this copy keeps the object alive until the
  // function returns.
  auto keep = shared_from_this();
  if (reply_) {
    // Quietly: its finished signal must not end the download a second time.
    reply_->disconnect();
    reply_->abort();
    std::exchange(reply_, nullptr)->deleteLater();
    guard_ = nullptr;
  }
  fail(QStringLiteral("canceled"));
}

QCoro::Task<std::int64_t> ChunkedDownloader::getFileSize(QUrl url) {
  QNetworkAccessManager network;
  QNetworkReply* reply = network.head(plainRequest(url));
  api::DownloadGuard::attach(reply, kSizeQuestion);
  // A reply that has already finished will not signal again, so waiting for it would never end.
  if (!reply->isFinished()) co_await qCoro(reply, &QNetworkReply::finished);
  const std::int64_t length = lengthOf(reply);
  reply->deleteLater();
  co_return length;
}

api::DownloadBounds ChunkedDownloader::remaining() const {
  api::DownloadBounds left = bounds_;
  // At least 1, so an expired deadline still goes out as a positive time. With 60000 ms allowed
  // and 2000 ms spent on the size, the second request gets 58000; 500 ms too late gives 1.
  left.deadlineMs = int(qMax<qint64>(1, deadlineAt_ - QDateTime::currentMSecsSinceEpoch()));
  return left;
}

void ChunkedDownloader::run() {
  if (over_) return;
  auto keep = shared_from_this();
  reply_ = network_->head(plainRequest(url_));
  guard_ = api::DownloadGuard::attach(reply_, remaining());
  QObject::connect(reply_, &QNetworkReply::finished, network_, [this] {
    auto keep = shared_from_this();
    // Cleared before anything else, so a later cancel does not touch this finished reply. It can
    // still be read below, since deleteLater waits for the event loop.
    QNetworkReply* head = std::exchange(reply_, nullptr);
    head->deleteLater();
    if (const auto breach = std::exchange(guard_, nullptr)->breach(); breach != api::DownloadGuard::Breach::none) {
      return refuse(breach);
    }
    sizeKnown(lengthOf(head));
  });
}

// Chooses the next step from the announced size and the files on disk. With a size of 1000, a part
// of 1000 is renamed, a part of 400 resumes at 400, and a part of 1200 restarts at 0. An unknown
// size, -1, also restarts at 0.
void ChunkedDownloader::sizeKnown(std::int64_t total) {
  total_ = total;
  if (total_ > bounds_.maxBytes) return refuse(api::DownloadGuard::Breach::size);
  if (QFileInfo::exists(target_)) {
    if (total_ >= 0 && sizeOnDisk(target_) == total_) return succeed();
    // The old target has to go first, as QFile::rename does not overwrite an existing file.
    if (!QFile::remove(target_)) return fail(QStringLiteral("Cannot replace ") + target_);
  }
  offset_ = sizeOnDisk(part_);
  if (total_ >= 0 && offset_ == total_) {
    // Whole already; an empty file has nothing to ask for.
    const bool written =
        QFileInfo::exists(part_) ? QFile::rename(part_, target_) : QFile(target_).open(QIODevice::WriteOnly);
    if (!written) return fail(QStringLiteral("Cannot write ") + target_);
    return succeed();
  }
  // Without a length nothing on disk can be resumed; a part longer than the file is not its start.
  if (total_ < 0 || offset_ > total_) offset_ = 0;
  get();
}

void ChunkedDownloader::get() {
  QNetworkRequest request = plainRequest(url_);
  // Sent even for offset 0, as "bytes=0-". Without a known size no range is asked for, since the
  // part could not be matched to the whole.
  if (total_ >= 0) request.setRawHeader("Range", "bytes=" + QByteArray::number(offset_) + "-");
  received_ = offset_;
  lastReadMs_ = QDateTime::currentMSecsSinceEpoch();
  reply_ = network_->get(request);
  // Limits how much unread body Qt keeps in memory; reading pieces makes room for more.
  reply_->setReadBufferSize(readSize);
  guard_ = api::DownloadGuard::attach(reply_, remaining());
  QObject::connect(reply_, &QNetworkReply::readyRead, network_, [this] {
    auto keep = shared_from_this();
    if (!over_ && acceptStatus()) readAvailable();
  });
  QObject::connect(reply_, &QNetworkReply::finished, network_, [this] {
    auto keep = shared_from_this();
    if (!over_) finished();
  });
}

// On the first sign of the answer: refuses a status other than 200 and 206, and opens the part
// for appending, or afresh when the server sent the whole file instead of the range.
bool ChunkedDownloader::acceptStatus() {
  if (statusChecked_) return true;
  const int status = statusOf(reply_);
  if (status != 200 && status != 206) {
    fail(QStringLiteral("Unexpected status code ") + QString::number(status));
    return false;
  }
  statusChecked_ = true;
  // A 200 brings the file from its first byte. Appending it to a part of 400 bytes would turn a
  // 1000-byte file into 1400, so the part is truncated and the count returns to 0.
  const bool whole = status == 200 || offset_ == 0;
  if (whole) received_ = 0;
  file_ = std::make_unique<QFile>(part_);
  if (!file_->open(whole ? (QIODevice::WriteOnly | QIODevice::Truncate) : (QIODevice::WriteOnly | QIODevice::Append))) {
    fail(QStringLiteral("Cannot write ") + part_ + QStringLiteral(": ") + file_->errorString());
    return false;
  }
  return true;
}

void ChunkedDownloader::readAvailable() {
  // over_ is tested first in each round: a progress callback may cancel, and then reply_ is null.
  while (!over_ && reply_->bytesAvailable() > 0) {
    const QByteArray piece = reply_->read(readSize);
    if (piece.isEmpty()) break;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Bytes per second for this piece: 50000 bytes after 100 ms give 500000. Two reads within one
    // millisecond keep the former speed and avoid dividing by zero.
    if (now > lastReadMs_) speed_ = double(piece.size()) * 1000.0 / double(now - lastReadMs_);
    lastReadMs_ = now;
    received_ += piece.size();
    if (received_ > bounds_.maxBytes) return refuse(api::DownloadGuard::Breach::size);
    // Flushed piece by piece, so the part's size on disk keeps up with received_ and a later
    // attempt can resume from it.
    if (file_->write(piece) != piece.size() || !file_->flush()) {
      return fail(QStringLiteral("Cannot write ") + part_ + QStringLiteral(": ") + file_->errorString());
    }
    if (callbacks_.onProgress) callbacks_.onProgress(received_, total_, speed_);
  }
}

void ChunkedDownloader::finished() {
  if (const auto breach = guard_->breach(); breach != api::DownloadGuard::Breach::none) return refuse(breach);
  // No answer at all (refused, reset before the headers): the transport's own words.
  if (statusOf(reply_) == 0) return fail(reply_->errorString());
  // Needed here too: an answer without a body may never signal readyRead, and the part must exist
  // for the rename below.
  if (!acceptStatus()) return;
  readAvailable();
  if (over_) return;
  // The part stays on disk after a broken transfer, so the next attempt can continue from it.
  if (reply_->error() != QNetworkReply::NoError) return fail(reply_->errorString());
  file_->close();
  // A body shorter than announced is not a whole file, whatever the transport said.
  if (total_ >= 0 && received_ != total_) {
    return fail(QStringLiteral("Received %1 of %2 bytes").arg(received_).arg(total_));
  }
  if (!QFile::rename(part_, target_)) return fail(QStringLiteral("Cannot write ") + target_);
  succeed();
}

void ChunkedDownloader::fail(const QString& error) {
  over_ = true;
  if (file_) file_->close();
  // Callbacks are moved out before self_ is dropped and called last, so a callback may start
  // another download or let this one go.
  auto onError = std::move(callbacks_.onError);
  self_.reset();
  if (onError) onError(error);
}

void ChunkedDownloader::refuse(api::DownloadGuard::Breach breach) {
  // A part over the size limit is of no use for resuming and is removed, closed first. After other
  // breaches it stays.
  if (breach == api::DownloadGuard::Breach::size) {
    file_.reset();
    QFile::remove(part_);
  }
  fail(api::DownloadGuard::describe(breach));
}

void ChunkedDownloader::succeed() {
  over_ = true;
  auto onDone = std::move(callbacks_.onDone);
  // target_ is still read after this, so the caller must hold its own reference; the slots that
  // lead here do.
  self_.reset();
  if (onDone) onDone(target_);
}

QString DownloadRepository::cacheDir() const { return dataDir_ + QStringLiteral("/cache"); }

// Unlike the downloader, this may call onError or onDone before it returns: for a bad name, a
// folder that cannot be made, or a cached file. With force the request goes out even if the file
// is there, and sizeKnown decides by its length.
void DownloadRepository::download(const QString& fileName, bool force, std::function<void(const QString&)> onDone,
                                  OnProgress onProgress, const QUrl& url, OnError onError) const {
  if (!validName(fileName)) {
    if (onError) onError(QStringLiteral("Invalid file name"));
    return;
  }
  const QString folder = cacheDir();
  if (!QDir().mkpath(folder)) {
    if (onError) onError(QStringLiteral("Cannot create ") + folder);
    return;
  }
  const QString target = folder + QLatin1Char('/') + fileName;
  if (!force && QFileInfo(target).isFile()) {
    if (onDone) onDone(target);
    return;
  }
  ChunkedDownloader::start(url, target, {std::move(onProgress), std::move(onDone), std::move(onError)}, bounds_);
}

// Returns once the download is scheduled, so the file is ready when onDone runs, not when this
// call ends. The path is used as given, without the cache folder.
void DownloadRepository::downloadSync(std::function<void()> onDone, OnProgress onProgress, const QString& path,
                                      const QUrl& url, OnError onError) const {
  ChunkedDownloader::Callbacks callbacks{std::move(onProgress), nullptr, std::move(onError)};
  // An empty onDone is left unwrapped: a lambda around it would pass the check in succeed and then
  // throw when called.
  if (onDone) callbacks.onDone = [onDone = std::move(onDone)](const QString&) { onDone(); };
  ChunkedDownloader::start(url, path, std::move(callbacks), bounds_);
}

QCoro::Task<std::int64_t> DownloadRepository::getFileSize(QUrl url) const {
  return ChunkedDownloader::getFileSize(std::move(url));
}

}  // namespace repository
