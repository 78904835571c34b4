/*
 * Fetches general data from the server: version checks, announcements, counts and colleagues near
 * a position. Apart from the version check, the requests carry the tokens from the local store. A
 * failed request usually gives an empty optional, but the colleagues come back as a plain list,
 * and marking an announcement as seen returns nothing at all.
 */
#include "repository/common_repository.h"

#include "api/common_api.h"
#include "api/folvan_api.h"
#include "record_requests.h"

namespace repository {

using api::ColleagueModel;

namespace {

QCoro::Task<std::vector<ColleagueModel>> colleagues(support::Reporter reporter,
                                                    QCoro::Task<std::optional<std::vector<ColleagueModel>>> request) {
  auto awaited = support::awaitOr(std::move(reporter), "getColleagues", std::move(request),
                                  std::optional<std::vector<ColleagueModel>>());
  const auto found = co_await std::move(awaited);
  // A failed request becomes an empty list here, so callers cannot tell it from a page without
  // colleagues.
  co_return found.value_or(std::vector<ColleagueModel>());
}

}  // namespace

// The three versions share one type and are passed on in this order; swapping two would compile
// and compare the wrong ones.
QCoro::Task<std::optional<api::VersionResponse>> CommonRepository::checkVersion(std::int64_t assetsVersion,
                                                                                std::int64_t structureVersion,
                                                                                std::int64_t wallpapersVersion) const {
  // A public path: silent.
  return support::awaitOr(nullptr, "checkVersion",
                          api_.commonApi().checkVersion(assetsVersion, structureVersion, wallpapersVersion),
                          std::optional<api::VersionResponse>());
}

QCoro::Task<std::optional<std::vector<api::AnnouncementModel>>> CommonRepository::getAnnouncements() const {
  const auto tokens = support::tokensOf(database_);
  return support::awaitOr(api_.connection(), "getAnnouncements",
                          api_.commonApi().getAnnouncements(tokens.access, tokens.refresh),
                          std::optional<std::vector<api::AnnouncementModel>>());
}

// Returns before the server has answered, so the caller cannot learn whether the mark arrived.
void CommonRepository::seenAnnouncement(std::string id) const {
  const auto tokens = support::tokensOf(database_);
  // Not awaited: the task owns what it needs and finishes on its own.
  static_cast<void>(api_.commonApi().seenAnnouncement(tokens.access, tokens.refresh, std::move(id)));
}

// An empty optional keeps a failed request from being taken for counts of zero.
QCoro::Task<std::optional<api::CountModel>> CommonRepository::getCounts() const {
  const auto tokens = support::tokensOf(database_);
  return support::awaitOr(api_.connection(), "getCounts", api_.commonApi().getCount(tokens.access, tokens.refresh),
                          std::optional<api::CountModel>());
}

// The page comes first here but last in the api call. As int and double convert into each other
// silently, a wrong order would still compile.
QCoro::Task<std::vector<ColleagueModel>> CommonRepository::getColleagues(int page, double lat, double lng) const {
  const auto tokens = support::tokensOf(database_);
  return colleagues(api_.connection(), api_.commonApi().getColleagues(tokens.access, tokens.refresh, lat, lng, page));
}

}  // namespace repository
