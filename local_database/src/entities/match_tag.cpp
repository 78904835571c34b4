/*
 * Converts the tag between enum and database number; null stays null, while an unlisted number
 * becomes unknown.
 */
#include "local_database/entities/match_tag.h"

namespace localdb {

std::optional<int64_t> MatchTag::dbTag() const {
  if (!tag) return std::nullopt;
  return code(*tag);
}

void MatchTag::setDbTag(std::optional<int64_t> value) {
  tag = value ? std::optional<MatchTagType>(matchTagTypeFromCode(*value)) : std::nullopt;
}

}  // namespace localdb
