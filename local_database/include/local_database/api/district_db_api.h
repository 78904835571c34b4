#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <vector>

#include "local_database/entities/district.h"

namespace localdb {

class DistrictDao;
class FolvanDatabase;

// The store's entry for the agency's districts.
//
// Made anew wherever needed; holds only the database object. Operations complete before
// they return. Nothing is caught: a malformed record ends the call with JsonTypeError, a
// listing without a signed-in account with std::runtime_error.
class DistrictDbApi {
 public:
  using Json = nlohmann::ordered_json;

  explicit DistrictDbApi(FolvanDatabase& db) : db_(db) {}

  // A stored district's new title also replaces its old one in every file naming it.
  District saveDistrict(const Json& record);
  std::vector<District> getDistricts() const;
  std::optional<District> findByServerId(const std::string& serverId) const;
  // The account's district with exactly that title.
  std::optional<District> findByTitle(const std::string& title) const;
  // True when a record was removed.
  bool removeDistrict(const std::string& serverId);
  // The files name `keptServerId` in place of `mergedServerId`, whose record is removed;
  // nothing changes when either is not stored.
  void mergeDistricts(const std::string& mergedServerId, const std::string& keptServerId);

 private:
  DistrictDao& districts() const;

  FolvanDatabase& db_;
};

}  // namespace localdb
