/*
 * Converts the map's opening parameters to JSON text and back. Reading is lenient: a missing key
 * or a value of the wrong type leaves that field at its default.
 */
#include "app/map/map_open_model.h"

namespace app {

nlohmann::ordered_json MapOpenModel::pointJson(const LatLng& point) {
  // Longitude goes first: latitude 35.7 and longitude 51.4 are written as [51.4, 35.7].
  return nlohmann::ordered_json{{"coordinates", nlohmann::ordered_json::array({point.longitude, point.latitude})}};
}

nlohmann::ordered_json MapOpenModel::toJson() const {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["selectable"] = selectable;
  if (place) json["place"] = pointJson(*place);
  return json;
}

QString MapOpenModel::toJsonText() const { return QString::fromStdString(toJson().dump()); }

MapOpenModel MapOpenModel::fromJson(const nlohmann::ordered_json& json) {
  MapOpenModel model;
  if (!json.is_object()) return model;
  if (auto it = json.find("selectable"); it != json.end() && it->is_boolean()) model.selectable = it->get<bool>();
  if (auto it = json.find("place"); it != json.end() && it->is_object()) {
    if (auto c = it->find("coordinates"); c != it->end() && c->is_array() && c->size() == 2 && (*c)[0].is_number() &&
                                          (*c)[1].is_number()) {
      // Swaps the pair back, since LatLng takes the latitude first.
      model.place = LatLng{(*c)[1].get<double>(), (*c)[0].get<double>()};
    }
  }
  return model;
}

MapOpenModel MapOpenModel::fromJsonText(const QString& text) {
  const nlohmann::ordered_json json =
      nlohmann::ordered_json::parse(text.toStdString(), nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/false);
  // With exceptions off, malformed text arrives here as a discarded value and yields a default
  // model.
  if (json.is_discarded()) return {};
  return fromJson(json);
}

}  // namespace app
