/*
 * Stores the user's districts and keeps the district ids and names held in files in line with
 * them. Saving a known district retitles its files first, and merging two districts moves the
 * files over before the old one is deleted. Each of these runs in a transaction, so files and
 * districts change together.
 */
#include "local_database/dao/district_dao.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

#include "dao/reference_titles.h"
#include "local_database/dao/user_dao.h"
#include "local_database/entities/file.h"
#include "local_database/model/query_handles.h"
#include "local_database/util/get_members.h"

namespace localdb {

using GM = GetMembers;

DistrictDao::DistrictDao(FolvanDatabase& db, UserDao& userDao) : CollectionDao(db, userDao) {}

std::optional<District> DistrictDao::findByServerId(const std::optional<std::string>& serverId) const {
  if (!serverId) return std::nullopt;
  return getQuery<District>(District_.serverId.equals(*serverId)).build().findFirst();
}

// Builds the district to store and, if it is already known, retitles its files. It does not save,
// so callers wrap it in a transaction and see to the storing.
District DistrictDao::prepare(const Json& json) {
  std::string serverId = GM::getServerId(json);
  std::optional<std::string> title = GM::getStringNullable(json, "title");
  District district = findByServerId(serverId).value_or(District{});
  // Must come before the new title is saved, because resetDistrict reads the old title from the
  // store to tell which name to replace.
  if (district.id != 0) resetDistrict(district.serverId.value_or(""), title.value_or(""));
  district.serverId = std::move(serverId);
  auto account = userDao().user();
  district.user.setTargetId(account ? account->id : 0);
  district.title = std::move(title);
  return district;
}

District DistrictDao::saveDistrict(const Json& json) {
  return runInTransaction([&] {
    District district = prepare(json);
    save(district);
    return district;
  });
}

// The district comes back unsaved for the caller to store, though its files have been retitled by
// then.
District DistrictDao::saveDistrictSync(const Json& json) {
  return runInTransaction([&] { return prepare(json); });
}

// Deletes the district alone and leaves the files as they are; false means that no district had
// this server id.
bool DistrictDao::removeByServerId(const std::string& serverId) {
  return getQuery<District>(District_.serverId.equals(serverId)).build().remove() > 0;
}

void DistrictDao::removeByUser(int64_t userId) {
  getQuery<District>(District_.user.equals(userId)).build().remove();
}

std::vector<District> DistrictDao::myDistricts() const {
  auto account = userDao().user();
  if (!account) throw std::runtime_error("no signed-in account");
  return getQuery<District>(District_.user.equals(account->id)).build().find();
}

// Compares the exact title within the current account; when signed out it looks among districts
// with owner 0 instead of throwing as myDistricts does.
std::optional<District> DistrictDao::findMatch(const std::string& title) const {
  auto account = userDao().user();
  return getQuery<District>(District_.user.equals(account ? account->id : 0) & District_.title.equals(title))
      .build()
      .findFirst();
}

void DistrictDao::resetDistrict(const std::string& serverId, const std::string& title, bool removed) {
  runInTransaction([&] {
    auto district = findByServerId(serverId);
    if (!district) return;
    reference_titles::retitleFiles(*this, reference_titles::Reference::district, serverId,
                                   district->title.value_or(""),
                                   removed ? std::nullopt : std::optional<std::string>(title));
  });
}

void DistrictDao::replaceDistrict(const std::string& oldServerId, const std::string& newServerId) {
  if (oldServerId == newServerId) return;  // a district merged into itself would lose its files' record
  runInTransaction([&] {
    auto gone = findByServerId(oldServerId);
    auto kept = findByServerId(newServerId);
    // Both districts must exist, otherwise files would be moved to an unknown district or lose a
    // name that cannot be looked up.
    if (!gone || !kept || gone->id == kept->id) return;
    const std::string oldTitle = gone->title.value_or("");
    const std::string newTitle = kept->title.value_or("");
    auto files = getQuery<File>(File_.districts.containsElement(oldServerId)).build().find();
    // The id and name lists are changed together, so a file does not keep the old name beside the
    // new id.
    for (auto& file : files) reference_titles::mergeInto(file.districts, file.districtNames, oldServerId, oldTitle,
                                                           newServerId, newTitle);
    if (!files.empty()) putMany(files);
    remove<District>(gone->id);
  });
}

}  // namespace localdb
