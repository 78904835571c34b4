/*
 * Converts the entity type for storage: null passes through both ways, and an unlisted number
 * turns into unknown, read back as 1000.
 */
#include "local_database/entities/scroll_position.h"

namespace localdb {

std::optional<int64_t> ScrollPosition::dbEntityType() const {
  if (!entityType) return std::nullopt;
  return code(*entityType);
}

void ScrollPosition::setDbEntityType(std::optional<int64_t> value) {
  entityType = value ? std::optional<ScrollEntityType>(scrollEntityTypeFromCode(*value)) : std::nullopt;
}

}  // namespace localdb
