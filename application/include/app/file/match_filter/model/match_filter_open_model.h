#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <vector>

#include "app/common/common_export.h"
#include "local_database/models/filter/filter_model.h"

namespace app {

// What the match page hands the match filter page: the file whose counterparts are sought and
// the conditions in force there.
struct FOLVAN_APP_EXPORT MatchFilterOpenModel {
  std::int64_t fileId = 0;                     // local store id
  std::vector<localdb::FilterModel> filters;  // every one read back enabled

  // "filters", then "file_id".
  nlohmann::ordered_json toJson() const;
  QString toJsonText() const;
  // Requires the integer "file_id"; "filters" may be absent. Throws on anything else.
  static MatchFilterOpenModel fromJson(const nlohmann::ordered_json& json);
  // None for a text that is not JSON or not such an object.
  static std::optional<MatchFilterOpenModel> fromJsonText(const QString& text);
};

}  // namespace app
