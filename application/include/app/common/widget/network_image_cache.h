#pragma once

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <functional>

#include "app/common/common_export.h"

class QIODevice;
class QNetworkAccessManager;

namespace app {

// Pictures that came from outside: raster formats only (an SVG or any other vector or document
// format is refused, since Qt would follow what it names), never decoded past a pixel cap, and
// decoded only as large as they are shown. Safe to call off the interface thread.
class FOLVAN_APP_EXPORT RasterImage {
 public:
  // The format the content shows (never the name or the announced type), when it is one taken.
  [[nodiscard]] static QByteArray formatOf(QIODevice* device);
  [[nodiscard]] static bool allowedFormat(const QByteArray& format);

  struct Check {
    QByteArray format;
    QSize size;     // as stored, before any rotation its metadata asks for
    QString error;  // empty when the picture may be decoded
    bool ok() const { return error.isEmpty(); }
  };
  // Reads only the header: a taken format, a size, and no more than `maxPixels` pixels.
  [[nodiscard]] static Check check(QIODevice* device, qint64 maxPixels);
  [[nodiscard]] static Check check(const QByteArray& bytes, qint64 maxPixels);

  // Decodes after `check`, turned as its metadata says and scaled down to just cover `box` (device
  // pixels) when one is given; a null image with `error` set when refused or broken.
  [[nodiscard]] static QImage decode(QIODevice* device, QSize box, qint64 maxPixels, QString* error = nullptr);
  [[nodiscard]] static QImage decodeFile(const QString& path, QSize box, qint64 maxPixels, QString* error = nullptr);
};

// The disk cache of pictures from addresses: "cacheimage" in the temporary folder, one file
// per address named by the MD5 of the address, holding the bytes as they came. A cached file
// serves every later showing; nothing expires it. Only http and https addresses are fetched,
// within the deployment's picture bounds (size, deadline, stall); a failed download is tried
// three times in all, 100 ms apart, but one that broke a bound is not tried again until the
// picture is shown again. Only a raster picture within the pixel cap is written to the cache,
// under a temporary name renamed when whole. Checking and decoding run off the interface thread;
// decoded pictures are also kept in memory for a while. One per process, on the interface thread.
class FOLVAN_APP_EXPORT NetworkImageCache : public QObject {
  Q_OBJECT
 public:
  static constexpr int attempts = 3;
  static constexpr int retryDelayMs = 100;

  static NetworkImageCache& instance();

  // The folder, made when missing.
  static QString cacheDir();
  // Where the address is (or would be) cached.
  static QString cachePath(const QString& url);
  static bool isFetchable(const QString& url);

  using Done = std::function<void(const QImage& image)>;
  // Gets the picture and calls `done` with it on the interface thread, or with a null image when
  // it cannot be had; nothing is called once `receiver` is gone. A non-empty `box` decodes the
  // picture only as large as needed to cover that many device pixels. May call `done` before it
  // returns when the picture is in memory.
  void load(const QString& url, QObject* receiver, Done done, QSize box = {});

  // Forgets the decoded pictures held in memory (the disk cache stays).
  void clearMemory();

 private:
  NetworkImageCache();

  struct Waiter {
    QPointer<QObject> receiver;
    Done done;
    QSize box;
  };
  void fetch(const QString& url, int attempt);
  void fetched(const QString& url, bool ok);
  void decode(const QString& url, const Waiter& waiter);
  static QString memoryKey(const QString& url, QSize box);

  QNetworkAccessManager* _network;
  QHash<QString, QList<Waiter>> _fetching;
  QCache<QString, QImage> _memory;
};

}  // namespace app
