#pragma once

#include <QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/connection.h"
#include "api/models/announcement.h"
#include "api/models/colleague.h"
#include "api/models/count.h"
#include "api/models/version.h"

namespace api {

// The version check, announcements, badge counters and the colleagues nearby. Answers that a
// model cannot read throw localdb::JsonTypeError at the awaiting caller.
class CommonApi {
 public:
  // The code of this desktop client in the version check and the announcements.
  static constexpr std::int64_t kPlatform = 64;

  explicit CommonApi(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}

  // Sent without tokens, with this build and the versions of the downloaded assets, form
  // structure and wallpapers the device holds (-1 for none). Nothing when no answer or no "data" came.
  [[nodiscard]] QCoro::Task<std::optional<VersionResponse>> checkVersion(std::int64_t assetsVersion,
                                                                         std::int64_t structureVersion,
                                                                         std::int64_t wallpapersVersion) const;
  // The latest announcements for this build and platform.
  [[nodiscard]] QCoro::Task<std::optional<std::vector<AnnouncementModel>>> getAnnouncements(
      std::string accessToken, std::string refreshToken) const;
  // Reports an announcement as seen; the answer is not read.
  [[nodiscard]] QCoro::Task<void> seenAnnouncement(std::string accessToken, std::string refreshToken,
                                                   std::string id) const;
  // The counters under "data"."count"; nothing without them.
  [[nodiscard]] QCoro::Task<std::optional<CountModel>> getCount(std::string accessToken,
                                                                std::string refreshToken) const;
  // One page (from 1) of the colleagues around a position.
  [[nodiscard]] QCoro::Task<std::optional<std::vector<ColleagueModel>>> getColleagues(std::string accessToken,
                                                                                      std::string refreshToken,
                                                                                      double lat, double lng,
                                                                                      int page) const;

 private:
  std::shared_ptr<Connection> connection_;
};

}  // namespace api
