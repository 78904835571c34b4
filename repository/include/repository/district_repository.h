#pragma once

#include <QCoroTask>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "local_database/api/district_db_api.h"
#include "local_database/entities/district.h"

namespace api {
class FolvanApi;
}
namespace localdb {
class FolvanDatabase;
}

namespace repository {

class SyncGate;

// The agency's districts: reads from the store at once; creating, editing, removing and merging
// go to the server first and reach the store only when it accepted them. Holds references only;
// made anew by the root repository for each use, and a task it started runs on after it is gone.
//
// Failures: a failed request or a store error gives nothing or false, and the store is as it
// was; nothing is thrown.
class DistrictRepository {
 public:
  // `gate`: the root repository's (ApplicationRepository::districtRepository hands it over), so
  // that a catching-up synchronisation runs one at a time with every other one.
  DistrictRepository(api::FolvanApi& api, localdb::FolvanDatabase& database, std::shared_ptr<SyncGate> gate)
      : api_(api), database_(database), districtDbApi_(database), gate_(std::move(gate)) {}

  // Without `id` a new district; with one, that district renamed.
  [[nodiscard]] QCoro::Task<std::optional<localdb::District>> saveDistrict(
      std::string title, std::optional<std::string> id = std::nullopt) const;
  // True when the server accepted and the district is no longer stored; the files, drafts and
  // the recycle bin included, no longer name it.
  [[nodiscard]] QCoro::Task<bool> removeDistrict(std::string serverId) const;
  // The files of district `first` go into `second`. True once the server accepted it; when the
  // store cannot follow (a district not stored here) a synchronisation through the gate brings
  // it up to date before the answer. Equal ids are refused (false) without a request.
  [[nodiscard]] QCoro::Task<bool> mergeDistricts(std::string first, std::string second) const;

  std::vector<localdb::District> getDistricts() const;
  std::optional<localdb::District> findByServerId(const std::string& serverId) const;
  std::optional<localdb::District> findByTitle(const std::string& title) const;

 private:
  api::FolvanApi& api_;
  localdb::FolvanDatabase& database_;
  mutable localdb::DistrictDbApi districtDbApi_;
  std::shared_ptr<SyncGate> gate_;
};

}  // namespace repository
