/*
 * Delivers pictures by address, looking in memory, then in a disk cache, then on the network.
 * Downloads are checked and written on pool threads, and decoding also runs there; results return
 * through queued calls to the cache's own thread, which alone touches _memory and _fetching, as
 * neither is locked. Requests for an address already being fetched join its list of waiters, and
 * fetched answers them together. RasterImage judges format and dimensions before a full decode and
 * scales large pictures down to the box asked for.
 */
#include "app/common/widget/network_image_cache.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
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

#include <algorithm>

#include "api/bounded_fetch.h"
#include "app/common/util/file_util.h"
#include "platform/deployment.h"

Q_LOGGING_CATEGORY(lcNetworkImage, "folvan.image")

namespace app {

namespace {

qint64 pictureMaxPixels() { return platform::Deployment::current().pictureDownload.maxPixels; }

}  // namespace

QByteArray RasterImage::formatOf(QIODevice* device) {
  // The format comes from the content, not from a file name. A format Qt can read but the list
  // below lacks comes back empty.
  const QByteArray format = QImageReader::imageFormat(device).toLower();
  return allowedFormat(format) ? format : QByteArray();
}

bool RasterImage::allowedFormat(const QByteArray& format) {
  static const QByteArray taken[] = {"png", "jpeg", "jpg", "webp", "gif", "bmp"};
  for (const QByteArray& f : taken) {
    if (format == f) return true;
  }
  return false;
}

RasterImage::Check RasterImage::check(QIODevice* device, qint64 maxPixels) {
  Check result;
  // Probing moves the device, so the position is restored after each probe and at the end: decode
  // starts its own reader from there.
  const qint64 at = device->pos();
  result.format = formatOf(device);
  device->seek(at);
  if (result.format.isEmpty()) {
    result.error = QStringLiteral("not a raster picture");
    return result;
  }
  QImageReader reader(device, result.format);
  reader.setAutoDetectImageFormat(false);
  result.size = reader.size();
  device->seek(at);
  if (!result.size.isValid() || result.size.isEmpty()) {
    result.error = QStringLiteral("picture without a size");
  } else if (qint64(result.size.width()) * result.size.height() > maxPixels) {
    result.error = QStringLiteral("picture of %1 x %2 pixels, more than allowed")
                       .arg(result.size.width())
                       .arg(result.size.height());
  } else if (result.format != "jpeg" && result.format != "jpg" && result.format != "webp" &&
             QImageReader::allocationLimit() > 0) {
    // A reader that does not scale while it decodes (PNG, GIF, BMP) holds the whole picture
    // first: one past what Qt lets a reader take would fail at the decode, after the picture was
    // taken.
    const QImage::Format format = reader.imageFormat();
    const int bits = format == QImage::Format_Invalid ? 32 : std::max(32, int(QImage::toPixelFormat(format).bitsPerPixel()));
    // Widened before multiplying, since 50000 x 50000 no longer fits an int. The limit is in
    // megabytes: at 256, a 10000 x 10000 picture of 32 bits needs 400,000,000 bytes and is
    // refused, while 8000 x 8000 needs 256,000,000 and passes.
    const qint64 bytes = qint64(result.size.width()) * result.size.height() * (bits / 8);
    if (bytes > qint64(QImageReader::allocationLimit()) * 1024 * 1024)
      result.error = QStringLiteral("picture of %1 x %2 pixels at %3 bits, more than a decode may take")
                         .arg(result.size.width())
                         .arg(result.size.height())
                         .arg(bits);
  }
  device->seek(at);
  return result;
}

RasterImage::Check RasterImage::check(const QByteArray& bytes, qint64 maxPixels) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  return check(&buffer, maxPixels);
}

QImage RasterImage::decode(QIODevice* device, QSize box, qint64 maxPixels, QString* error) {
  const Check checked = check(device, maxPixels);
  if (!checked.ok()) {
    if (error) *error = checked.error;
    return {};
  }
  QImageReader reader(device, checked.format);
  reader.setAutoDetectImageFormat(false);
  reader.setAutoTransform(true);
  QSize size = checked.size;
  // The 270 degree turn contains this bit too. The reader's size and scaled size refer to the
  // picture before turning, so the size is transposed to compare it with the box and transposed
  // back for the reader.
  const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
  if (!box.isEmpty()) {
    if (turned) size.transpose();
    // The larger ratio makes the picture cover the box: 4000 x 3000 for a box of 1000 x 1500 gives
    // 0.25 and 0.5, so it is decoded at 2000 x 1500. Smaller pictures are not enlarged, and an
    // empty box means full size.
    const qreal scale = qMax(qreal(box.width()) / size.width(), qreal(box.height()) / size.height());
    if (scale < 1) {
      QSize scaled(qMax(1, qCeil(size.width() * scale)), qMax(1, qCeil(size.height() * scale)));
      if (turned) scaled.transpose();
      reader.setScaledSize(scaled);
    }
  }
  QImage image = reader.read();
  if (image.isNull() && error) *error = reader.errorString();
  return image;
}

QImage RasterImage::decodeFile(const QString& path, QSize box, qint64 maxPixels, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = file.errorString();
    return {};
  }
  return decode(&file, box, maxPixels, error);
}

NetworkImageCache& NetworkImageCache::instance() {
  // Created once and left alive until the process ends, so pool tasks holding a pointer to the
  // cache do not outlive it.
  static NetworkImageCache* cache = new NetworkImageCache;
  return *cache;
}

// The cost of an entry is counted in kilobytes, so this allows 96 MB of decoded pictures.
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
  // Requires a host as well as the scheme, so local paths and file addresses are turned away.
  return parsed.isValid() && !parsed.host().isEmpty() &&
         (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QString NetworkImageCache::memoryKey(const QString& url, QSize box) {
  // The box is part of the key, because one address shown at two sizes is two decoded pictures;
  // the file on disk is shared by both.
  return QStringLiteral("%1x%2 ").arg(box.width()).arg(box.height()) + url;
}

void NetworkImageCache::clearMemory() { _memory.clear(); }

void NetworkImageCache::load(const QString& url, QObject* receiver, Done done, QSize box) {
  Waiter waiter{receiver, std::move(done), box};
  // A hit runs done before load returns, while a file on disk is answered later from the event
  // loop; callers must cope with both.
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
  // Registered before the download starts, because fetched answers only those it finds in this
  // list. The entry stays through the retries, so later callers still join.
  _fetching.insert(url, {waiter});
  fetch(url, 1);
}

void NetworkImageCache::fetch(const QString& url, int attempt) {
  const QNetworkRequest request{QUrl(url.trimmed())};
  const platform::Deployment::DownloadBounds bounds = platform::Deployment::current().pictureDownload;
  api::fetchBounded(_network, request, bounds, [this, url, attempt, bounds](const api::FetchedAnswer& answer) {
    if (answer.ok() && !answer.body.isEmpty()) {
      // Checked and written off the interface thread; the cache gets only what passed.
      const QString dir = cacheDir();
      const QString path = cachePath(url);
      QThreadPool::globalInstance()->start([this, url, dir, path, body = answer.body, maxPixels = bounds.maxPixels] {
        const RasterImage::Check checked = RasterImage::check(body, maxPixels);
        bool kept = false;
        if (!checked.ok()) {
          qCDebug(lcNetworkImage) << "picture refused:" << checked.error;
        } else {
          QDir().mkpath(dir);
          QSaveFile file(path);
          // QSaveFile puts the file in place only at commit, so load does not find a half-written
          // picture. A short write skips the commit.
          kept = file.open(QIODevice::WriteOnly) && file.write(body) == body.size() && file.commit();
          if (!kept) qCDebug(lcNetworkImage) << "cannot write the cache file of a picture";
        }
        QMetaObject::invokeMethod(this, [this, url, kept] { fetched(url, kept); }, Qt::QueuedConnection);
      });
      return;
    }
    qCDebug(lcNetworkImage) << "picture download failed, attempt" << attempt << answer.error;
    // What broke a bound would break it again at once: it is asked for again only when shown again.
    if (answer.breach == api::DownloadGuard::Breach::none && attempt < attempts) {
      QTimer::singleShot(retryDelayMs, this, [this, url, attempt] { fetch(url, attempt + 1); });
    } else {
      fetched(url, false);
    }
  });
}

void NetworkImageCache::fetched(const QString& url, bool ok) {
  // Taken out before anyone is answered: a done that asks for the same address again starts a new
  // request instead of changing the list being walked.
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
  const qint64 maxPixels = pictureMaxPixels();
  // Runs once per waiter, as each may want another box. The task works on copies and leaves the
  // memory cache to the queued call below.
  QThreadPool::globalInstance()->start([this, url, path, waiter, maxPixels] {
    QString error;
    QImage image = RasterImage::decodeFile(path, waiter.box, maxPixels, &error);
    if (image.isNull()) qCDebug(lcNetworkImage) << "cannot decode a cached picture:" << error;
    QMetaObject::invokeMethod(
        this,
        [this, url, path, waiter, image] {
          if (image.isNull()) {
            // Bytes that are no picture would fail every later showing too.
            QFile::remove(path);
          } else {
            // A 200 x 100 picture of 32 bits costs 78; the minimum of 1 keeps tiny ones from
            // counting as free. QCache owns the new object and may delete it at once if it is too
            // costly, so the waiter gets `image` and not the cached pointer.
            _memory.insert(memoryKey(url, waiter.box), new QImage(image), qMax<qsizetype>(1, image.sizeInBytes() / 1024));
          }
          if (waiter.receiver) waiter.done(image);
        },
        Qt::QueuedConnection);
  });
}

}  // namespace app
