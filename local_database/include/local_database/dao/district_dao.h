#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "local_database/dao/collection_dao.h"
#include "local_database/entities/district.h"

namespace localdb {

// The account's districts, and their titles copied into the files that name them
// (`File.districts` holds the server ids, `File.districtNames` each title followed by "#,#,#,#").
// A record with a missing "_id" or a mistyped value throws JsonTypeError and changes nothing.
class DistrictDao : public CollectionDao {
 public:
  using Json = nlohmann::ordered_json;

  DistrictDao(FolvanDatabase& db, UserDao& userDao);

  // None for an absent server id.
  std::optional<District> findByServerId(const std::optional<std::string>& serverId) const;
  // Stores the record (found by "_id" or new); a stored one is first renamed in the files
  // (a missing or null title renames to the empty title). One transaction.
  District saveDistrict(const Json& json);
  // As saveDistrict, but the district itself is returned unstored.
  District saveDistrictSync(const Json& json);
  bool removeByServerId(const std::string& serverId);
  void removeByUser(int64_t userId);
  // The account's districts in store order; throws std::runtime_error without an account.
  std::vector<District> myDistricts() const;
  // The account's first district with exactly that title.
  std::optional<District> findMatch(const std::string& title) const;

  // Rewrites (or, `removed`, drops) every entry of the stored district's title in the files
  // that name it; `removed` also drops its id from their lists. The district record stays.
  // Nothing for an unknown server id. One transaction.
  void resetDistrict(const std::string& serverId, const std::string& title, bool removed = false);
  // Merges the district `oldServerId` into `newServerId`: the files name the new one in its
  // place, and the old record is removed. Nothing when either is unknown. One transaction.
  void replaceDistrict(const std::string& oldServerId, const std::string& newServerId);

 private:
  District prepare(const Json& json);
};

}  // namespace localdb
