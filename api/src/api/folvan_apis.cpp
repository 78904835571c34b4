/*
 * Manages folvans: their creation, colour and name, the agents who may access them, and their
 * place on shelves. Ids of existing folvans and shelves become path segments, while new values and
 * the lists of additions and removals go into a JSON body. A shelf update first turns its entries
 * into JSON through FolvanOnShelf::toJson. Results come back as the connection's own task, not
 * awaited or decoded here.
 */
#include "api/folvan_apis.h"

#include "local_database/models/filter/filter_model.h"

#include "api/api_request.h"

namespace api {

using detail::request;

// Writes one of two shapes. When folvanId is set it wins, and the trade type, property type and
// colour are ignored. Otherwise those three describe the folvan: values 1, 2 and 3 give {"folvan":
// {"trade_ref": 1, "property_ref": 2, "color": 3}}.
Json FolvanOnShelf::toJson() const {
  if (folvanId) return {{"folvan_id", *folvanId}};
  return {{"folvan", {{"trade_ref", tradeType}, {"property_ref", propertyType}, {"color", color}}}};
}

FolvanApis::Answer FolvanApis::createFolvan(std::string accessToken, std::string refreshToken, std::string shelfId,
                                            std::string name, std::int64_t tradeType, std::int64_t propertyType,
                                            Ids access, std::int64_t color,
                                            std::vector<localdb::FilterModel> filters) const {
  // An explicit array, so that a folvan without filters is sent with [] and not null.
  Json conditions = Json::array();
  for (const auto& filter : filters) conditions.push_back(filter.toRequestJson());
  // The two types are sent as trade_id and property_id here, but as trade_ref and property_ref in
  // FolvanOnShelf::toJson. Keep the two spellings apart when changing either body.
  Json body{{"shelf_id", shelfId}, {"name", name},     {"trade_id", tradeType},        {"property_id", propertyType},
            {"access", access},    {"color", color}, {"filter", std::move(conditions)}};
  return connection_->send("folvan", request(std::move(accessToken), std::move(refreshToken), Method::Post,
                                             std::move(body)));
}

FolvanApis::Answer FolvanApis::getFolvan(std::string accessToken, std::string refreshToken, std::string id) const {
  return connection_->send(Path("folvan/").id(id), request(std::move(accessToken), std::move(refreshToken), Method::Get));
}

FolvanApis::Answer FolvanApis::editFolvan(std::string accessToken, std::string refreshToken, std::int64_t color,
                                          std::string name, std::string id) const {
  return connection_->send(Path("folvan/").id(id), request(std::move(accessToken), std::move(refreshToken),
                                                           Method::Put, {{"color", color}, {"name", name}}));
}

FolvanApis::Answer FolvanApis::removeFolvan(std::string accessToken, std::string refreshToken,
                                            std::string id) const {
  return connection_->send(Path("folvan/").id(id),
                           request(std::move(accessToken), std::move(refreshToken), Method::Delete));
}

// Sends changes to the access list, not the complete list: agents to add and agents to remove, in
// one request. createFolvan, by contrast, takes the full list under "access".
FolvanApis::Answer FolvanApis::changeAccess(std::string accessToken, std::string refreshToken, Ids added,
                                            std::string id, Ids removed) const {
  return connection_->send(Path("folvan/").id(id).add("/access"),
                           request(std::move(accessToken), std::move(refreshToken), Method::Put,
                                   {{"agent_remove", removed}, {"agent_add", added}}));
}

FolvanApis::Answer FolvanApis::shelvesFolvans(std::string accessToken, std::string refreshToken,
                                              std::string shelfId, std::vector<FolvanOnShelf> added,
                                              Ids removed) const {
  // Stays an array even when nothing is added, so a call that just removes folvans sends
  // "folvan_add": [].
  Json add = Json::array();
  for (const auto& folvan : added) add.push_back(folvan.toJson());
  return connection_->send(Path("folvan/shelf/").id(shelfId).add("/folvan"),
                           request(std::move(accessToken), std::move(refreshToken), Method::Put,
                                   {{"folvan_remove", removed}, {"folvan_add", std::move(add)}}));
}

// The path names the shelf first and the folvan second, the reverse of the parameter order. Both
// are strings, so a swapped call would compile and address the wrong pair.
FolvanApis::Answer FolvanApis::removeFolvanFromShelves(std::string accessToken, std::string refreshToken,
                                                       std::string folvanId, std::string shelfId) const {
  return connection_->send(Path("folvan/shelf/").id(shelfId).add("/").id(folvanId),
                           request(std::move(accessToken), std::move(refreshToken), Method::Delete));
}

}  // namespace api
