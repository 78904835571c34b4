#pragma once

#include <QString>
#include <QUrl>

#include "app/common/common_export.h"
#include "app/map/map_types.h"

namespace app {

// The source of the map's raster tiles: names each tile by its address on the tile server of
// the deployment, in the map type's layer and the language "fa".
class FOLVAN_APP_EXPORT GoogleTileProvider {
 public:
  // `base`: the tile server; the deployment's when not given. Empty: no tile has an address.
  explicit GoogleTileProvider(MapType mapType = MapType::normal, QUrl base = {});

  MapType mapType() const { return _mapType; }
  const QString& language() const { return _language; }
  bool hasServer() const { return !_base.isEmpty(); }

  // The address template of the tile at column x and row y, with "{x}", "{y}" and "{z}" still
  // to be replaced.
  QString getUrl(int x, int y) const;
  // The address of one tile: the template with its column, row and zoom put in.
  QString tileUrl(int x, int y, int z) const;

  // The layer code of a map type: "m" for the street map, "s" for satellite.
  static QString layerCode(MapType type);

 private:
  MapType _mapType;
  QString _language = QStringLiteral("fa");
  QString _base;
};

}  // namespace app
