/*
 * Creates, reads, edits and deletes shelves and changes their access lists, returning Connection's
 * task directly. No coroutine is needed here: nothing is parsed, and Connection::send keeps its
 * own connection alive while it runs.
 */
#include "api/shelves_api.h"

#include "api/api_request.h"

namespace api {

using detail::request;

ShelvesApi::Answer ShelvesApi::createShelves(std::string accessToken, std::string refreshToken, Ids access,
                                             std::int64_t color, std::int64_t type, std::string name) const {
  return connection_->send("shelf", request(std::move(accessToken), std::move(refreshToken), Method::Post,
                                            {{"type", type}, {"color", color}, {"name", name}, {"access", access}}));
}

ShelvesApi::Answer ShelvesApi::getShelves(std::string accessToken, std::string refreshToken, std::string id) const {
  return connection_->send(Path("shelf/").id(id), request(std::move(accessToken), std::move(refreshToken), Method::Get));
}

// color comes before type and both are integers, so a swapped call compiles; color 3 and type 1 go
// out as "type": 1 and "color": 3. The body carries no access list, which goes through
// changeAccess instead.
ShelvesApi::Answer ShelvesApi::editShelves(std::string accessToken, std::string refreshToken, std::int64_t color,
                                           std::int64_t type, std::string name, std::string id) const {
  return connection_->send(Path("shelf/").id(id), request(std::move(accessToken), std::move(refreshToken),
                                                          Method::Put,
                                                          {{"type", type}, {"color", color}, {"name", name}}));
}

ShelvesApi::Answer ShelvesApi::removeShelves(std::string accessToken, std::string refreshToken,
                                             std::string id) const {
  return connection_->send(Path("shelf/").id(id),
                           request(std::move(accessToken), std::move(refreshToken), Method::Delete));
}

// added and removed share a type and stand on either side of id, so mind their order: added goes
// out as agent_add and removed as agent_remove, both in one PUT.
ShelvesApi::Answer ShelvesApi::changeAccess(std::string accessToken, std::string refreshToken, Ids added,
                                            std::string id, Ids removed) const {
  return connection_->send(Path("shelf/").id(id).add("/access"),
                           request(std::move(accessToken), std::move(refreshToken), Method::Put,
                                   {{"agent_remove", removed}, {"agent_add", added}}));
}

}  // namespace api
