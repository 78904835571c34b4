#pragma once

#include <QString>

#include <nlohmann/json.hpp>
#include <optional>

#include "app/common/common_export.h"
#include "app/map/map_types.h"

namespace app {

// The map page's open model: selection mode and the point to start from. A point travels as
// {"coordinates": [longitude, latitude]}.
struct FOLVAN_APP_EXPORT MapOpenModel {
  bool selectable = false;
  std::optional<LatLng> place;

  // "selectable" always, then "place" when a point is set.
  nlohmann::ordered_json toJson() const;
  QString toJsonText() const;
  // A missing or null "selectable" reads as false; "place" is read only when present, and only
  // from two numbers in "coordinates". Never fails: what cannot be read is left unset.
  static MapOpenModel fromJson(const nlohmann::ordered_json& json);
  static MapOpenModel fromJsonText(const QString& text);

  static nlohmann::ordered_json pointJson(const LatLng& point);

  bool operator==(const MapOpenModel&) const = default;
};

}  // namespace app
