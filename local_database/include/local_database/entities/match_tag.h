#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "local_database/enums/match_tag_type.h"

namespace localdb {

// An agent's mark on a pair of matching files (offer and request), named by server ids.
struct MatchTag {
  int64_t id = 0;
  std::optional<std::string> propertyFileId;
  std::optional<std::string> requestFileId;
  std::optional<int64_t> propertyType;
  std::optional<MatchTagType> tag;  // persisted through dbTag

  std::optional<int64_t> dbTag() const;
  void setDbTag(std::optional<int64_t> code);
};

}  // namespace localdb
