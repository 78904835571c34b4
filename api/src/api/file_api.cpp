/*
 * Sends the calls that create, change, share, label, archive and delete files, which the server's
 * routes call property. Most methods put the tokens and a small JSON body into a request and
 * return the connection's task as it is. Logs and public info go through local coroutines that
 * await the answer and decode it into models. Telegram posts take another path: a form without
 * tokens goes to the relay address from the deployment settings, and just the HTTP status decides
 * the result.
 */
#include "api/file_api.h"

#include "local_database/models/filter/filter_model.h"
#include "platform/deployment.h"

#include "api/api_request.h"

namespace api {

namespace {

using detail::request;

// The parentheses matter: Json(items) converts the vector to an array of strings, while
// Json{items} could wrap that array in another one. An empty vector becomes [] and not null, so
// the key still carries a list.
Json list(const std::vector<std::string>& items) { return Json(items); }

// The coroutines hold their own copy of the connection: the API object may be gone before the
// answer arrives.
QCoro::Task<std::vector<FileLogModel>> fileLogs(std::shared_ptr<Connection> connection, Path path,
                                                Request request) {
  const std::optional<Json> answer = co_await connection->send(std::move(path), std::move(request));
  // No answer gives an empty list, and so does an answer without data two lines down. A caller
  // therefore can't tell a failed request from a file that has no logs.
  if (!answer) co_return {};
  co_return FileLogListResponse::fromJson(*answer).data.value_or(std::vector<FileLogModel>{});
}

// Here nullopt means that no answer came. An answer without a "data" key is still decoded, from a
// null Json, so the two cases stay apart, unlike in fileLogs.
QCoro::Task<std::optional<PublicInfo>> publicInfo(std::shared_ptr<Connection> connection, Path path,
                                                  Request request) {
  const std::optional<Json> answer = co_await connection->send(std::move(path), std::move(request));
  if (!answer) co_return std::nullopt;
  // nlohmann's find returns end() when the key is absent and also when the answer is not an
  // object, so the one comparison below covers both.
  const auto data = answer->find("data");
  co_return PublicInfo::fromJson(data == answer->end() ? Json() : *data);
}

// The relay's address: its base (whose last segment is the token) followed by channel_api.php.
std::optional<QUrl> relayUrl() {
  QUrl url = platform::Deployment::current().relay;
  // Without a configured relay there is nowhere to post; sendToTelegram turns this nullopt into a
  // false result without touching the network.
  if (url.isEmpty() || !url.isValid()) return std::nullopt;
  QString path = url.path();
  // The slash has to be there before the file name is appended, or the name would fuse with the
  // last segment. A path of /x/abc becomes /x/abc/ and then /x/abc/channel_api.php; one that
  // already ends in a slash gets no second one.
  if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
  url.setPath(path + QStringLiteral("channel_api.php"));
  return url;
}

// Takes the URL, form and connection by value, so they live in the coroutine's frame while the
// request is pending. The content type must match the encoding that formBody produces in
// sendToTelegram.
QCoro::Task<bool> relay(std::shared_ptr<Connection> connection, QUrl url, QByteArray form) {
  std::vector<std::pair<QByteArray, QByteArray>> headers;
  headers.emplace_back(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/x-www-form-urlencoded"));
  const std::optional<PlainAnswer> answer =
      co_await connection->singleRequest(std::move(url), std::move(form), std::move(headers));
  // Success means that an answer came and its status lies in 200 to 299: 204 gives true, 302 and
  // 500 give false. The body of the answer is not looked at, so an error reported there with
  // status 200 still counts as sent.
  co_return answer && answer->status >= 200 && answer->status < 300;
}

}  // namespace

// Adds just the fields that hold something; an empty list, empty string or missing location leaves
// its key out entirely. A caller thus can't send an empty description through this function. The
// body must be an object or null, since indexing another kind of Json by key throws. Keys already
// in it stay, apart from the public ones written here, which are overwritten.
void appendPublicInfo(Json& body, const std::vector<std::string>& media, const std::string& description,
                      const std::string& districtId, const std::optional<Location>& map) {
  if (!media.empty()) body["public_media"] = media;
  if (!description.empty()) body["public_description"] = description;
  if (!districtId.empty()) body["public_district"] = districtId;
  if (map) body["public_map"] = map->toJson();
}

FileApi::Answer FileApi::create(std::string accessToken, std::string refreshToken, Json form) const {
  return connection_->send("property", request(std::move(accessToken), std::move(refreshToken), Method::Post,
                                               std::move(form)));
}

FileApi::Answer FileApi::edit(std::string accessToken, std::string refreshToken, Json form, std::string id) const {
  return connection_->send(Path("property/edit/").id(id),
                           request(std::move(accessToken), std::move(refreshToken), Method::Put, std::move(form)));
}

FileApi::Answer FileApi::getFile(std::string accessToken, std::string refreshToken, std::string id) const {
  return connection_->send(Path("property/").id(id),
                           request(std::move(accessToken), std::move(refreshToken), Method::Get));
}

FileApi::Answer FileApi::copy(std::string accessToken, std::string refreshToken, std::string id) const {
  return connection_->send(Path("property/copy/").id(id),
                           request(std::move(accessToken), std::move(refreshToken), Method::Post));
}

// Identifies the file by its numeric code in the body, where most other calls here use the string
// id.
FileApi::Answer FileApi::seenFile(std::string accessToken, std::string refreshToken, std::int64_t code) const {
  return connection_->send("property/seen/", request(std::move(accessToken), std::move(refreshToken),
                                                     Method::Post, {{"property_code", code}}));
}

// Sends both lists in one request, so several files can go to several receivers with a single call
// and a single answer.
FileApi::Answer FileApi::sendFiles(std::string accessToken, std::string refreshToken, Ids ids,
                                   Ids receivers) const {
  return connection_->send("property/send/",
                           request(std::move(accessToken), std::move(refreshToken), Method::Post,
                                   {{"property_ids", list(ids)}, {"receivers", list(receivers)}}));
}

// Additions and removals travel together, and either list may be empty, in which case it goes out
// as []. The two lists have the same type and stand on either side of id in the parameters, so
// check their order at the call.
FileApi::Answer FileApi::hashtag(std::string accessToken, std::string refreshToken, Ids added, std::string id,
                                 Ids removed) const {
  return connection_->send(Path("property/property_hashtag/").id(id),
                           request(std::move(accessToken), std::move(refreshToken), Method::Put,
                                   {{"hashtag_add", list(added)}, {"hashtag_remove", list(removed)}}));
}

FileApi::Answer FileApi::label(std::string accessToken, std::string refreshToken, std::string id,
                               std::int64_t type) const {
  return connection_->send("property/label", request(std::move(accessToken), std::move(refreshToken),
                                                     Method::Put, {{"property_id", id}, {"type", type}}));
}

// The flag goes out as a JSON boolean under "type", as in deleteFiles and die. In label and tag
// the same key carries an integer instead.
FileApi::Answer FileApi::pin(std::string accessToken, std::string refreshToken, Ids ids, bool type) const {
  return connection_->send("property/pin", request(std::move(accessToken), std::move(refreshToken), Method::Put,
                                                   {{"property_ids", list(ids)}, {"type", type}}));
}

// The date is forwarded as the caller gives it, with no unit conversion or range check, and it
// applies to the whole id list.
FileApi::Answer FileApi::archive(std::string accessToken, std::string refreshToken, std::int64_t date, Ids ids,
                                 std::int64_t tradeType) const {
  return connection_->send(
      "property/archive", request(std::move(accessToken), std::move(refreshToken), Method::Put,
                                  {{"property_ids", list(ids)}, {"trade_type", tradeType}, {"date", date}}));
}

// Uses PUT with the ids in the body rather than DELETE on a path, so one request covers the whole
// list and the flag can travel with it.
FileApi::Answer FileApi::deleteFiles(std::string accessToken, std::string refreshToken, Ids ids, bool type) const {
  return connection_->send("property/delete", request(std::move(accessToken), std::move(refreshToken),
                                                      Method::Put, {{"property_ids", list(ids)}, {"type", type}}));
}

FileApi::Answer FileApi::die(std::string accessToken, std::string refreshToken, Ids ids, bool type) const {
  return connection_->send("property/die", request(std::move(accessToken), std::move(refreshToken), Method::Put,
                                                   {{"property_ids", list(ids)}, {"type", type}}));
}

FileApi::Answer FileApi::emptyRecycleBin(std::string accessToken, std::string refreshToken,
                                         std::vector<localdb::FilterModel> filters, std::int64_t propertyType,
                                         std::int64_t tradeType) const {
  // Starting from an explicit array matters when there are no filters: the loop then adds nothing
  // and the body holds "filter": []. A default Json would stay null in that case.
  Json conditions = Json::array();
  for (const auto& filter : filters) conditions.push_back(filter.toRequestJson());
  // The trade type is named trade_ref on this route but trade_type on the archive route, so the
  // keys can't be shared between the two bodies.
  return connection_->send(
      "property/clean", request(std::move(accessToken), std::move(refreshToken), Method::Put,
                                {{"type", propertyType}, {"trade_ref", tradeType}, {"filter", std::move(conditions)}}));
}

FileApi::Answer FileApi::filesAssignToAgent(std::string accessToken, std::string refreshToken, std::string agentId,
                                            Ids ids) const {
  return connection_->send("property/assign/",
                           request(std::move(accessToken), std::move(refreshToken), Method::Put,
                                   {{"property_ids", list(ids)}, {"agent_id", agentId}}));
}

FileApi::Answer FileApi::date(std::string accessToken, std::string refreshToken, std::string id,
                              std::int64_t date) const {
  return connection_->send("property/due_date", request(std::move(accessToken), std::move(refreshToken),
                                                        Method::Put, {{"property_id", id}, {"date", date}}));
}

FileApi::Answer FileApi::tag(std::string accessToken, std::string refreshToken, std::string id,
                             std::string tagFor, std::int64_t type, std::int64_t status) const {
  return connection_->send(Path("property/tag/").id(id),
                           request(std::move(accessToken), std::move(refreshToken), Method::Put,
                                   {{"tag_for", tagFor}, {"type", type}, {"status", status}}));
}

// This is not a coroutine itself. It copies the shared connection pointer into fileLogs, whose
// frame then no longer depends on this object.
QCoro::Task<std::vector<FileLogModel>> FileApi::getFileLogs(std::string accessToken, std::string refreshToken,
                                                            std::string id) const {
  return fileLogs(connection_, Path("property/logs/").id(id),
                  request(std::move(accessToken), std::move(refreshToken), Method::Get));
}

QCoro::Task<std::optional<PublicInfo>> FileApi::getPublicInfo(std::string accessToken, std::string refreshToken,
                                                              std::string id) const {
  return publicInfo(connection_, Path("property/public_info/").id(id),
                    request(std::move(accessToken), std::move(refreshToken), Method::Get));
}

FileApi::Answer FileApi::setPublicInfo(std::string accessToken, std::string refreshToken, std::string id,
                                       std::string description, std::string districtId,
                                       std::optional<Location> map, std::vector<std::string> media) const {
  // Begins as an object because appendPublicInfo may add nothing; with no fields set, the request
  // then carries {} instead of null.
  Json body = Json::object();
  appendPublicInfo(body, media, description, districtId, map);
  return connection_->send(Path("property/public_info/").id(id),
                           request(std::move(accessToken), std::move(refreshToken), Method::Put, std::move(body)));
}

QCoro::Task<bool> FileApi::sendToTelegram(std::string channel, std::vector<std::string> pictures,
                                          std::string text) const {
  const std::optional<QUrl> url = relayUrl();
  // The caller still gets a task it can await, one that yields false. The lambda captures nothing
  // on purpose: captures live in the temporary lambda, not in the coroutine frame, and would
  // dangle if the coroutine outlived it.
  if (!url) return []() -> QCoro::Task<bool> { co_return false; }();
  std::vector<std::pair<std::string, std::string>> fields{{"channel", std::move(channel)}, {"text", std::move(text)}};
  // Repeats the key once per picture, which is why the fields are a vector of pairs and not a map.
  // Two pictures give channel, text, pics[], pics[] in that order; PHP gathers names ending in []
  // into one array.
  for (auto& picture : pictures) fields.emplace_back("pics[]", std::move(picture));
  return relay(connection_, *url, Connection::formBody(fields));
}

}  // namespace api
