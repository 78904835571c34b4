#include "app/common/widget/network_image_cache.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QtMath>

#include "app/common/util/file_util.h"

Q_LOGGING_CATEGORY(lcNetworkImage, "folvan.image")

namespace app {

namespace {

// Decodes the file, scaled down so that it still covers `box` (device pixels) when one is given.
QImage decodeFile(const QString& path, QSize box) {
  QImageReader reader(path);
  reader.setAutoTransform(true);
  QSize size = reader.size();
  if (size.isValid() && !box.isEmpty()) {
    if (reader.transformation() & QImageIOHandler::TransformationRotate90) size.transpose();
    const qreal scale = qMax(qreal(box.width()) / size.width(), qreal(box.height()) / size.height());
    if (scale < 1) {
      QSize scaled(qMax(1, qCeil(size.width() * scale)), qMax(1, qCeil(size.height() * scale)));
      if (reader.transformation() & QImageIOHandler::TransformationRotate90) scaled.transpose();
      reader.setScaledSize(scaled);
    }
  }
  QImage image = reader.read();
  if (image.isNull()) qCDebug(lcNetworkImage) << "cannot decode" << path << reader.errorString();
  return image;
}

}  // namespace

NetworkImageCache& NetworkImageCache::instance() {
  static NetworkImageCache* cache = new NetworkImageCache;
  return *cache;
}

NetworkImageCache::NetworkImageCache() : _network(new QNetworkAccessManager(this)), _memory(96 * 1024) {}

QString NetworkImageCache::cacheDir() {
  const QString dir = FileUtil::temporaryDir() + QStringLiteral("/cacheimage");
  QDir().mkpath(dir);
  return dir;
}

QString NetworkImageCache::cachePath(const QString& url) {
  return FileUtil::temporaryDir() + QStringLiteral("/cacheimage/") + FileUtil::md5Hex(url);
}

bool NetworkImageCache::isFetchable(const QString& url) {
  const QUrl parsed(url.trimmed());
  const QString scheme = parsed.scheme().toLower();
  return parsed.isValid() && !parsed.host().isEmpty() &&
         (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QString NetworkImageCache::memoryKey(const QString& url, QSize box) {
  return QStringLiteral("%1x%2 ").arg(box.width()).arg(box.height()) + url;
}

void NetworkImageCache::clearMemory() { _memory.clear(); }

void NetworkImageCache::load(const QString& url, QObject* receiver, Done done, QSize box) {
  Waiter waiter{receiver, std::move(done), box};
  if (const QImage* image = _memory.object(memoryKey(url, box))) {
    waiter.done(*image);
    return;
  }
  if (QFileInfo(cachePath(url)).isFile()) {
    decode(url, waiter);
    return;
  }
  if (!isFetchable(url)) {
    // Nothing to wait for; answered later all the same, so callers see one behaviour.
    QTimer::singleShot(0, this, [waiter] {
      if (waiter.receiver) waiter.done(QImage());
    });
    return;
  }
  auto it = _fetching.find(url);
  if (it != _fetching.end()) {
    it->append(waiter);
    return;
  }
  _fetching.insert(url, {waiter});
  fetch(url, 1);
}

void NetworkImageCache::fetch(const QString& url, int attempt) {
  QNetworkRequest request{QUrl(url.trimmed())};
  request.setTransferTimeout(30000);
  QNetworkReply* reply = _network->get(request);
  connect(reply, &QNetworkReply::finished, this, [this, reply, url, attempt] {
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->error() == QNetworkReply::NoError && status == 200 ? reply->readAll() : QByteArray();
    if (!body.isEmpty()) {
      QDir().mkpath(cacheDir());
      QSaveFile file(cachePath(url));
      if (file.open(QIODevice::WriteOnly) && file.write(body) == body.size() && file.commit()) {
        fetched(url, true);
        return;
      }
      qCDebug(lcNetworkImage) << "cannot write the cache file of a picture";
      fetched(url, false);
      return;
    }
    qCDebug(lcNetworkImage) << "picture download failed, attempt" << attempt << "status" << status;
    if (attempt < attempts) {
      QTimer::singleShot(retryDelayMs, this, [this, url, attempt] { fetch(url, attempt + 1); });
    } else {
      fetched(url, false);
    }
  });
}

void NetworkImageCache::fetched(const QString& url, bool ok) {
  const QList<Waiter> waiters = _fetching.take(url);
  for (const Waiter& w : waiters) {
    if (!w.receiver) continue;
    if (ok) {
      decode(url, w);
    } else {
      w.done(QImage());
    }
  }
}

void NetworkImageCache::decode(const QString& url, const Waiter& waiter) {
  const QString path = cachePath(url);
  QThreadPool::globalInstance()->start([this, url, path, waiter] {
    QImage image = decodeFile(path, waiter.box);
    QMetaObject::invokeMethod(
        this,
        [this, url, path, waiter, image] {
          if (image.isNull()) {
            // Bytes that are no picture would fail every later showing too.
            QFile::remove(path);
          } else {
            _memory.insert(memoryKey(url, waiter.box), new QImage(image), qMax<qsizetype>(1, image.sizeInBytes() / 1024));
          }
          if (waiter.receiver) waiter.done(image);
        },
        Qt::QueuedConnection);
  });
}

}  // namespace app
