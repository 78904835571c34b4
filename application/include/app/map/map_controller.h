#pragma once

#include <QObject>

#include "app/common/common_export.h"
#include "app/map/map_types.h"

namespace app {

// Moves a map to a point and zoom. A map view follows `moved` and keeps the camera it shows in
// the controller, so its owner can read where the map looks.
class FOLVAN_APP_EXPORT MapController : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  void move(const LatLng& center, double zoom);
  LatLng center() const { return _center; }
  double zoom() const { return _zoom; }
  // Whether the map was ever moved or shown through this controller.
  bool hasCamera() const { return _hasCamera; }

  // The map view reports where it looks, without a `moved` signal.
  void setCamera(const LatLng& center, double zoom);

 signals:
  void moved(const app::LatLng& center, double zoom);

 private:
  LatLng _center;
  double _zoom = 14;
  bool _hasCamera = false;
};

// The mini map's controller is the map's.
using MiniMapController = MapController;

// The tile layer's reset signal: each `reset` makes the map load its tiles again.
class FOLVAN_APP_EXPORT MapResetSignal : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  void fire() { emit reset(); }

 signals:
  void reset();
};

}  // namespace app
