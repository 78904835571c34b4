#pragma once

#include <QCoroTask>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/models/announcement.h"
#include "api/models/colleague.h"
#include "api/models/count.h"
#include "api/models/version.h"

namespace api {
class FolvanApi;
}
namespace localdb {
class FolvanDatabase;
}

namespace repository {

// The server's answers around the application itself: the version check made at start, the
// announcements and badge counters of the main screen, and the colleagues near a place. Nothing
// is stored. Holds references only; made anew by the root repository for each use, and a task
// it started runs on after it is gone.
//
// Failures give nothing (an empty list for the colleagues); nothing is thrown.
class CommonRepository {
 public:
  CommonRepository(api::FolvanApi& api, localdb::FolvanDatabase& database) : api_(api), database_(database) {}

  // Sent without tokens, with this build and platform and the versions the device holds.
  [[nodiscard]] QCoro::Task<std::optional<api::VersionResponse>> checkVersion(std::int64_t assetsVersion,
                                                                              std::int64_t structureVersion,
                                                                              std::int64_t wallpapersVersion) const;
  [[nodiscard]] QCoro::Task<std::optional<std::vector<api::AnnouncementModel>>> getAnnouncements() const;
  // Reports the announcement seen and returns at once; the request runs on to its answer, which
  // is ignored.
  void seenAnnouncement(std::string id) const;
  [[nodiscard]] QCoro::Task<std::optional<api::CountModel>> getCounts() const;
  // One page (from 1) of the agencies around the position, nearest first.
  [[nodiscard]] QCoro::Task<std::vector<api::ColleagueModel>> getColleagues(int page, double lat, double lng) const;

 private:
  api::FolvanApi& api_;
  localdb::FolvanDatabase& database_;
};

}  // namespace repository
