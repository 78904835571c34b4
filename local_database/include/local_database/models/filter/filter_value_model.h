#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace localdb {

// The one or two values of a filter condition: a single value or the bounds of a range.
// Values are texts also for numbers and dates (a date is decimal milliseconds since the epoch).
class FilterValueModel {
 public:
  FilterValueModel() = default;
  explicit FilterValueModel(std::optional<std::string> value1, std::optional<std::string> value2 = std::nullopt)
      : value1_(std::move(value1)), value2_(std::move(value2)) {}

  const std::optional<std::string>& value1() const { return value1_; }
  const std::optional<std::string>& value2() const { return value2_; }

  // Reads the optional texts "value_1" and "value_2"; throws JsonTypeError on another kind.
  static FilterValueModel fromJson(const nlohmann::ordered_json& json);
  // "value_1" then "value_2", each only when present.
  nlohmann::ordered_json toJson() const;

  // An outer value replaces the field, the inner one may be none to clear it.
  FilterValueModel copyWith(std::optional<std::optional<std::string>> value1 = std::nullopt,
                            std::optional<std::optional<std::string>> maxValue = std::nullopt) const;

  bool operator==(const FilterValueModel& other) const = default;

 private:
  std::optional<std::string> value1_;
  std::optional<std::string> value2_;
};

}  // namespace localdb
