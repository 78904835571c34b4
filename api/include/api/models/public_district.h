#pragma once

#include "api/models/json_model.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace api {

// A district the server keeps per city for public listings; every key is required.
struct PublicDistrict {
  std::string serverId;  // _id
  std::string cityRef;
  std::string title;
  std::int64_t status = 0;
  std::int64_t createdAt = 0;
  std::int64_t updatedAt = 0;

  [[nodiscard]] static PublicDistrict fromJson(const Json& json, const JsonPath& path = {});
  Json toJson() const;
  bool operator==(const PublicDistrict&) const = default;
};

struct PublicDistrictListResponse {
  std::optional<std::vector<PublicDistrict>> data;

  [[nodiscard]] static PublicDistrictListResponse fromJson(const Json& json, const JsonPath& path = {});
  Json toJson() const;
  bool operator==(const PublicDistrictListResponse&) const = default;
};

}  // namespace api
