/*
 * Keeps the latest camera centre and zoom; move also announces them through a signal.
 */
#include "app/map/map_controller.h"

namespace app {

void MapController::move(const LatLng& center, double zoom) {
  setCamera(center, zoom);
  emit moved(center, zoom);
}

void MapController::setCamera(const LatLng& center, double zoom) {
  _center = center;
  _zoom = zoom;
  _hasCamera = true;
}

}  // namespace app
