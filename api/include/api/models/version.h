#pragma once

#include "api/models/json_model.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace api {

// One wallpaper of a wallpapers version.
struct Walls {
  std::optional<std::string> name;
  std::optional<std::int64_t> type;
  std::optional<std::int64_t> width;
  std::optional<std::int64_t> height;
  bool active = false;

  [[nodiscard]] static Walls fromJson(const Json& json, const JsonPath& path = {});
  Json toJson() const;
  bool operator==(const Walls&) const = default;
};

// One version of a downloadable part.
struct VersionModel {
  std::string serverId;  // _id
  std::optional<std::string> url;
  std::optional<std::int64_t> version;
  std::optional<std::vector<Walls>> walls;

  [[nodiscard]] static VersionModel fromJson(const Json& json, const JsonPath& path = {});
  Json toJson() const;
  bool operator==(const VersionModel&) const = default;
};

// The state of one downloadable part; the client acts on it only when `update` is true and
// `data` is present.
struct VersionInfo {
  bool update = false;
  std::optional<VersionModel> data;

  [[nodiscard]] static VersionInfo fromJson(const Json& json, const JsonPath& path = {});
  Json toJson() const;
  bool operator==(const VersionInfo&) const = default;
};

// The answer to the version check made at start-up.
struct VersionResponse {
  VersionInfo structure;   // structure_version
  VersionInfo assets;      // assets_version
  VersionInfo wallpapers;  // wallpapers_version
  VersionInfo app;         // app_version

  [[nodiscard]] static VersionResponse fromJson(const Json& json, const JsonPath& path = {});
  Json toJson() const;
  bool operator==(const VersionResponse&) const = default;
};

}  // namespace api
