#include "api/bounded_fetch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <memory>

namespace api {

namespace {
// What a fetch lets Qt hold for it between two reads: reads come on each readyRead, so this
// only bounds memory and never slows a steady download.
constexpr qint64 kFetchReadBuffer = 256 * 1024;
}  // namespace

DownloadGuard* DownloadGuard::attach(QNetworkReply* reply, const DownloadBounds& bounds) {
  return new DownloadGuard(reply, bounds);
}

DownloadGuard::DownloadGuard(QNetworkReply* reply, const DownloadBounds& bounds)
    : QObject(reply), reply_(reply), bounds_(bounds), deadline_(new QTimer(this)), stall_(new QTimer(this)) {
  deadline_->setSingleShot(true);
  connect(deadline_, &QTimer::timeout, this, [this] { end(Breach::deadline); });
  deadline_->start(qMax(1, bounds.deadlineMs));
  connect(stall_, &QTimer::timeout, this, &DownloadGuard::stallTick);
  if (bounds.stallMs > 0) stall_->start(bounds.stallMs);
  connect(reply, &QNetworkReply::metaDataChanged, this, &DownloadGuard::check);
  connect(reply, &QNetworkReply::readyRead, this, &DownloadGuard::check);
  connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
    count(received);
  });
  connect(reply, &QNetworkReply::finished, this, [this] {
    deadline_->stop();
    stall_->stop();
  });
}

void DownloadGuard::count(qint64 total) {
  if (total > received_) received_ = total;
  check();
}

void DownloadGuard::check() {
  if (breach_ != Breach::none || reply_->isFinished()) return;
  const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
  if ((length.isValid() && length.toLongLong() > bounds_.maxBytes) || received_ > bounds_.maxBytes ||
      reply_->bytesAvailable() > bounds_.maxBytes) {
    end(Breach::size);
  }
}

// Progress is judged by what a whole span brought, not by whether any byte came.
void DownloadGuard::stallTick() {
  if (received_ - receivedAtTick_ < bounds_.stallBytes) return end(Breach::stall);
  receivedAtTick_ = received_;
}

void DownloadGuard::end(Breach breach) {
  if (breach_ != Breach::none || reply_->isFinished()) return;
  breach_ = breach;
  deadline_->stop();
  stall_->stop();
  // Not from inside the reply's own signals: aborted there, a reply whose answer keeps coming
  // may never finish.
  QMetaObject::invokeMethod(this, [this] { reply_->abort(); }, Qt::QueuedConnection);
}

QString DownloadGuard::describe(Breach breach) {
  switch (breach) {
    case Breach::size: return QStringLiteral("answer larger than allowed");
    case Breach::deadline: return QStringLiteral("download took longer than allowed");
    case Breach::stall: return QStringLiteral("download stalled");
    case Breach::none: break;
  }
  return {};
}

QNetworkReply* fetchBounded(QNetworkAccessManager* network, const QNetworkRequest& request,
                            const DownloadBounds& bounds, std::function<void(const FetchedAnswer&)> done) {
  QNetworkReply* reply = network->get(request);
  // Without a bound on what the reply buffers, Qt's network thread reads as fast as a host sends
  // and queues it all for this thread: an endless answer filled memory long after the cap was
  // passed, and the thread, busy reading, took seconds to hear the abort.
  reply->setReadBufferSize(kFetchReadBuffer);
  DownloadGuard* guard = DownloadGuard::attach(reply, bounds);
  auto body = std::make_shared<QByteArray>();
  const auto take = [reply, guard, body, maxBytes = bounds.maxBytes] {
    if (reply->isFinished() && reply->error() != QNetworkReply::NoError) return;
    // Never more than the cap and one read in memory: past the cap the guard aborts.
    const QByteArray piece = reply->read(qMax<qint64>(0, maxBytes + 1 - body->size()));
    body->append(piece);
    guard->count(body->size());
  };
  QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, guard, body, take, done = std::move(done)] {
    reply->deleteLater();
    FetchedAnswer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.headers = reply->rawHeaderPairs();
    answer.url = reply->url();
    if (reply->error() == QNetworkReply::NoError) take();
    answer.breach = guard->breach();
    if (answer.breach != DownloadGuard::Breach::none) {
      answer.error = DownloadGuard::describe(answer.breach);
    } else if (reply->error() == QNetworkReply::OperationCanceledError) {
      answer.canceled = true;
      answer.error = QStringLiteral("canceled");
    } else if (reply->error() != QNetworkReply::NoError) {
      answer.error = reply->errorString();
    } else if (answer.status != 200) {
      answer.error = QStringLiteral("status %1").arg(answer.status);
    } else {
      answer.body = std::move(*body);
    }
    body->clear();
    done(answer);
  });
  return reply;
}

}  // namespace api
