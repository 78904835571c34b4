#pragma once

#include <QCoroTask>

#include <optional>
#include <string>
#include <vector>

#include "api/models/public_district.h"

namespace api {
class FolvanApi;
}
namespace localdb {
class FolvanDatabase;
}

namespace repository {

// The districts the server keeps per city for public channel posts, shared by every agency and
// not stored here. Holds references only; made anew by the root repository for each use, and a
// task it started runs on after it is gone.
//
// Failures give an empty list or nothing; nothing is thrown.
class PublicDistrictRepository {
 public:
  PublicDistrictRepository(api::FolvanApi& api, localdb::FolvanDatabase& database) : api_(api), database_(database) {}

  [[nodiscard]] QCoro::Task<std::vector<api::PublicDistrict>> getDistricts(std::string cityServerId) const;
  [[nodiscard]] QCoro::Task<std::optional<api::PublicDistrict>> createDistrict(std::string cityServerId,
                                                                               std::string title) const;

 private:
  api::FolvanApi& api_;
  localdb::FolvanDatabase& database_;
};

}  // namespace repository
