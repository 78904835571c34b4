#pragma once

#include <QCoroTask>

#include <memory>
#include <optional>
#include <string>

#include "api/connection.h"

namespace api {

// The user's friends. Every operation answers the raw answer or nothing.
class FriendApi {
 public:
  using Answer = QCoro::Task<std::optional<Json>>;

  explicit FriendApi(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}

  [[nodiscard]] Answer getFriends(std::string accessToken, std::string refreshToken) const;
  [[nodiscard]] Answer addFriend(std::string accessToken, std::string refreshToken, std::string friendId) const;
  [[nodiscard]] Answer removeFriend(std::string accessToken, std::string refreshToken, std::string id) const;
  // The account that holds `mobile` ("data").
  [[nodiscard]] Answer searchFriend(std::string accessToken, std::string refreshToken, std::string mobile) const;

 private:
  std::shared_ptr<Connection> connection_;
};

}  // namespace api
