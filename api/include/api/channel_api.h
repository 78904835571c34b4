#pragma once

#include <QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/connection.h"
#include "api/models/account.h"

namespace api {

// The user's public channel: creating, editing and removing it, its link name and settings,
// publishing files on it and withdrawing them, and the temporary private links of files.
// Every operation answers the raw answer or nothing.
class ChannelApi {
 public:
  using Answer = QCoro::Task<std::optional<Json>>;

  explicit ChannelApi(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}

  // The user's channel under "data" (absent or null when there is none); goes out while the
  // live channel is not joined.
  [[nodiscard]] Answer get(std::string accessToken, std::string refreshToken) const;
  [[nodiscard]] Answer create(std::string accessToken, std::string refreshToken, std::string title,
                              std::string description, std::string image, std::string link) const;
  [[nodiscard]] Answer edit(std::string accessToken, std::string refreshToken, std::string id, std::string title,
                            std::string description, std::string image, std::string link) const;
  [[nodiscard]] Answer remove(std::string accessToken, std::string refreshToken, std::string id) const;
  // Whether a link name may be used ("data"."valid"). The name travels as one path segment;
  // an empty name, "." and ".." send nothing.
  [[nodiscard]] Answer linkValidator(std::string accessToken, std::string refreshToken, std::string link) const;
  [[nodiscard]] Answer settings(std::string accessToken, std::string refreshToken, std::string id,
                                std::int64_t permission, std::vector<std::string> agents) const;
  // Publishes a file; each public detail is sent only when present (media and texts not empty,
  // a position given).
  [[nodiscard]] Answer sendToChannel(std::string accessToken, std::string refreshToken, std::string channelId,
                                     std::string fileId, std::vector<std::string> media = {},
                                     std::string description = {}, std::string districtId = {},
                                     std::optional<Location> map = std::nullopt) const;
  [[nodiscard]] Answer removeFromChannel(std::string accessToken, std::string refreshToken, std::string channelId,
                                         std::string fileId) const;
  // A temporary private link to a file ("data"."link").
  [[nodiscard]] Answer privateLink(std::string accessToken, std::string refreshToken, std::string fileId) const;
  [[nodiscard]] Answer removePrivateLink(std::string accessToken, std::string refreshToken, std::string fileId) const;

 private:
  std::shared_ptr<Connection> connection_;
};

}  // namespace api
