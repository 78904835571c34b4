/*
 * Shows a small street map without gestures, with an optional pin at one place, and passes taps to
 * a callback; a new place moves the pin and, without an outside controller, the view too.
 */
#include "app/map/mini_map.h"

namespace app {

namespace {
constexpr double kMiniZoom = 14;
}

MiniMap::MiniMap(const LatLng& latLng, std::function<void()> onTap, MapType /*always the street layer*/,
                 bool showMarker, MiniMapController* controller, QWidget* parent)
    : TileMap(parent), _latLng(latLng), _onTap(std::move(onTap)), _showMarker(showMarker), _ownsController(!controller) {
  setObjectName(QStringLiteral("miniMap"));
  setGesturesEnabled(false);
  setAttributionShown(false);
  setMapType(MapType::normal);
  setCamera(latLng, kMiniZoom);
  // Comes after setCamera, because setController pushes the map's current view into the
  // controller.
  if (controller) setController(controller);
  placeMarker();
  connect(this, &TileMap::tapped, this, [this] {
    if (_onTap) _onTap();
  });
  if (_onTap) setCursor(Qt::PointingHandCursor);
  setMinimumHeight(80);
}

void MiniMap::setLatLng(const LatLng& latLng) {
  // With an outside controller the view stays and just the pin moves. The test needs the old
  // place, so _latLng is assigned later.
  if (_ownsController && (latLng.latitude != _latLng.latitude || latLng.longitude != _latLng.longitude))
    controller()->move(latLng, kMiniZoom);
  _latLng = latLng;
  placeMarker();
}

void MiniMap::placeMarker() {
  if (!_showMarker) {
    setMarkers({});
    return;
  }
  MapMarker pin;
  pin.id = -1;
  pin.position = _latLng;
  pin.icon = QStringLiteral("map-marker");
  pin.color = QColor(0xF4, 0x43, 0x36);
  pin.box = QSizeF(40, 40);
  pin.iconHeight = 35;
  pin.tappable = false;
  pin.clusters = false;
  setMarkers({pin});
}

}  // namespace app
