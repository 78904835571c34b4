#pragma once

#include "api/models/account.h"
#include "api/models/json_model.h"
#include "api/models/public_district.h"

#include <optional>
#include <string>
#include <vector>

namespace api {

// The public data of one file published on the user's channel.
struct PublicInfo {
  std::optional<std::string> publicDescription;
  std::optional<Location> publicMap;
  std::optional<PublicDistrict> publicDistrict;
  std::optional<std::vector<std::string>> publicMedia;

  [[nodiscard]] static PublicInfo fromJson(const Json& json, const JsonPath& path = {});
  Json toJson() const;
  bool operator==(const PublicInfo&) const = default;
};

}  // namespace api
