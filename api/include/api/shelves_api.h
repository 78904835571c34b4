#pragma once

#include <QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/connection.h"

namespace api {

// The server operations on shelves: create, edit, remove, and who may see them. Raw answers
// (their "data" is the stored shelf where there is one), or nothing after the connection
// showed the failure; an id that is no server id sends nothing.
class ShelvesApi {
 public:
  explicit ShelvesApi(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}

  using Answer = QCoro::Task<std::optional<Json>>;
  using Ids = std::vector<std::string>;

  // `color` is the banner colour.
  [[nodiscard]] Answer createShelves(std::string accessToken, std::string refreshToken, Ids access,
                                     std::int64_t color, std::int64_t type, std::string name) const;
  // The shelf as the server holds it now.
  [[nodiscard]] Answer getShelves(std::string accessToken, std::string refreshToken, std::string id) const;
  [[nodiscard]] Answer editShelves(std::string accessToken, std::string refreshToken, std::int64_t color,
                                   std::int64_t type, std::string name, std::string id) const;
  [[nodiscard]] Answer removeShelves(std::string accessToken, std::string refreshToken, std::string id) const;
  [[nodiscard]] Answer changeAccess(std::string accessToken, std::string refreshToken, Ids added, std::string id,
                                    Ids removed) const;

 private:
  std::shared_ptr<Connection> connection_;
};

}  // namespace api
