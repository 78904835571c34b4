/*
 * Converts the filter page's argument to JSON or its text and back. Writing is total, while
 * reading answers nullopt for text or values it cannot use, so callers test one optional instead
 * of catching exceptions.
 */
#include "app/file/filter/model/filter_open_model.h"

#include <QLoggingCategory>

#include <nlohmann/json.hpp>

#include "local_database/util/get_members.h"

namespace app {

Q_LOGGING_CATEGORY(lcFilterOpenModel, "folvan.filter")

using Json = nlohmann::ordered_json;

Json FilterOpenModel::toJson() const {
  Json list = Json::array();
  for (const auto& filter : filters) list.push_back(filter.toJson());
  Json json{{"filters", std::move(list)}, {"can_change_trade", canChangeTrade}, {"return_results", returnResults}};
  // An unset type leaves its key out, and fromJson() accepts that absence.
  if (tradeType) json["trade_type"] = *tradeType;
  if (propertyType) json["property_type"] = *propertyType;
  return json;
}

QString FilterOpenModel::toJsonText() const { return QString::fromStdString(toJson().dump()); }

std::optional<FilterOpenModel> FilterOpenModel::fromJson(const Json& json) {
  if (!json.is_object()) return std::nullopt;
  const auto filtersAt = json.find("filters");
  const auto canChangeAt = json.find("can_change_trade");
  const auto returnAt = json.find("return_results");
  if (filtersAt == json.end() || !filtersAt->is_array() || canChangeAt == json.end() || !canChangeAt->is_boolean() ||
      returnAt == json.end() || !returnAt->is_boolean()) {
    qCDebug(lcFilterOpenModel) << "filter argument without its filters, trade flag or result flag";
    return std::nullopt;
  }
  try {
    FilterOpenModel model;
    // An exception from one element reaches the catch below and drops the whole model, so a partly
    // read list is not returned.
    for (const Json& element : *filtersAt) model.filters.push_back(localdb::FilterModel::fromJson(element));
    model.canChangeTrade = canChangeAt->get<bool>();
    model.returnResults = returnAt->get<bool>();
    model.tradeType = localdb::GetMembers::getIntNullable(json, "trade_type");
    model.propertyType = localdb::GetMembers::getIntNullable(json, "property_type");
    return model;
  } catch (const std::exception& error) {
    qCDebug(lcFilterOpenModel) << "unreadable filter argument:" << error.what();
    return std::nullopt;
  }
}

std::optional<FilterOpenModel> FilterOpenModel::fromJsonText(const QString& text) {
  // With exceptions turned off, broken text parses to a discarded value; that is not an object, so
  // fromJson() answers nullopt.
  return fromJson(Json::parse(text.toStdString(), nullptr, false));
}

}  // namespace app
