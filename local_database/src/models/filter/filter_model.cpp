/*
 * Carries one filter between JSON, a FolvanFilter row and memory. A filter is built by fromJson or
 * fromFolvanFilter, may get its title later from setTitle, which needs the database, and leaves
 * through toJson or the smaller toRequestJson. The title and the default flag are optional and are
 * left out of the JSON when absent. toString prints the toJson form, so a member added there shows
 * up in diagnostics too.
 */
#include "local_database/models/filter/filter_model.h"

#include "local_database/dao/folvan_filter_dao.h"
#include "local_database/dao/user_dao.h"
#include "local_database/entities/folvan_filter.h"
#include "local_database/folvan_database.h"
#include "local_database/util/get_members.h"

#include <nlohmann/json.hpp>

namespace localdb {

namespace {

using Json = nlohmann::ordered_json;

// A map written the way the diagnostics show maps: {key: value, ...}, texts unquoted.
std::string diagnosticText(const Json& json) {
  // Handled before dump(), which would put the text in quotes and escape it.
  if (json.is_string()) return json.get<std::string>();
  if (json.is_object()) {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, value] : json.items()) {
      if (!first) out += ", ";
      first = false;
      out += key + ": " + diagnosticText(value);
    }
    return out + "}";
  }
  if (json.is_array()) {
    std::string out = "[";
    for (std::size_t i = 0; i < json.size(); ++i) out += (i ? ", " : "") + diagnosticText(json[i]);
    return out + "]";
  }
  return json.dump();
}

}  // namespace

FilterModel::FilterModel(std::string key, FilterValueModel value, std::optional<std::string> title,
                         std::optional<bool> isDefault, bool enabled)
    : key_(std::move(key)),
      value_(std::move(value)),
      title_(std::move(title)),
      isDefault_(isDefault),
      enabled_(enabled) {}

// A missing or null "key" or "value" throws, while title and is_default may be absent. The enabled
// flag is not read and takes the constructor's default.
FilterModel FilterModel::fromJson(const Json& json) {
  return FilterModel(GetMembers::getString(json, "key"), FilterValueModel::fromJson(GetMembers::getMap(json, "value")),
                     GetMembers::getStringNullable(json, "title"), GetMembers::getBoolNullable(json, "is_default"));
}

FilterModel FilterModel::fromFolvanFilter(const FolvanFilter& filter) {
  return FilterModel(filter.key.value_or(std::string()), FilterValueModel(filter.value1, filter.value2));
}

Json FilterModel::toJson() const {
  Json json = Json::object();
  json["key"] = key_;
  json["value"] = value_.toJson();
  json["enabled"] = enabled_;
  if (title_) json["title"] = *title_;
  if (isDefault_) json["is_default"] = *isDefault_;
  return json;
}

// Carries only key and value; title, default flag and enabled state stay out of the request.
Json FilterModel::toRequestJson() const {
  Json json = Json::object();
  json["key"] = key_;
  json["value"] = value_.toJson();
  return json;
}

std::string FilterModel::toString() const { return diagnosticText(toJson()); }

// Replaces whatever title was set before, using the current key and both values, so call it again
// after the value changes.
void FilterModel::setTitle(std::int64_t tradeType, FolvanDatabase& db) {
  FolvanFilter filter;  // in memory only, never stored
  filter.key = key_;
  filter.value1 = value_.value1();
  filter.value2 = value_.value2();
  const FolvanFilterDao dao(db, db.getDao<UserDao>());
  title_ = dao.getTitle(filter, tradeType, true);
}

// An outer nullopt keeps the title, while an outer value holding an empty optional clears it.
FilterModel FilterModel::copyWith(std::optional<std::optional<std::string>> title,
                                  std::optional<FilterValueModel> value) const {
  return FilterModel(key_, value ? *value : value_, title ? *title : title_, isDefault_, enabled_);
}

}  // namespace localdb
