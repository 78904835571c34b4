#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "local_database/dao/collection_dao.h"
#include "local_database/entities/city.h"
#include "local_database/entities/province.h"

namespace localdb {

// The country's provinces and cities, from the server's province list.
class CityDao : public CollectionDao {
 public:
  using Json = nlohmann::ordered_json;

  CityDao(FolvanDatabase& db, UserDao& userDao);

  std::optional<City> findByServerId(const std::string& serverId) const;
  // Stores the list {"data": [{"_id", "name", "province_ref"?}, ...]}: items without a
  // "province_ref" are provinces, the others cities of the province with that server id.
  // The list is checked whole first (JsonTypeError, nothing stored); then, in one transaction,
  // a record whose server id is stored already is updated in place and a server id repeated
  // in the list is taken once, its first time, so that an import can run again at any time.
  bool initCities(const Json& json);
  uint64_t count() const;
};

}  // namespace localdb
