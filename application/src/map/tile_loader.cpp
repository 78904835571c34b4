#include "map/tile_loader.h"

#include <QDir>
#include <QGuiApplication>
#include <QImageReader>
#include <QBuffer>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThreadPool>

#include <cmath>

#include "platform/deployment.h"

Q_LOGGING_CATEGORY(lcTiles, "folvan.map.tiles")

namespace app {

namespace {
constexpr qint64 kDiskCacheBytes = qint64(256) * 1024 * 1024;
constexpr int kMemoryKiB = 96 * 1024;
// A tile answer larger than this is no tile.
constexpr qint64 kMaxTileBytes = 4 * 1024 * 1024;

// Tiles are decoded at the size they are drawn in device pixels (256 at ratio 1), so a frame
// draws them without scaling at whole zooms.
QImage decodeTile(const QByteArray& bytes, int side) {
  QBuffer buffer;
  buffer.setData(bytes);
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  if (!size.isValid() || size.width() > 4096 || size.height() > 4096) return {};
  if (size.width() > side) reader.setScaledSize(QSize(side, side * size.height() / size.width()));
  QImage image = reader.read();
  if (image.isNull()) return {};
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
}  // namespace

TileLoader& TileLoader::instance() {
  static TileLoader* loader = new TileLoader;
  return *loader;
}

TileLoader::TileLoader() : _network(new QNetworkAccessManager(this)), _memory(kMemoryKiB) {}

QString TileLoader::cacheDir() {
  return platform::Deployment::current().dataDir + QStringLiteral("/cache/tiles");
}

void TileLoader::useCacheOf(const QString& dir) {
  if (dir == _cacheDir) return;
  // Another deployment (a test's fresh data directory): nothing of the last one is kept.
  for (QNetworkReply* reply : std::as_const(_flying)) reply->abort();
  _flying.clear();
  _memory.clear();
  _cacheDir = dir;
  QDir().mkpath(dir);
  auto* cache = new QNetworkDiskCache;
  cache->setCacheDirectory(dir);
  cache->setMaximumCacheSize(kDiskCacheBytes);
  _network->setCache(cache);
}

const QImage* TileLoader::image(const QString& url) { return _memory.object(url); }

void TileLoader::insert(const QString& url, const QImage& image) {
  _memory.insert(url, new QImage(image), qMax(1, int(image.sizeInBytes() / 1024)));
}

void TileLoader::clearMemory() { _memory.clear(); }

void TileLoader::want(const QObject* view, const QStringList& urls) {
  useCacheOf(cacheDir());
  if (urls.isEmpty())
    _wants.remove(view);
  else
    _wants.insert(view, urls);
  QSet<QString> wanted;
  _queue.clear();
  for (auto it = _wants.cbegin(); it != _wants.cend(); ++it) {
    for (const QString& url : it.value()) {
      if (wanted.contains(url)) continue;
      wanted.insert(url);
      if (!_flying.contains(url) && !_decoding.contains(url) && !_memory.contains(url)) _queue.append(url);
    }
  }
  // Tiles that left every view are not waited for.
  const QStringList flying = _flying.keys();
  for (const QString& url : flying) {
    if (wanted.contains(url)) continue;
    QNetworkReply* reply = _flying.take(url);
    reply->abort();
  }
  pump();
}

void TileLoader::release(const QObject* view) {
  if (_wants.contains(view)) want(view, {});
}

void TileLoader::pump() {
  while (_flying.size() < kMaxInFlight && !_queue.isEmpty()) {
    const QString url = _queue.takeFirst();
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, true);
    request.setTransferTimeout(20000);
    QNetworkReply* reply = _network->get(request);
    _flying.insert(url, reply);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
      if (received > kMaxTileBytes) reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] { finished(reply, url); });
  }
}

void TileLoader::finished(QNetworkReply* reply, const QString& url) {
  reply->deleteLater();
  const bool current = _flying.value(url) == reply;
  if (current) _flying.remove(url);
  if (reply->error() == QNetworkReply::OperationCanceledError && !current) {
    pump();
    return;
  }
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QByteArray body = reply->error() == QNetworkReply::NoError && status == 200 ? reply->readAll() : QByteArray();
  if (body.isEmpty() || body.size() > kMaxTileBytes) {
    qCDebug(lcTiles) << "tile failed, status" << status << reply->error();
    if (current) emit tileFailed(url);
    pump();
    return;
  }
  _decoding.insert(url);
  const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
  const int side = 256 * qBound(1, int(std::ceil(ratio)), 2);
  QPointer<TileLoader> self(this);
  QThreadPool::globalInstance()->start([self, url, body, side] {
    const QImage image = decodeTile(body, side);
    if (!self) return;
    QMetaObject::invokeMethod(self.data(), [self, url, image] {
      if (self) self->decoded(url, image);
    }, Qt::QueuedConnection);
  });
  pump();
}

void TileLoader::decoded(const QString& url, const QImage& image) {
  _decoding.remove(url);
  if (image.isNull()) {
    qCDebug(lcTiles) << "tile is no picture";
    emit tileFailed(url);
    return;
  }
  insert(url, image);
  emit tileReady(url);
}

}  // namespace app
