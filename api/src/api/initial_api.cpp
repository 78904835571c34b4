/*
 * Fetches the data a client loads at the start, page by page, along with a total count and later
 * changes since a timestamp. The page getters are stamped out by a macro and share one coroutine,
 * which pairs the answer with an error text. The count getters share another that checks the shape
 * of the answer before reading it. The two sync calls skip these helpers and return the
 * connection's task directly.
 */
#include "api/initial_api.h"

namespace api {

// Delivered inside PageResult when a page request brings no answer; it is a text meant for
// display, not a code to compare with.
const char* const InitialApi::kPageError = "دریافت اطلاعات از سرور با خطا مواجه شد";

namespace {

// Each operation copies what it needs into its frame: the API object may be gone before the
// answer arrives.
QCoro::Task<PageResult> page(std::shared_ptr<Connection> connection, Path path, std::string accessToken,
                             std::string refreshToken, int page) {
  Request request{.accessToken = std::move(accessToken), .refreshToken = std::move(refreshToken),
                  .method = Method::Get};
  // The page number is forwarded unchanged, so the caller decides where counting starts and when
  // to stop.
  request.query["page"] = page;
  std::optional<Json> answer = co_await connection->send(std::move(path), std::move(request));
  if (!answer) co_return PageResult{std::nullopt, InitialApi::kPageError};
  // An answer comes with an empty error. Its content is not examined here, so an answer that
  // itself reports a problem still arrives as a page.
  co_return PageResult{std::move(answer), {}};
}

// Yields a default InitialCount when the answer is missing, has no "data" object or has no integer
// count; the string "40" is refused too. Given {"data": {"count": 40}, "timestamp": 1700}, the
// result holds count 40 and timestamp 1700.
QCoro::Task<InitialCount> count(std::shared_ptr<Connection> connection, std::string accessToken,
                                std::string refreshToken) {
  Request request{.accessToken = std::move(accessToken), .refreshToken = std::move(refreshToken),
                  .method = Method::Get};
  Path path("initial/count");
  const std::optional<Json> answer = co_await connection->send(std::move(path), std::move(request));
  if (!answer) co_return InitialCount{};
  const auto data = answer->find("data");
  if (data == answer->end() || !data->is_object()) co_return InitialCount{};
  const auto value = data->find("count");
  if (value == data->end() || !value->is_number_integer()) co_return InitialCount{};
  InitialCount counted{.count = value->get<std::int64_t>(), .timestamp = std::nullopt};
  // The timestamp is looked up beside "data", not inside it, and is optional: if it is absent or
  // not an integer, the count is still returned.
  const auto time = answer->find("timestamp");
  if (time != answer->end() && time->is_number_integer()) counted.timestamp = time->get<std::int64_t>();
  co_return counted;
}

// Takes the task by value, so it lives in this coroutine's frame until it finishes. The timestamp
// is dropped, and a failed request shows up as the default count.
QCoro::Task<std::int64_t> countOnly(QCoro::Task<InitialCount> counted) {
  co_return (co_await std::move(counted)).count;
}

}  // namespace

// The last parameter must not be called page: that name would hide the helper function called in
// the body.
#define FOLVAN_INITIAL_PAGE(name, route)                                                                 \
  QCoro::Task<PageResult> InitialApi::name(std::string accessToken, std::string refreshToken, int p) const { \
    return page(connection_, route, std::move(accessToken), std::move(refreshToken), p);                 \
  }

// Some method names differ from their routes: getFiles reads property, getFileNotes reads
// property_activity and getUnseen reads property_seen.
FOLVAN_INITIAL_PAGE(getAgent, "initial/agent")
FOLVAN_INITIAL_PAGE(getContacts, "initial/contact")
FOLVAN_INITIAL_PAGE(getDistricts, "initial/district")
FOLVAN_INITIAL_PAGE(getHashtags, "initial/hashtag")
FOLVAN_INITIAL_PAGE(getFolvans, "initial/folvan")
FOLVAN_INITIAL_PAGE(getShelves, "initial/shelf")
FOLVAN_INITIAL_PAGE(getFiles, "initial/property")
FOLVAN_INITIAL_PAGE(getNotes, "initial/note")
FOLVAN_INITIAL_PAGE(getTasks, "initial/task")
FOLVAN_INITIAL_PAGE(getFileNotes, "initial/property_activity")
FOLVAN_INITIAL_PAGE(getUnseen, "initial/property_seen")

#undef FOLVAN_INITIAL_PAGE

QCoro::Task<std::int64_t> InitialApi::getInitialCount(std::string accessToken, std::string refreshToken) const {
  return countOnly(count(connection_, std::move(accessToken), std::move(refreshToken)));
}

QCoro::Task<InitialCount> InitialApi::getInitialCountAt(std::string accessToken, std::string refreshToken) const {
  return count(connection_, std::move(accessToken), std::move(refreshToken));
}

QCoro::Task<std::optional<Json>> InitialApi::sync(std::string accessToken, std::string refreshToken,
                                                  std::int64_t timestamp) const {
  return connection_->send("initial/sync", {.accessToken = std::move(accessToken),
                                            .refreshToken = std::move(refreshToken),
                                            .method = Method::Get,
                                            .query = {{"timestamp", timestamp}}});
}

// Same route and query as sync, but the answer stays as checked text instead of a Json tree. A
// change to one request belongs in the other as well.
QCoro::Task<std::optional<platform::CheckedJsonText>> InitialApi::syncUndecoded(std::string accessToken,
                                                                                std::string refreshToken,
                                                                                std::int64_t timestamp) const {
  return connection_->sendUndecoded("initial/sync", {.accessToken = std::move(accessToken),
                                                     .refreshToken = std::move(refreshToken),
                                                     .method = Method::Get,
                                                     .query = {{"timestamp", timestamp}}});
}

}  // namespace api
