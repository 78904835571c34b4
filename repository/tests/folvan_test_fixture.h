/*
 * Fills a test database with three binders and two shelves that refer to them, and names their
 * server ids for the tests. Binders are saved first, because the shelves list them by server id
 * and the shelf import is handed the rows already saved. The constants repeat ids written in the
 * JSON below, so a change to one must be made in the other.
 */
#pragma once

// The small world's binders and shelves (devserver/fixtures/small/folvan.json), stored the way
// the first download stores them, for the binder and shelves repository tests.

#include <nlohmann/json.hpp>

#include <map>
#include <string>

#include "local_database/api/folvan_db_api.h"
#include "local_database/api/initial_db_api.h"
#include "local_database/folvan_database.h"

namespace repotest {

inline const std::string kSaleShelf = "5e0000000000000000004001";  // binders 3001 and 3002
inline const std::string kRentShelf = "5e0000000000000000004002";  // binder 3003
inline const std::string kApartmentSale = "5e0000000000000000003001";  // shared with agent-all-rights
inline const std::string kVillaSale = "5e0000000000000000003002";      // shared with nobody, one filter
inline const std::string kRent = "5e0000000000000000003003";           // shared with agent-no-rights

inline void storeSmallWorldFolvans(localdb::FolvanDatabase& database) {
  using Json = nlohmann::ordered_json;
  const Json binders = Json::parse(R"([
    {"_id": "5e0000000000000000003001", "name": "آپارتمان فروش", "trade_ref": 1, "property_ref": 50, "color": 1,
     "filter": [], "access": ["5e0000000000000000000004"], "user_ref": "5e0000000000000000000001"},
    {"_id": "5e0000000000000000003002", "name": "ویلایی فروش", "trade_ref": 1, "property_ref": 51, "color": 2,
     "filter": [{"key": "meter.area", "value": {"value_1": "100", "value_2": "300"}}], "access": [],
     "user_ref": "5e0000000000000000000001"},
    {"_id": "5e0000000000000000003003", "name": "اجاره", "trade_ref": 2, "property_ref": 50, "color": 3,
     "filter": [], "access": ["5e0000000000000000000005"], "user_ref": "5e0000000000000000000001"}])");
  // Maps each server id to its saved row. The sale shelf, for example, lists 3001 and 3002, and
  // both must be in this map when the shelves are saved.
  std::map<std::string, localdb::Folvan> stored;
  localdb::FolvanDbApi folvans(database);
  // No shelf is passed here; the shelves' own lists below decide which binder stands where and in
  // what order.
  for (const auto& record : binders) stored[record.at("_id").get<std::string>()] = folvans.saveFolvan(record);
  localdb::InitialDbApi(database).saveShelves(Json::parse(R"({"data": [
    {"_id": "5e0000000000000000004001", "name": "فروش", "type": 0, "color": 1,
     "access": ["5e0000000000000000000004", "5e0000000000000000000005"],
     "folvan": ["5e0000000000000000003001", "5e0000000000000000003002"], "user_ref": "5e0000000000000000000001"},
    {"_id": "5e0000000000000000004002", "name": "اجاره", "type": 1, "color": 2, "access": [],
     "folvan": ["5e0000000000000000003003"], "user_ref": "5e0000000000000000000001"}]})"),
                                              stored);
}

}  // namespace repotest
