#pragma once

#include "api/models/json_model.h"

#include <optional>
#include <string>
#include <vector>

namespace api {

// The public channel of a colleague.
struct ColleagueChannel {
  std::string serverId;  // _id
  std::string userId;    // user_ref: the channel's owner
  std::optional<std::string> title;
  std::optional<std::string> image;
  std::optional<std::string> link;  // the channel's name in its public address
  std::optional<std::string> description;

  [[nodiscard]] static ColleagueChannel fromJson(const Json& json, const JsonPath& path = {});
  Json toJson() const;
  bool operator==(const ColleagueChannel&) const = default;
};

// Another agency found around a position.
struct ColleagueModel {
  std::string serverId;  // _id
  std::optional<std::string> nameFamily;
  std::optional<std::string> businessName;
  std::optional<std::string> profileImage;
  std::optional<std::string> address;
  std::optional<double> distance;  // metres from the position asked for
  std::optional<ColleagueChannel> channel;

  [[nodiscard]] static ColleagueModel fromJson(const Json& json, const JsonPath& path = {});
  Json toJson() const;
  bool operator==(const ColleagueModel&) const = default;
};

struct ColleagueListResponse {
  std::optional<std::vector<ColleagueModel>> data;

  [[nodiscard]] static ColleagueListResponse fromJson(const Json& json, const JsonPath& path = {});
  Json toJson() const;
  bool operator==(const ColleagueListResponse&) const = default;
};

}  // namespace api
