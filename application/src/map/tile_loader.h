#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include "app/common/common_export.h"

class QNetworkAccessManager;
class QNetworkReply;
namespace api {
struct FetchedAnswer;
}

namespace app {

// Fetches the map tiles for every map view of the process: at most six requests at once, each
// within the deployment's tile bounds (a slow host loses its slot at the deadline), a request
// whose tile no view wants any more is aborted, tiles that decoded as raster pictures within the
// pixel cap stay in a disk cache under the data directory's cache and decoded pictures in a
// memory cache of the most recently used.
class FOLVAN_APP_EXPORT TileLoader : public QObject {
  Q_OBJECT
 public:
  static constexpr int kMaxInFlight = 6;

  static TileLoader& instance();

  // The decoded tile, when it is in memory.
  const QImage* image(const QString& url);
  // The tiles a view wants now, most wanted first; replaces what it wanted before.
  void want(const QObject* view, const QStringList& urls);
  void release(const QObject* view);

  // Puts a decoded tile in memory (the benchmark's tiles).
  void insert(const QString& url, const QImage& image);
  void clearMemory();
  void setMemoryLimitKiB(int kib) { _memory.setMaxCost(kib); }
  int inFlight() const { return int(_flying.size()); }
  // The folder of the disk cache of the current deployment.
  static QString cacheDir();

 signals:
  void tileReady(const QString& url);
  void tileFailed(const QString& url);

 private:
  TileLoader();
  void useCacheOf(const QString& dir);
  void pump();
  void finished(QNetworkReply* reply, const QString& url, const api::FetchedAnswer& answer, qint64 maxPixels);
  void decoded(const QString& url, const QImage& image);

  QNetworkAccessManager* _network;
  QString _cacheDir;
  QCache<QString, QImage> _memory;
  QHash<const QObject*, QStringList> _wants;
  QStringList _queue;
  QHash<QString, QNetworkReply*> _flying;
  QSet<QString> _decoding;
};

}  // namespace app
