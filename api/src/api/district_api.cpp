/*
 * Turns district create, edit, remove and merge calls into HTTP requests on the shared connection.
 * Both tokens go into the request, the id of an existing district goes into the path, and the new
 * title goes into a JSON body. The task from send is returned without being awaited, so a missing
 * answer is for the caller to handle.
 */
#include "api/district_api.h"

#include "api/api_request.h"

namespace api {

using detail::request;

DistrictApi::Answer DistrictApi::createDistrict(std::string accessToken, std::string refreshToken,
                                                std::string title) const {
  return connection_->send("district", request(std::move(accessToken), std::move(refreshToken), Method::Post,
                                               {{"title", std::move(title)}}));
}

DistrictApi::Answer DistrictApi::editDistrict(std::string accessToken, std::string refreshToken, std::string id,
                                              std::string title) const {
  return connection_->send(Path("district/").id(id), request(std::move(accessToken), std::move(refreshToken),
                                                             Method::Put, {{"title", std::move(title)}}));
}

DistrictApi::Answer DistrictApi::removeDistrict(std::string accessToken, std::string refreshToken,
                                                std::string id) const {
  return connection_->send(Path("district/").id(id),
                           request(std::move(accessToken), std::move(refreshToken), Method::Delete));
}

// Unlike its siblings this goes to a property route, with both ids in the body. They are plain
// strings, so the compiler won't notice a swap of id_1 and id_2.
DistrictApi::Answer DistrictApi::mergeDistrict(std::string accessToken, std::string refreshToken,
                                               std::string first, std::string second) const {
  return connection_->send("property/merge_district",
                           request(std::move(accessToken), std::move(refreshToken), Method::Put,
                                   {{"id_1", std::move(first)}, {"id_2", std::move(second)}}));
}

}  // namespace api
