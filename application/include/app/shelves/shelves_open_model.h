#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/common/common_export.h"

namespace app {

// The shelf editor's argument, carried as JSON text in the route's "query".
struct FOLVAN_APP_EXPORT ShelvesOpenModel {
  // The user has no shelf yet: the editor insists on one being made.
  bool firstShelves = false;
  // Local id of the shelf to edit; none for a new shelf.
  std::optional<std::int64_t> shelvesId;

  // {"first_shelves": ..., "shelves_id": ...}, the id only when set.
  QString toJson() const;
  // Anything that is no JSON object, or holds a value of the wrong kind, reads as a new shelf;
  // a missing or null "first_shelves" as false.
  static ShelvesOpenModel fromJson(const QString& text);

  bool operator==(const ShelvesOpenModel&) const = default;
};

}  // namespace app
