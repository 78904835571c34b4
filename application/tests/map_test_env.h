#pragma once

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "app/map/tile_map.h"
#include "map/tile_loader.h"
#include "platform/deployment.h"
#include "testsupport/dev_server_world.h"

namespace maptest {

// A data directory of its own (so the tiles' disk cache starts empty) and the tile server set to
// the world's, or to none; the deployment is put back after.
class TileServerScope {
 public:
  // `ownDataDir` false keeps the data directory of a test bed that already has one.
  explicit TileServerScope(const QUrl& tileServer, bool ownDataDir = true) : _saved(platform::Deployment::current()) {
    platform::Deployment d = _saved;
    if (ownDataDir) d.dataDir = _dir.path();
    d.tileServer = tileServer;
    platform::Deployment::setCurrent(d);
    app::TileLoader::instance().clearMemory();
  }
  ~TileServerScope() {
    platform::Deployment::setCurrent(_saved);
    app::TileLoader::instance().clearMemory();
  }
  TileServerScope(const TileServerScope&) = delete;
  TileServerScope& operator=(const TileServerScope&) = delete;

 private:
  QTemporaryDir _dir;
  platform::Deployment _saved;
};

inline QUrl tileServerOf(const testsupport::DevServerWorld& world) { return world.url(QStringLiteral("tiles")); }

// The tiles the world was asked for, as "lyrs/z/x/y".
inline QStringList askedTiles(const testsupport::DevServerWorld& world) {
  QStringList asked;
  for (const QJsonValue& v : world.get(QStringLiteral("tiles/asked")).toArray()) {
    const QJsonObject o = v.toObject();
    asked << QStringLiteral("%1/%2/%3/%4")
                 .arg(o.value("lyrs").toString())
                 .arg(o.value("z").toInt())
                 .arg(o.value("x").toInt())
                 .arg(o.value("y").toInt());
  }
  return asked;
}

// Every tile request the world saw, those a fault answered included.
inline int tileRequests(const testsupport::DevServerWorld& world) {
  int n = 0;
  for (const QJsonValue& v : world.requests())
    if (v.toObject().value("path").toString().startsWith(QStringLiteral("/tiles/vt/"))) ++n;
  return n;
}

inline bool waitSettled(const app::TileMap& map, int ms = 20000) {
  return QTest::qWaitFor([&] { return map.tilesSettled() && app::TileLoader::instance().inFlight() == 0; }, ms);
}

}  // namespace maptest
