/*
 * Renders a shelf as one line of JSON with a fixed key order, keeping absent values as null so the
 * same keys are present for each shelf.
 */
#include "local_database/entities/shelves.h"

#include <nlohmann/json.hpp>

namespace localdb {

namespace {
template <class V>
nlohmann::ordered_json orNull(const std::optional<V>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}
}  // namespace

std::string Shelves::toString() {
  nlohmann::ordered_json json;
  json["id"] = id;
  json["server_id"] = orNull(serverId);
  json["title"] = orNull(title);
  json["type"] = orNull(type);
  json["banner_color"] = orNull(bannerColor);
  auto owner = user.target();
  json["user"] = owner ? orNull(owner->fullName) : nlohmann::ordered_json(nullptr);
  json["access"] = orNull(access);
  json["position"] = position;
  // dump() throws if a string is not valid UTF-8.
  return json.dump();
}

}  // namespace localdb
