/*
 * Imports a flat list of provinces and cities and answers lookups on the stored cities. The import
 * parses the whole list, then in one transaction stores the provinces and after them the cities,
 * which need the provinces' local ids for their links. Entries already stored are matched by
 * server id.
 */
#include "local_database/dao/city_dao.h"

#include <nlohmann/json.hpp>

#include <map>
#include <set>

#include "local_database/model/query_handles.h"
#include "local_database/util/get_members.h"

namespace localdb {

namespace {

using GM = GetMembers;

// One entry of the list in parsed form. Without a provinceRef it is a province; with one it is a
// city, and the ref is its province's server id.
struct Place {
  std::string serverId;
  std::string name;
  std::optional<std::string> provinceRef;
};

}  // namespace

CityDao::CityDao(FolvanDatabase& db, UserDao& userDao) : CollectionDao(db, userDao) {}

std::optional<City> CityDao::findByServerId(const std::string& serverId) const {
  return getQuery<City>(City_.serverId.equals(serverId)).build().findFirst();
}

bool CityDao::initCities(const Json& json) {
  // Read the whole list first: a bad item stores nothing.
  std::vector<Place> places;
  for (const auto& item : GM::getList(json, "data")) {
    Place place;
    place.serverId = GM::getServerId(item);
    place.name = GM::getString(item, "name");
    place.provinceRef = GM::getStringNullable(item, "province_ref");
    places.push_back(std::move(place));
  }

  runInTransaction([&] {
    // Both server ids are unique in the store: a repeated import updates what it finds.
    std::map<std::string, Province> provinces;  // by server id: stored ones, then this list's
    for (auto& stored : findAll<Province>()) {
      if (stored.serverId) provinces.emplace(*stored.serverId, std::move(stored));
    }
    std::set<std::string> seen;
    std::vector<Province> provinceBatch;
    for (const auto& place : places) {
      // Takes provinces only; when a server id is repeated in the list, the first entry wins.
      if (place.provinceRef || !seen.insert(place.serverId).second) continue;
      Province province;
      // Taking over the local id makes the put update the stored row instead of adding a second
      // one with the same server id.
      if (auto it = provinces.find(place.serverId); it != provinces.end()) province.id = it->second.id;
      province.serverId = place.serverId;
      province.title = place.name;
      provinceBatch.push_back(std::move(province));
    }
    putMany(provinceBatch);
    // Must follow putMany, because the cities below link by local id and a new province has none
    // before it is stored.
    for (auto& province : provinceBatch) provinces[*province.serverId] = province;

    std::map<std::string, int64_t> storedCities;  // server id -> local id
    for (const auto& city : findAll<City>()) {
      if (city.serverId) storedCities.emplace(*city.serverId, city.id);
    }
    // Cities are checked for duplicates apart from provinces, so a server id used by a province
    // does not block a city.
    seen.clear();
    std::vector<City> cityBatch;
    for (const auto& place : places) {
      if (!place.provinceRef || !seen.insert(place.serverId).second) continue;
      City city;
      if (auto it = storedCities.find(place.serverId); it != storedCities.end()) city.id = it->second;
      city.serverId = place.serverId;
      city.title = place.name;
      // A city whose province is neither stored nor in the list is still saved, just without a
      // link.
      if (auto it = provinces.find(*place.provinceRef); it != provinces.end()) {
        city.province.setTargetId(it->second.id);
      }
      cityBatch.push_back(std::move(city));
    }
    putMany(cityBatch);
  });
  return true;
}

uint64_t CityDao::count() const { return getBox<City>().count(); }

}  // namespace localdb
