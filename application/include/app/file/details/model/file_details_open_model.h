#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/common/common_export.h"
#include "app/common/enums/shared_enums.h"
#include "local_database/models/filter/filter_model.h"

namespace app {

// The argument of the file details page, carried as JSON text in the route's "params": the
// list the file was opened from (its query, access flag and how many pages it had loaded) and
// the file to show first, or one file alone.
struct FOLVAN_APP_EXPORT FileDetailsOpenModel {
  bool channelPage = false;  // carried; the page does not use it
  std::int64_t currentId = -1;  // local id of the file shown first; -1 for one file alone
  std::vector<localdb::FilterModel> filters;
  std::int64_t page = 1;  // pages of 100 the list had loaded
  bool requiresAccessCheck = true;
  std::optional<std::int64_t> tradeType;
  std::optional<std::int64_t> propertyType;
  std::optional<std::string> orderType;  // "desc" descending, anything else ascending
  std::optional<std::string> orderField;
  std::optional<std::string> keyword;
  std::optional<std::int64_t> currentIndex;  // the file's position in the list
  std::optional<std::int64_t> fileId;        // local id: that file alone
  std::optional<std::int64_t> matchTag;      // match tab: 0 unreviewed, 1 not suitable, 2 visited, 3 part paid
  std::optional<std::string> matchFileId;    // server id of the matched file
  std::optional<std::string> folvanName;
  std::optional<std::string> folvanColor;  // a colour code as decimal text
  FileListPageType pageType = FileListPageType::unknown;

  // The five required keys first, then each optional one that is set (the page type unless
  // unknown).
  nlohmann::ordered_json toJson() const;
  QString toJsonText() const;
  // None when a required key is missing or mistyped; "requires_access_check" missing or null
  // reads as true, an unknown page type name as unknown.
  static std::optional<FileDetailsOpenModel> fromJson(const nlohmann::ordered_json& json);
  static std::optional<FileDetailsOpenModel> fromJsonText(const QString& text);

  // The opening of one file alone (quick search by code, the map, a saved new file, ...).
  static FileDetailsOpenModel forFile(std::int64_t localId);

  bool operator==(const FileDetailsOpenModel&) const = default;
};

}  // namespace app
