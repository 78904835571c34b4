#pragma once

#include <cstdint>
#include <optional>

#include "local_database/enums/scroll_entity_type.h"

namespace localdb {

// The remembered scroll offset of a binder's or a chat's list.
struct ScrollPosition {
  int64_t id = 0;
  std::optional<int64_t> entityId;  // local id of the binder or chat
  double position = 0.0;
  std::optional<ScrollEntityType> entityType;  // persisted through dbEntityType

  std::optional<int64_t> dbEntityType() const;
  void setDbEntityType(std::optional<int64_t> code);
};

}  // namespace localdb
