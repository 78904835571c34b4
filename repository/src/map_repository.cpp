#include "repository/map_repository.h"

#include "api/folvan_api.h"
#include "api/map_api.h"
#include "record_requests.h"

namespace repository {

QCoro::Task<std::optional<std::vector<api::AddressModel>>> MapRepository::searchPlaces(std::string query) const {
  // The outside geocoder: silent, as its own failures are.
  return support::awaitOr(nullptr, "searchPlaces", api_.mapApi().searchPlaces(std::move(query)),
                          std::optional<std::vector<api::AddressModel>>());
}

}  // namespace repository
