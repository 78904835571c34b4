#pragma once

#include "api/models/json_model.h"

#include <optional>

namespace api {

// The answer to the request for an SMS sign-in code: true when the code is on its way.
struct BaseBooleanModel {
  std::optional<bool> data;

  [[nodiscard]] static BaseBooleanModel fromJson(const Json& json, const JsonPath& path = {});
  Json toJson() const;
  bool operator==(const BaseBooleanModel&) const = default;
};

}  // namespace api
