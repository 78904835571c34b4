/*
 * Holds the two optional texts of a filter value and converts them to and from JSON, where an
 * absent text is an absent member, not a null.
 */
#include "local_database/models/filter/filter_value_model.h"

#include "local_database/util/get_members.h"

#include <nlohmann/json.hpp>

namespace localdb {

FilterValueModel FilterValueModel::fromJson(const nlohmann::ordered_json& json) {
  return FilterValueModel(GetMembers::getStringNullable(json, "value_1"), GetMembers::getStringNullable(json, "value_2"));
}

nlohmann::ordered_json FilterValueModel::toJson() const {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  if (value1_) json["value_1"] = *value1_;
  if (value2_) json["value_2"] = *value2_;
  return json;
}

// As in FilterModel::copyWith, the outer optional says whether to replace and the inner one may
// clear; maxValue replaces value2_.
FilterValueModel FilterValueModel::copyWith(std::optional<std::optional<std::string>> value1,
                                            std::optional<std::optional<std::string>> maxValue) const {
  return FilterValueModel(value1 ? *value1 : value1_, maxValue ? *maxValue : value2_);
}

}  // namespace localdb
