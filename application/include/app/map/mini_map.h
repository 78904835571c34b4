#pragma once

#include <functional>

#include "app/common/common_export.h"
#include "app/map/map_controller.h"
#include "app/map/map_types.h"
#include "app/map/tile_map.h"

namespace app {

// A still map of a point at zoom 14 in the street layer, with an optional red pin on the point:
// no gesture moves it, a tap anywhere calls `onTap`, and it has no attribution box. It moves
// through its controller: the given one, or one of its own.
class FOLVAN_APP_EXPORT MiniMap : public TileMap {
  Q_OBJECT
 public:
  MiniMap(const LatLng& latLng, std::function<void()> onTap = {}, MapType mapType = MapType::normal,
          bool showMarker = true, MiniMapController* controller = nullptr, QWidget* parent = nullptr);

  // The point last given.
  LatLng latLng() const { return _latLng; }
  bool showMarker() const { return _showMarker; }

  // The embedding screen shows another point: a mini map with its own controller moves there
  // when the point differs; one with a given controller is left to its owner. Either way the
  // point is kept.
  void setLatLng(const LatLng& latLng);

 private:
  void placeMarker();

  LatLng _latLng;
  std::function<void()> _onTap;
  bool _showMarker;
  bool _ownsController;
};

}  // namespace app
