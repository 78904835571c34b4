#pragma once

#include <QCoroTask>

#include <memory>
#include <optional>
#include <string>

#include "api/connection.h"

namespace api {

// The server operations on the agency's hashtags. Raw answers (their "data" is the hashtag), or
// nothing after the connection showed the failure; an id that is no server id sends nothing.
class HashtagApi {
 public:
  explicit HashtagApi(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}

  using Answer = QCoro::Task<std::optional<Json>>;

  [[nodiscard]] Answer createHashtag(std::string accessToken, std::string refreshToken, std::string title) const;
  [[nodiscard]] Answer editHashtag(std::string accessToken, std::string refreshToken, std::string id,
                                   std::string title) const;
  [[nodiscard]] Answer removeHashtag(std::string accessToken, std::string refreshToken, std::string id) const;

 private:
  std::shared_ptr<Connection> connection_;
};

}  // namespace api
