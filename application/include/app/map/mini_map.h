#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include "app/common/common_export.h"

namespace app {

// A geographic point in degrees.
struct LatLng {
  double latitude = 0;
  double longitude = 0;
  bool operator==(const LatLng&) const = default;
};

enum class MapType { normal, satellite };

// Lets the screen that embeds a mini map move it; a mini map without one given makes its own.
class FOLVAN_APP_EXPORT MiniMapController : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  void move(const LatLng& center, double zoom);
  LatLng center() const { return _center; }
  double zoom() const { return _zoom; }

 signals:
  void moved(const LatLng& center, double zoom);

 private:
  LatLng _center;
  double _zoom = 14;
};

// A still map of a point at zoom 14, with an optional red pin at its centre; the user cannot
// move it, a tap calls onTap. Until the tile map is built it draws a framed box naming the point.
class FOLVAN_APP_EXPORT MiniMap : public QWidget {
  Q_OBJECT
 public:
  MiniMap(const LatLng& latLng, std::function<void()> onTap = {}, MapType mapType = MapType::normal,
          bool showMarker = true, MiniMapController* controller = nullptr, QWidget* parent = nullptr);

  LatLng latLng() const;
  bool showMarker() const { return _showMarker; }
  MiniMapController* controller() const { return _controller; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  LatLng _latLng;
  std::function<void()> _onTap;
  bool _showMarker;
  QPointer<MiniMapController> _controller;
};

}  // namespace app
