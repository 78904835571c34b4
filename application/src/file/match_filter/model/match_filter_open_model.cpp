/*
 * Turns a request to open the filter page, a file id with its conditions, into JSON text and back;
 * reading needs an integer id, takes absent or null conditions as an empty list, and answers any
 * standard exception with an empty optional.
 */
#include "app/file/match_filter/model/match_filter_open_model.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace app {

nlohmann::ordered_json MatchFilterOpenModel::toJson() const {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& filter : filters) list.push_back(filter.toJson());
  return nlohmann::ordered_json{{"filters", std::move(list)}, {"file_id", fileId}};
}

QString MatchFilterOpenModel::toJsonText() const { return QString::fromStdString(toJson().dump()); }

MatchFilterOpenModel MatchFilterOpenModel::fromJson(const nlohmann::ordered_json& json) {
  MatchFilterOpenModel model;
  const auto& id = json.at("file_id");
  // Without this check get would quietly convert a fraction or a boolean to an integer.
  if (!id.is_number_integer()) throw std::invalid_argument("file_id is no integer");
  model.fileId = id.get<std::int64_t>();
  if (const auto it = json.find("filters"); it != json.end() && !it->is_null()) {
    // get_ref throws when the value is not an array, so an object here fails the whole read
    // instead of having its members taken as conditions.
    for (const auto& filter : it->get_ref<const nlohmann::ordered_json::array_t&>())
      model.filters.push_back(localdb::FilterModel::fromJson(filter));
  }
  return model;
}

std::optional<MatchFilterOpenModel> MatchFilterOpenModel::fromJsonText(const QString& text) {
  try {
    return fromJson(nlohmann::ordered_json::parse(text.toStdString()));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace app
