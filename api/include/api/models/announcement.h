/*
 * Value types for the server's announcements, converted to and from JSON: one record type, and the
 * answer that holds a list of them.
 */
#pragma once

#include "api/models/json_model.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace api {

struct AnnouncementModel {
  std::optional<std::string> serverId;  // _id
  std::optional<std::string> url;
  std::optional<std::string> image;
  std::optional<std::string> lottie;  // address of a vector animation
  // Test the value, not the optional: `if (unseen)` is also true when it holds false; the same
  // goes for `force`.
  std::optional<bool> unseen;
  std::optional<std::int64_t> type;
  std::optional<bool> force;
  std::optional<std::int64_t> version;
  std::optional<std::int64_t> platform;

  [[nodiscard]] static AnnouncementModel fromJson(const Json& json, const JsonPath& path = {});
  Json toJson() const;
  bool operator==(const AnnouncementModel&) const = default;
};

struct AnnouncementListResponse {
  // No value and an empty list are unequal under ==, and so are the same records in another order.
  std::optional<std::vector<AnnouncementModel>> data;

  [[nodiscard]] static AnnouncementListResponse fromJson(const Json& json, const JsonPath& path = {});
  Json toJson() const;
  bool operator==(const AnnouncementListResponse&) const = default;
};

}  // namespace api
