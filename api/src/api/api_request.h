#pragma once

#include <string>
#include <utility>

#include "api/connection.h"

namespace api::detail {

// The request of one operation: the signed-in user's tokens (empty texts for none), the method,
// the JSON body, the query and the interface version.
inline Request request(std::string accessToken, std::string refreshToken, Method method,
                       Json data = Json::object(), Json query = Json::object(), int version = 1) {
  Request out;
  out.accessToken = std::move(accessToken);
  out.refreshToken = std::move(refreshToken);
  out.method = method;
  out.data = std::move(data);
  out.query = std::move(query);
  out.version = version;
  return out;
}

// The answer's member `key`; null when the answer is no object or lacks it.
inline const Json& member(const Json& answer, const char* key) {
  static const Json kNull;
  if (!answer.is_object()) return kNull;
  const auto it = answer.find(key);
  return it == answer.end() ? kNull : *it;
}

}  // namespace api::detail
