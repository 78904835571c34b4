#include "map/tile_loader.h"

#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QImageReader>
#include <QBuffer>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkCacheMetaData>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThreadPool>

#include <cmath>

#include "api/bounded_fetch.h"
#include "app/common/widget/network_image_cache.h"
#include "platform/deployment.h"
#include "platform/server_clock.h"

Q_LOGGING_CATEGORY(lcTiles, "folvan.map.tiles")

namespace app {

namespace {
constexpr qint64 kDiskCacheBytes = qint64(256) * 1024 * 1024;
constexpr int kMemoryKiB = 96 * 1024;

// Tiles are decoded at the size they are drawn in device pixels (256 at ratio 1), so a frame
// draws them without scaling at whole zooms.
QImage decodeTile(const QByteArray& bytes, int side, qint64 maxPixels) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QString error;
  const QImage image = RasterImage::decode(&buffer, QSize(side, side), maxPixels, &error);
  if (image.isNull()) {
    qCDebug(lcTiles) << "tile refused:" << error;
    return {};
  }
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Puts a tile that decoded in the disk cache as Qt would have kept its answer: under its address
// with a 200 status, fresh for as long as its Cache-Control or Expires says (a request preferring
// the cache takes only a fresh one), and not at all when the host said "no-store". One read from
// the cache is there already.
void keepTile(QAbstractNetworkCache* cache, const QUrl& url, const api::FetchedAnswer& answer) {
  if (cache->metaData(url).isValid()) return;
  QNetworkCacheMetaData meta;
  meta.setUrl(url);
  meta.setSaveToDisk(true);
  meta.setAttributes({{QNetworkRequest::HttpStatusCodeAttribute, 200},
                      {QNetworkRequest::HttpReasonPhraseAttribute, QByteArrayLiteral("OK")}});
  // What describes the tile and its freshness; the body is kept as decoded, so what described it
  // on the wire (its length, an encoding) does not go along.
  static const QByteArrayList kept = {"content-type", "cache-control", "expires", "last-modified", "etag", "date"};
  QNetworkCacheMetaData::RawHeaderList headers;
  QDateTime expires;
  const auto toDate = [](const QByteArray& text) {
    const std::optional<std::int64_t> ms = platform::server_clock::parseHttpDate(text);
    return ms ? QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC) : QDateTime();
  };
  for (const auto& [name, value] : answer.headers) {
    const QByteArray lower = name.toLower();
    if (!kept.contains(lower)) continue;
    headers.append({name, value});
    if (lower == "cache-control") {
      for (const QByteArray& part : value.split(',')) {
        const QByteArray directive = part.trimmed().toLower();
        if (directive == "no-store") return;
        bool ok = false;
        const qint64 maxAge = directive.startsWith("max-age=") ? directive.mid(8).toLongLong(&ok) : 0;
        if (ok) expires = QDateTime::currentDateTimeUtc().addSecs(maxAge);
      }
    } else if (lower == "expires" && !expires.isValid()) {
      expires = toDate(value);
    } else if (lower == "last-modified") {
      meta.setLastModified(toDate(value));
    }
  }
  meta.setRawHeaders(headers);
  if (expires.isValid()) meta.setExpirationDate(expires);
  QIODevice* device = cache->prepare(meta);
  if (!device) return;
  if (device->write(answer.body) != answer.body.size()) {
    cache->remove(url);
    return;
  }
  cache->insert(device);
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
  const platform::Deployment::DownloadBounds bounds = platform::Deployment::current().tileDownload;
  while (_flying.size() < kMaxInFlight && !_queue.isEmpty()) {
    const QString url = _queue.takeFirst();
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    // Qt would write the answer to the cache as it comes; a tile is kept only once it decoded.
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    auto reply = std::make_shared<QNetworkReply*>(nullptr);
    *reply = api::fetchBounded(_network, request, bounds, [this, url, reply, bounds](const api::FetchedAnswer& answer) {
      finished(*reply, url, answer, bounds.maxPixels);
    });
    _flying.insert(url, *reply);
  }
}

void TileLoader::finished(QNetworkReply* reply, const QString& url, const api::FetchedAnswer& answer, qint64 maxPixels) {
  const bool current = _flying.value(url) == reply;
  if (current) _flying.remove(url);
  if (answer.canceled && !current) {
    pump();
    return;
  }
  if (!answer.ok() || answer.body.isEmpty()) {
    qCDebug(lcTiles) << "tile failed:" << answer.error;
    if (current) emit tileFailed(url);
    pump();
    return;
  }
  _decoding.insert(url);
  const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
  const int side = 256 * qBound(1, int(std::ceil(ratio)), 2);
  QPointer<TileLoader> self(this);
  QThreadPool::globalInstance()->start([self, url, answer, side, maxPixels] {
    const QImage image = decodeTile(answer.body, side, maxPixels);
    if (!self) return;
    QMetaObject::invokeMethod(self.data(), [self, url, image, answer] {
      if (!self) return;
      if (QAbstractNetworkCache* cache = self->_network->cache()) {
        // A cached answer that no longer decodes goes too.
        if (image.isNull())
          cache->remove(QUrl(url));
        else
          keepTile(cache, QUrl(url), answer);
      }
      self->decoded(url, image);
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
