/*
 * Saves, removes and merges districts on the server and then brings the local store into line, and
 * answers lookups from that store. Removal and merging are free functions over the api and the
 * database, so they do not depend on the repository object staying alive. A merge that the local
 * store cannot repeat is made good by a synchronisation through the shared gate.
 */
#include "repository/district_repository.h"

#include "api/district_api.h"
#include "api/folvan_api.h"
#include "local_database/api/file_db_api.h"
#include "record_requests.h"
#include "repository/initial_repository.h"

namespace repository {

using localdb::District;
using localdb::DistrictDbApi;
using localdb::FolvanDatabase;
using support::guarded;

namespace {

QCoro::Task<bool> sendDistrictRemoval(api::FolvanApi& api, FolvanDatabase& database, std::string serverId) {
  const auto tokens = support::tokensOf(database);
  auto request = api.districtApi().removeDistrict(tokens.access, tokens.refresh, serverId);
  // Gone is the outcome asked for, also when the server's notification removed it first.
  return support::removeAccepted(api.connection(), "removeDistrict", std::move(request), [&database, serverId] {
    // As the live "remove" does: no file, draft or binned one, keeps the id of a deleted district.
    localdb::FileDbApi(database).resetDistrict(serverId);
    // One object does both the removal and the check, and the result is read back from the store.
    // A district that was already missing therefore counts as removed, while one that is still
    // found gives false.
    DistrictDbApi records(database);
    records.removeDistrict(serverId);
    return !records.findByServerId(serverId);
  });
}

// Answers whether the server merged, not whether the local store followed. False means that both
// ids were the same, so nothing was sent, or that no answer came.
QCoro::Task<bool> sendMerge(api::FolvanApi& api, FolvanDatabase& database, std::shared_ptr<SyncGate> gate,
                            std::string first, std::string second) {
  if (first == second) co_return false;
  const auto tokens = support::tokensOf(database);
  auto awaited = support::awaitAnswer(api.connection(), "mergeDistricts",
                                      api.districtApi().mergeDistrict(tokens.access, tokens.refresh, first, second));
  const auto answer = co_await std::move(awaited);
  if (!answer) co_return false;
  const bool merged = guarded("mergeDistricts", false, [&] {
    DistrictDbApi districts(database);
    // Both districts must be known locally before the merge is repeated here. If one is missing,
    // the false returned leads to the sync below instead of a half-applied merge.
    if (!districts.findByServerId(first) || !districts.findByServerId(second)) return false;
    districts.mergeDistricts(first, second);
    return true;
  });
  // The server has merged: a store that could not follow catches up from the server's delta.
  if (!merged && gate) {
    // The server's merge already stands, so a failing sync is logged and kept from reaching the
    // caller as an error. With a null gate this step is skipped.
    try {
      co_await InitialRepository(api, database, std::move(gate)).sync();
    } catch (const std::exception& error) {
      support::logFailure("mergeDistricts: synchronising", error);
    }
  }
  co_return true;
}

}  // namespace

QCoro::Task<std::optional<District>> DistrictRepository::saveDistrict(std::string title,
                                                                      std::optional<std::string> id) const {
  const auto tokens = support::tokensOf(database_);
  // An id selects an edit, its absence a new district. Both requests answer with a record that is
  // stored by the same lambda.
  auto request = id ? api_.districtApi().editDistrict(tokens.access, tokens.refresh, *id, std::move(title))
                    : api_.districtApi().createDistrict(tokens.access, tokens.refresh, std::move(title));
  FolvanDatabase& database = database_;
  return support::storeRecord<District>(
      api_.connection(), "saveDistrict", std::move(request),
      [&database](const support::Json& record) { return DistrictDbApi(database).saveDistrict(record); });
}

QCoro::Task<bool> DistrictRepository::removeDistrict(std::string serverId) const {
  return sendDistrictRemoval(api_, database_, std::move(serverId));
}

QCoro::Task<bool> DistrictRepository::mergeDistricts(std::string first, std::string second) const {
  return sendMerge(api_, database_, gate_, std::move(first), std::move(second));
}

std::vector<District> DistrictRepository::getDistricts() const {
  return guarded("getDistricts", std::vector<District>(), [&] { return districtDbApi_.getDistricts(); });
}

std::optional<District> DistrictRepository::findByServerId(const std::string& serverId) const {
  return guarded("findByServerId", std::optional<District>(), [&] { return districtDbApi_.findByServerId(serverId); });
}

std::optional<District> DistrictRepository::findByTitle(const std::string& title) const {
  return guarded("findByTitle", std::optional<District>(), [&] { return districtDbApi_.findByTitle(title); });
}

}  // namespace repository
