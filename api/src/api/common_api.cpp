/*
 * Fetches app-wide data: the version check, announcements, counters and colleagues. The public
 * methods only build the request and pass it with the shared connection to a free coroutine, which
 * awaits the answer and parses it. Those coroutines own their arguments, so a running call does
 * not need the CommonApi object any more. Where a result is returned, none stands both for no
 * answer and for an answer without the expected member.
 */
#include "api/common_api.h"

#include "api/api_request.h"
#include "local_database/config.h"

namespace api {

using detail::member;
using detail::request;

namespace {

QCoro::Task<std::optional<VersionResponse>> versionCheck(std::shared_ptr<Connection> connection, Request request) {
  const std::optional<Json> answer = co_await connection->send("version/check", std::move(request));
  if (!answer) co_return std::nullopt;
  // The reference points into answer, or to member's static null, so answer has to stay in scope
  // until parsing is done. A missing "data" and an explicit null both end as none.
  const Json& data = member(*answer, "data");
  if (data.is_null()) co_return std::nullopt;
  const JsonPath root;
  co_return VersionResponse::fromJson(data, JsonPath(root, "data"));
}

// Unlike listOf in the chat code, this passes the model's optional list on as it is: an answer
// without a list gives none, not an empty vector.
template <typename Response>
auto optionalList(std::shared_ptr<Connection> connection, Path path, Request request)
    -> QCoro::Task<std::optional<typename decltype(Response::data)::value_type>> {
  const std::optional<Json> answer = co_await connection->send(std::move(path), std::move(request));
  if (!answer) co_return std::nullopt;
  co_return Response::fromJson(*answer).data;
}

// Drops the answer to turn the task into one without a result, so a caller cannot tell from it
// whether an answer came. An exception from send would still reach whoever awaits.
QCoro::Task<void> announcementSeen(std::shared_ptr<Connection> connection, Path path, Request request) {
  (void)co_await connection->send(std::move(path), std::move(request));
}

QCoro::Task<std::optional<CountModel>> counters(std::shared_ptr<Connection> connection, Request request) {
  const std::optional<Json> answer = co_await connection->send("common/count", std::move(request));
  if (!answer) co_return std::nullopt;
  // The inner lookup may yield null, and member() returns null for anything that is no object, so
  // the chain needs no check in between: {"data":5} and {"data":{}} both end as none.
  const Json& count = member(member(*answer, "data"), "count");
  if (count.is_null()) co_return std::nullopt;
  const JsonPath root;
  const JsonPath data(root, "data");
  // The path given to the parser names data, then count, matching the two lookups above; change
  // them together.
  co_return CountModel::fromJson(count, JsonPath(data, "count"));
}

}  // namespace

QCoro::Task<std::optional<VersionResponse>> CommonApi::checkVersion(std::int64_t assetsVersion,
                                                                    std::int64_t structureVersion,
                                                                    std::int64_t wallpapersVersion) const {
  // No tokens: the check is made before anyone signs in.
  return versionCheck(connection_, request({}, {}, Method::Post,
                                           {{"application_version", localdb::Config::kAppBuild},
                                            {"assets_version", assetsVersion},
                                            {"structure_version", structureVersion},
                                            {"wallpapers_version", wallpapersVersion},
                                            {"platform", kPlatform}}));
}

// The build number and platform go into the query here, under "version", while checkVersion sends
// them in the body under "application_version". The explicit empty object fills the body's place
// so that the next argument lands in the query.
QCoro::Task<std::optional<std::vector<AnnouncementModel>>> CommonApi::getAnnouncements(std::string accessToken,
                                                                                       std::string refreshToken) const {
  return optionalList<AnnouncementListResponse>(
      connection_, "announcement/latest",
      request(std::move(accessToken), std::move(refreshToken), Method::Get, Json::object(),
              {{"version", localdb::Config::kAppBuild}, {"platform", kPlatform}}));
}

QCoro::Task<void> CommonApi::seenAnnouncement(std::string accessToken, std::string refreshToken, std::string id) const {
  return announcementSeen(connection_, std::move(Path("announcement/seen/").id(id)),
                          request(std::move(accessToken), std::move(refreshToken), Method::Post));
}

QCoro::Task<std::optional<CountModel>> CommonApi::getCount(std::string accessToken, std::string refreshToken) const {
  return counters(connection_, request(std::move(accessToken), std::move(refreshToken), Method::Get));
}

// Position and page are query values, sent unchecked. One call fetches the one page asked for;
// going on to further pages is up to the caller.
QCoro::Task<std::optional<std::vector<ColleagueModel>>> CommonApi::getColleagues(std::string accessToken,
                                                                                 std::string refreshToken, double lat,
                                                                                 double lng, int page) const {
  return optionalList<ColleagueListResponse>(connection_, "colleague",
                                             request(std::move(accessToken), std::move(refreshToken), Method::Get,
                                                     Json::object(), {{"lat", lat}, {"lng", lng}, {"page", page}}));
}

}  // namespace api
