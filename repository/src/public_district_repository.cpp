/*
 * Fetches the districts of a city and creates new ones through the server API, using tokens read
 * from the local database. Results go straight to the caller and are not stored here; a request
 * that fails or throws ends in an empty list or nullopt.
 */
#include "repository/public_district_repository.h"

#include "api/folvan_api.h"
#include "api/public_district_api.h"
#include "record_requests.h"

namespace repository {

using api::PublicDistrict;
using api::PublicDistrictListResponse;

namespace {

// An empty list stands for a failed request, an answer without data and a city without districts
// alike, so callers cannot tell these apart.
QCoro::Task<std::vector<PublicDistrict>> districtsOf(support::Reporter reporter,
                                                     QCoro::Task<std::optional<PublicDistrictListResponse>> request) {
  auto awaited = support::awaitOr(std::move(reporter), "getDistricts", std::move(request),
                                  std::optional<PublicDistrictListResponse>());
  const auto answer = co_await std::move(awaited);
  if (!answer || !answer->data) co_return std::vector<PublicDistrict>();
  const std::vector<PublicDistrict> districts = *answer->data;
  co_return districts;
}

}  // namespace

QCoro::Task<std::vector<PublicDistrict>> PublicDistrictRepository::getDistricts(std::string cityServerId) const {
  const auto tokens = support::tokensOf(database_);
  return districtsOf(api_.connection(),
                     api_.publicDistrictApi().getDistricts(tokens.access, tokens.refresh, std::move(cityServerId)));
}

// Takes the city id before the title, while the API call takes the title first. Both are strings,
// so the compiler would not notice a swap.
QCoro::Task<std::optional<PublicDistrict>> PublicDistrictRepository::createDistrict(std::string cityServerId,
                                                                                    std::string title) const {
  const auto tokens = support::tokensOf(database_);
  return support::awaitOr(
      api_.connection(), "createDistrict",
      api_.publicDistrictApi().createDistrict(tokens.access, tokens.refresh, std::move(title), std::move(cityServerId)),
      std::optional<PublicDistrict>());
}

}  // namespace repository
