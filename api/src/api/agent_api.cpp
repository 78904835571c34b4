/*
 * Builds the requests about an agency's agents: finding an account, adding, reading, editing and
 * removing an agent, and changing what the agent may reach. Each method makes one request from its
 * arguments and returns the connection's task unchanged, so answers stay raw JSON. Where the id or
 * mobile number is part of the path, Path checks it first and a refused value means nothing is
 * sent; elsewhere the id travels in the body.
 */
#include "api/agent_api.h"

#include "api/api_request.h"

namespace api {

using detail::request;

AgentApi::Answer AgentApi::findAccount(std::string accessToken, std::string refreshToken, std::string mobile) const {
  // The number is normalised before the check, so digits that normalise to ASCII pass, while an
  // empty number is refused.
  return connection_->send(Path("agency/find/").mobile(mobile),
                           request(std::move(accessToken), std::move(refreshToken), Method::Get));
}

AgentApi::Answer AgentApi::addAgent(std::string accessToken, std::string refreshToken, std::int64_t access,
                                    std::int64_t type, std::string agentId, Ids folvans, Ids shelves) const {
  // The keys "folvan" and "shelf" are singular but carry the whole lists; an empty list is sent as
  // [], not left out.
  return connection_->send("agency", request(std::move(accessToken), std::move(refreshToken), Method::Post,
                                             {{"access", access},
                                              {"type", type},
                                              {"agent_id", std::move(agentId)},
                                              {"folvan", std::move(folvans)},
                                              {"shelf", std::move(shelves)}}));
}

AgentApi::Answer AgentApi::getAgent(std::string accessToken, std::string refreshToken, std::string id) const {
  return connection_->send(Path("agency/agent/").id(id),
                           request(std::move(accessToken), std::move(refreshToken), Method::Get));
}

AgentApi::Answer AgentApi::editAgent(std::string accessToken, std::string refreshToken, std::string id,
                                     std::int64_t access, std::int64_t type) const {
  // Sends both numbers every time, so a caller changing one must pass the current value of the
  // other. Shelves and folvans are not part of this body; the two access methods below change
  // them.
  return connection_->send(Path("agency/edit/").id(id), request(std::move(accessToken), std::move(refreshToken),
                                                                Method::Put, {{"access", access}, {"type", type}}));
}

AgentApi::Answer AgentApi::changeShelvesAccess(std::string accessToken, std::string refreshToken, std::string agentId,
                                               Ids add, Ids remove) const {
  // Additions and removals go in one request, and an unused side is sent as an empty list.
  return connection_->send(
      "agency/shelf_access",
      request(std::move(accessToken), std::move(refreshToken), Method::Put,
              {{"agent_id", std::move(agentId)}, {"add", std::move(add)}, {"remove", std::move(remove)}}));
}

AgentApi::Answer AgentApi::changeFolvanAccess(std::string accessToken, std::string refreshToken, std::string agentId,
                                              Ids add, Ids remove) const {
  // Same body as changeShelvesAccess; only the path tells the server which kind of ids the lists
  // hold.
  return connection_->send(
      "agency/folvan_access",
      request(std::move(accessToken), std::move(refreshToken), Method::Put,
              {{"agent_id", std::move(agentId)}, {"add", std::move(add)}, {"remove", std::move(remove)}}));
}

AgentApi::Answer AgentApi::changeAgentStatus(std::string accessToken, std::string refreshToken, std::string id,
                                             std::int64_t type) const {
  // The body always has a "text" key, left empty because the method takes no text from its caller.
  return connection_->send(
      Path("agency/change_status/").id(id),
      request(std::move(accessToken), std::move(refreshToken), Method::Put, {{"type", type}, {"text", ""}}));
}

AgentApi::Answer AgentApi::removeAgent(std::string accessToken, std::string refreshToken, std::string agentId) const {
  // Shares the path "agency" with addAgent, so Method::Delete is what makes this a removal.
  return connection_->send("agency", request(std::move(accessToken), std::move(refreshToken), Method::Delete,
                                             {{"agent_id", std::move(agentId)}}));
}

}  // namespace api
