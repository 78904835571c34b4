#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <vector>

#include "app/common/common_export.h"
#include "local_database/models/filter/filter_model.h"

namespace app {

// The one argument of the filter editor, carried as JSON text in the route's "query": the
// conditions it opens with, whether the user may choose the types, and whether saving hands the
// conditions back to the opener instead of opening the file list.
struct FOLVAN_APP_EXPORT FilterOpenModel {
  std::optional<std::int64_t> tradeType;     // 1 to 8
  std::optional<std::int64_t> propertyType;  // 50 to 68
  std::vector<localdb::FilterModel> filters;  // those marked isDefault stay read-only
  bool canChangeTrade = true;
  bool returnResults = false;

  // "filters", "can_change_trade", "return_results", then each type that is set.
  nlohmann::ordered_json toJson() const;
  QString toJsonText() const;
  // None unless "filters" (a list), "can_change_trade" and "return_results" (booleans) are
  // present; a missing or null type reads as unset.
  static std::optional<FilterOpenModel> fromJson(const nlohmann::ordered_json& json);
  static std::optional<FilterOpenModel> fromJsonText(const QString& text);

  bool operator==(const FilterOpenModel& other) const = default;
};

}  // namespace app
