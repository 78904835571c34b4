/*
 * Lists the districts of a city and creates new ones over the shared Connection, handing back
 * typed models instead of raw JSON. The public methods build the path and request; the coroutines
 * await the answer and parse it. A failed send comes out as std::nullopt.
 */
#include "api/public_district_api.h"

#include "api/api_request.h"

namespace api {

using detail::request;

namespace {

// The coroutines hold their own copy of the connection: the API object may be gone before the
// answer arrives.
QCoro::Task<std::optional<PublicDistrictListResponse>> districts(std::shared_ptr<Connection> connection, Path path,
                                                                 Request request) {
  const std::optional<Json> answer = co_await connection->send(std::move(path), std::move(request));
  if (!answer) co_return std::nullopt;
  co_return PublicDistrictListResponse::fromJson(*answer);
}

QCoro::Task<std::optional<PublicDistrict>> created(std::shared_ptr<Connection> connection, Request request) {
  const std::optional<Json> answer = co_await connection->send("public_district", std::move(request));
  if (!answer) co_return std::nullopt;
  // Unlike the list, which is parsed from the whole answer, a created district is parsed from the
  // value under "data" alone. The null Json stands in when the key is absent, so the end iterator
  // is not dereferenced.
  const auto data = answer->find("data");
  co_return PublicDistrict::fromJson(data == answer->end() ? Json() : *data);
}

}  // namespace

QCoro::Task<std::optional<PublicDistrictListResponse>> PublicDistrictApi::getDistricts(std::string accessToken,
                                                                                      std::string refreshToken,
                                                                                      std::string cityId) const {
  return districts(connection_, Path("public_district/").id(cityId),
                   request(std::move(accessToken), std::move(refreshToken), Method::Get));
}

// title and cityRef are both strings, so a call with the two swapped still compiles.
QCoro::Task<std::optional<PublicDistrict>> PublicDistrictApi::createDistrict(std::string accessToken,
                                                                            std::string refreshToken,
                                                                            std::string title,
                                                                            std::string cityRef) const {
  return created(connection_, request(std::move(accessToken), std::move(refreshToken), Method::Post,
                                      {{"title", std::move(title)}, {"city_ref", std::move(cityRef)}}));
}

}  // namespace api
