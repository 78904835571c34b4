#pragma once

#include <QMetaType>

namespace app {

// A geographic point in degrees.
struct LatLng {
  double latitude = 0;
  double longitude = 0;
  bool operator==(const LatLng&) const = default;
};

// The tile layer a map shows: the street map or the satellite pictures.
enum class MapType { normal, satellite };

}  // namespace app

Q_DECLARE_METATYPE(app::LatLng)
