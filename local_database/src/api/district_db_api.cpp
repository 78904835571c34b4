/*
 * Passes district requests on to the DistrictDao of the open database, with no checks or
 * conversions of its own.
 */
#include "local_database/api/district_db_api.h"

#include <nlohmann/json.hpp>

#include "local_database/dao/district_dao.h"
#include "local_database/folvan_database.h"

namespace localdb {

DistrictDao& DistrictDbApi::districts() const { return db_.getDao<DistrictDao>(); }

District DistrictDbApi::saveDistrict(const Json& record) { return districts().saveDistrict(record); }

std::vector<District> DistrictDbApi::getDistricts() const { return districts().myDistricts(); }

std::optional<District> DistrictDbApi::findByServerId(const std::string& serverId) const {
  return districts().findByServerId(serverId);
}

std::optional<District> DistrictDbApi::findByTitle(const std::string& title) const {
  // Goes through the DAO's findMatch, so what counts as the same title is decided there.
  return districts().findMatch(title);
}

bool DistrictDbApi::removeDistrict(const std::string& serverId) { return districts().removeByServerId(serverId); }

void DistrictDbApi::mergeDistricts(const std::string& mergedServerId, const std::string& keptServerId) {
  // Both ids are plain texts, so swapping them would still compile: the merged district goes
  // first, the kept one second.
  districts().replaceDistrict(mergedServerId, keptServerId);
}

}  // namespace localdb
