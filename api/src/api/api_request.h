#pragma once

#include <string>
#include <utility>

#include "api/connection.h"

namespace api::detail {

// The request of one operation: the signed-in user's tokens, the method and the JSON body.
inline Request request(std::string accessToken, std::string refreshToken, Method method,
                       Json data = Json::object()) {
  return {.accessToken = std::move(accessToken), .refreshToken = std::move(refreshToken), .method = method,
          .data = std::move(data)};
}

}  // namespace api::detail
