/*
 * Builds map tile addresses: getUrl lays out a template for the map type and tileUrl fills in x, y
 * and z.
 */
#include "app/map/google_tile_provider.h"

#include "platform/deployment.h"

namespace app {

GoogleTileProvider::GoogleTileProvider(MapType mapType, QUrl base) : _mapType(mapType) {
  if (base.isEmpty()) base = platform::Deployment::current().tileServer;
  _base = base.toString();
  while (_base.endsWith(QLatin1Char('/'))) _base.chop(1);
}

QString GoogleTileProvider::layerCode(MapType type) {
  return type == MapType::satellite ? QStringLiteral("s") : QStringLiteral("m");
}

QString GoogleTileProvider::getUrl(int x, int y) const {
  static const QString galileo = QStringLiteral("Galileo");
  const QString partA = (y >= 10000 && y < 100000) ? QStringLiteral("&s=") : QString();
  // Takes the low three bits of 3x + y, from 0 to 7, as the number of letters of "Galileo" to
  // send: x 5 and y 3 give 18, so 2 letters, "Ga".
  const int k = int((3LL * x + y) & 7);
  return _base + QStringLiteral("/vt/lyrs=") + layerCode(_mapType) + QStringLiteral("&hl=") + _language +
         QStringLiteral("&x={x}&") + partA + QStringLiteral("&y={y}&z={z}&s=") + galileo.left(k) +
         QStringLiteral("&scale=2");
}

QString GoogleTileProvider::tileUrl(int x, int y, int z) const {
  if (_base.isEmpty()) return {};
  QString url = getUrl(x, y);
  url.replace(QStringLiteral("{x}"), QString::number(x));
  url.replace(QStringLiteral("{y}"), QString::number(y));
  url.replace(QStringLiteral("{z}"), QString::number(z));
  return url;
}

}  // namespace app
