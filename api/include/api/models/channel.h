#pragma once

#include "api/models/json_model.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace api {

// The user's own public channel; every key but `agents` is required (empty texts are fine).
struct ChannelModel {
  // The permission bit that shows the channel among the colleagues near other agencies.
  static constexpr std::int64_t kColleaguesNearby = 2;

  std::string userRef;
  std::string serverId;  // _id
  std::string title;
  std::string image;
  std::string link;  // the channel's name in its public address
  std::string description;
  std::int64_t permission = 0;  // bit mask of the channel's options
  std::optional<std::vector<std::string>> agents;

  bool showsToColleagues() const { return (permission & kColleaguesNearby) == kColleaguesNearby; }

  [[nodiscard]] static ChannelModel fromJson(const Json& json, const JsonPath& path = {});
  Json toJson() const;
  bool operator==(const ChannelModel&) const = default;
};

}  // namespace api
