#pragma once

#include <QCoroTask>

#include <memory>
#include <optional>
#include <string>

#include "api/connection.h"
#include "api/models/public_district.h"

namespace api {

// The districts the server keeps per city for public listings. Nothing after the connection
// showed the failure; an answer that cannot be read throws localdb::JsonTypeError.
class PublicDistrictApi {
 public:
  explicit PublicDistrictApi(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}

  // The districts of the city `cityId` (the whole answer read).
  [[nodiscard]] QCoro::Task<std::optional<PublicDistrictListResponse>> getDistricts(std::string accessToken,
                                                                                   std::string refreshToken,
                                                                                   std::string cityId) const;
  // The new district (the answer's "data").
  [[nodiscard]] QCoro::Task<std::optional<PublicDistrict>> createDistrict(std::string accessToken,
                                                                         std::string refreshToken,
                                                                         std::string title,
                                                                         std::string cityRef) const;

 private:
  std::shared_ptr<Connection> connection_;
};

}  // namespace api
