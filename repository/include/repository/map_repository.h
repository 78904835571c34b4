#pragma once

#include <QCoroTask>

#include <optional>
#include <string>
#include <vector>

#include "api/models/map.h"

namespace api {
class FolvanApi;
}

namespace repository {

// Places found by text on the outside geocoder (the deployment's setting), for the map pages.
// Neither the server connection nor the user's tokens are used. Holds a reference only; made
// anew by the root repository for each use, and a task it started runs on after it is gone.
class MapRepository {
 public:
  explicit MapRepository(api::FolvanApi& api) : api_(api) {}

  // At most five places in the geocoder's order; an empty list for an answer without a body.
  // A failed search answers nothing (and shows no toast: the map page says so itself); nothing
  // is thrown.
  [[nodiscard]] QCoro::Task<std::optional<std::vector<api::AddressModel>>> searchPlaces(std::string query) const;

 private:
  api::FolvanApi& api_;
};

}  // namespace repository
