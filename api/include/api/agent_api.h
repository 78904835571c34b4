#pragma once

#include <QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/connection.h"

namespace api {

// The agents of the agency: finding an account by its number, adding, editing, restricting,
// suspending and removing members. The server refuses these to anyone below manager level.
class AgentApi {
 public:
  using Answer = QCoro::Task<std::optional<Json>>;
  using Ids = std::vector<std::string>;

  explicit AgentApi(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}

  // The account that holds `mobile` ("data"). Persian and Arabic-Indic digits count as digits;
  // anything but digits sends nothing.
  [[nodiscard]] Answer findAccount(std::string accessToken, std::string refreshToken, std::string mobile) const;
  // Adds the account found (`agentId`) with its access bits, role and the binders and shelves it may reach.
  [[nodiscard]] Answer addAgent(std::string accessToken, std::string refreshToken, std::int64_t access,
                                std::int64_t type, std::string agentId, Ids folvans, Ids shelves) const;
  // The member's kind and rights as the server holds them now (the form an edit answers).
  [[nodiscard]] Answer getAgent(std::string accessToken, std::string refreshToken, std::string id) const;
  [[nodiscard]] Answer editAgent(std::string accessToken, std::string refreshToken, std::string id, std::int64_t access,
                                 std::int64_t type) const;
  [[nodiscard]] Answer changeShelvesAccess(std::string accessToken, std::string refreshToken, std::string agentId,
                                           Ids add, Ids remove) const;
  [[nodiscard]] Answer changeFolvanAccess(std::string accessToken, std::string refreshToken, std::string agentId,
                                          Ids add, Ids remove) const;
  // The member's new status code (1 active, 2 suspended).
  [[nodiscard]] Answer changeAgentStatus(std::string accessToken, std::string refreshToken, std::string id,
                                         std::int64_t type) const;
  [[nodiscard]] Answer removeAgent(std::string accessToken, std::string refreshToken, std::string agentId) const;

 private:
  std::shared_ptr<Connection> connection_;
};

}  // namespace api
