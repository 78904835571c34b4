#pragma once

#include <QCoroTask>

#include <memory>
#include <optional>
#include <string>

#include "api/connection.h"

namespace api {

// The server operations on the agency's districts. Raw answers (their "data" is the district),
// or nothing after the connection showed the failure; an id that is no server id sends nothing.
class DistrictApi {
 public:
  explicit DistrictApi(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}

  using Answer = QCoro::Task<std::optional<Json>>;

  [[nodiscard]] Answer createDistrict(std::string accessToken, std::string refreshToken, std::string title) const;
  [[nodiscard]] Answer editDistrict(std::string accessToken, std::string refreshToken, std::string id,
                                    std::string title) const;
  [[nodiscard]] Answer removeDistrict(std::string accessToken, std::string refreshToken, std::string id) const;
  // The files of district `first` move to `second`, and `first` goes.
  [[nodiscard]] Answer mergeDistrict(std::string accessToken, std::string refreshToken, std::string first,
                                     std::string second) const;

 private:
  std::shared_ptr<Connection> connection_;
};

}  // namespace api
