#pragma once

#include "api/models/json_model.h"

#include <cstdint>
#include <optional>

namespace api {

// The badge counters of the signed-in user.
struct CountModel {
  std::optional<std::int64_t> task;
  std::optional<std::int64_t> conversation;  // conversations with unread messages

  [[nodiscard]] static CountModel fromJson(const Json& json, const JsonPath& path = {});
  Json toJson() const;
  bool operator==(const CountModel&) const = default;
};

}  // namespace api
