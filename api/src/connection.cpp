#include "api/connection.h"

#include <QIODevice>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>

#include <QCoroNetworkReply>
#include <QCoroSignal>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "local_database/util/util.h"
#include "platform/deployment.h"
#include "platform/gzip.h"
#include "platform/json_input.h"
#include "platform/server_clock.h"
#include "reply_bounds.h"

Q_LOGGING_CATEGORY(lcApi, "folvan.api")

namespace api {

const char* const Connection::kServerError = "خطایی در ارتباط با سرور رخ داد (کد 101)";
const char* const Connection::kOfflineError = "لطفا از اتصال دستگاه خود به اینترنت مطمئن شوید.";

namespace {

// Requests that may go out while the live channel is not joined (whole-path equality).
constexpr std::array<std::string_view, 23> kPublicPaths = {
    "version/check",   "auth/request-code", "auth/verify-code",  "auth/login",
    "auth/refresh",    "province",          "common/count",      "announcement/latest",
    "channel/",        "initial/agent",     "initial/contact",   "initial/district",
    "initial/hashtag", "initial/folvan",    "initial/shelf",     "initial/property",
    "initial/update",  "initial/count",     "initial/note",      "initial/task",
    "initial/property_activity", "initial/property_seen", "initial/sync"};

// Paths that carry no bearer token and pass the offline refusal.
bool tokenExempt(std::string_view path) { return path == "province" || path == "version/check"; }

bool isPublic(std::string_view path) {
  return std::find(kPublicPaths.begin(), kPublicPaths.end(), path) != kPublicPaths.end();
}

QByteArray verbOf(Method method) {
  switch (method) {
    case Method::Get: return QByteArrayLiteral("GET");
    case Method::Put: return QByteArrayLiteral("PUT");
    case Method::Delete: return QByteArrayLiteral("DELETE");
    case Method::Post: break;
  }
  return QByteArrayLiteral("POST");
}

QByteArray collapseSlashes(const QByteArray& path) {
  QByteArray out;
  out.reserve(path.size());
  for (char c : path) {
    if (c == '/' && out.endsWith('/')) continue;
    out.append(c);
  }
  return out;
}

QByteArray percent(const std::string& text) { return QByteArray::fromStdString(text).toPercentEncoding(); }

std::string queryText(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return {};
  return value.dump();
}

// Whether the value is a kind of text the query can carry; the caller's mistake otherwise.
void appendQuery(QByteArray& query, const std::string& key, const Json& value) {
  if (value.is_array()) {
    for (const Json& item : value) appendQuery(query, key, item);
    return;
  }
  if (!query.isEmpty()) query.append('&');
  query.append(percent(key)).append('=').append(percent(queryText(value)));
}

// The envelope's error text: its "message", else the general one.
std::string messageOf(const Json& body) {
  const auto it = body.find("message");
  if (it == body.end() || it->is_null()) return Connection::kServerError;
  std::string text = it->is_string() ? it->get<std::string>() : it->dump();
  return text.empty() ? std::string(Connection::kServerError) : text;
}

template <typename F>
void guarded(const char* what, F&& call) {
  try {
    call();
  } catch (const std::exception& e) {
    qCWarning(lcApi) << what << "failed:" << e.what();
  } catch (...) {
    qCWarning(lcApi) << what << "failed";
  }
}

// Qt reports an HTTP error status as an error of its own; those are answers, not failures.
bool mirrorsStatus(QNetworkReply::NetworkError error) {
  const int code = static_cast<int>(error);
  return (code > 200 && code < 300) || error == QNetworkReply::ProtocolInvalidOperationError ||
         (code > 400 && code < 500);
}

struct DeleteLater {
  void operator()(QObject* object) const { object->deleteLater(); }
};

// A request body that can be read once only. The network stack sends a request again by
// itself when the connection drops before the answer starts; for a write the server may
// already have acted (a second record for one tap), so instead of rewinding such a body the
// stack reports the drop, and the user retries knowingly.
class OneShotBody : public QIODevice {
 public:
  explicit OneShotBody(QByteArray bytes) : bytes_(std::move(bytes)) { open(QIODevice::ReadOnly); }
  bool isSequential() const override { return true; }
  bool reset() override { return false; }
  bool seek(qint64) override { return false; }
  qint64 bytesAvailable() const override { return bytes_.size() - read_ + QIODevice::bytesAvailable(); }
  bool atEnd() const override { return read_ == bytes_.size() && QIODevice::bytesAvailable() == 0; }

 protected:
  qint64 readData(char* data, qint64 max) override {
    const qint64 n = std::min(max, bytes_.size() - read_);
    std::memcpy(data, bytes_.constData() + read_, static_cast<std::size_t>(n));
    read_ += n;
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QByteArray bytes_;
  qint64 read_ = 0;
};

}  // namespace

// What came back from one HTTP exchange.
struct Connection::Exchange {
  bool transportFailed = true;  // no complete HTTP answer: network, time-out, cut transfer, a bound passed
  int status = 0;
  QByteArray body;
  std::optional<std::int64_t> serverDate;  // the answer's Date, when it carried a readable one
};

struct Connection::Settled {
  std::string replacedAccessToken;
  Renewal renewal;
  TokenPair tokens;
};

// One token renewal that every request meeting 401 with the same token waits for.
class Connection::RefreshFlight : public QObject {
  Q_OBJECT
 public:
  std::pair<Renewal, TokenPair> outcome{Renewal::Failed, {}};
 Q_SIGNALS:
  void landed();
};

Connection::Connection(OnLogout onLogout, OnTokens onTokens, JoinedProbe joined, QUrl endpoint)
    : onLogout_(std::move(onLogout)),
      onTokens_(std::move(onTokens)),
      joined_(std::move(joined)),
      endpoint_(endpoint.isEmpty() ? platform::Deployment::current().server : std::move(endpoint)),
      deadline_(platform::Deployment::current().requestDeadlineMs),
      maxAnswerBytes_(platform::Deployment::current().maxAnswerBytes),
      http_(std::make_unique<QNetworkAccessManager>()) {}

Connection::~Connection() = default;

std::shared_ptr<Connection> Connection::create(OnLogout onLogout, OnTokens onTokens, JoinedProbe joined,
                                               QUrl endpoint) {
  return std::shared_ptr<Connection>(
      new Connection(std::move(onLogout), std::move(onTokens), std::move(joined), std::move(endpoint)));
}

Json Connection::checkNumbers(const Json& map) {
  const std::string text = map.dump(-1, ' ', false, Json::error_handler_t::strict);
  return Json::parse(localdb::Util::fixNumbers(text));
}

QByteArray Connection::formBody(const std::vector<std::pair<std::string, std::string>>& fields) {
  QByteArray body;
  for (const auto& [name, value] : fields) {
    if (!body.isEmpty()) body.append('&');
    body.append(percent(name)).append('=').append(percent(value));
  }
  return body;
}

std::optional<QUrl> Connection::buildUrl(const std::string& path, int version, const Json& query) const {
  QByteArray pathPart = QByteArray::fromStdString(path);
  QByteArray queryPart;
  if (const qsizetype mark = pathPart.indexOf('?'); mark >= 0) {
    queryPart = pathPart.mid(mark + 1);
    pathPart.truncate(mark);
  }
  for (const auto& [key, value] : query.items()) {
    if (!queryPart.isEmpty() && !queryPart.endsWith('&')) queryPart.append('&');
    QByteArray one;
    appendQuery(one, key, value);
    queryPart.append(one);
  }
  QByteArray full = endpoint_.scheme().toUtf8() + "://" + endpoint_.authority(QUrl::FullyEncoded).toUtf8() +
                    collapseSlashes(endpoint_.path(QUrl::FullyEncoded).toUtf8() + "/v" +
                                    QByteArray::number(version) + "/" + pathPart);
  if (!queryPart.isEmpty()) full += "?" + queryPart;
  QUrl url = QUrl::fromEncoded(full, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  return url;
}

void Connection::report(const std::string& message) const {
  if (onError) guarded("error report", [&] { onError(message); });
}

void Connection::abortTransfers() {
  // The replies are the manager's children until they are deleted after their answer.
  const QList<QNetworkReply*> replies = http_->findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly);
  for (QNetworkReply* reply : replies)
    if (reply->isRunning()) reply->abort();
}

void Connection::close() {
  closed_ = true;
  onError = nullptr;
  onTimestamp = nullptr;
  onLogout_ = nullptr;
  onTokens_ = nullptr;
  joined_ = nullptr;
  abortTransfers();
}

QCoro::Task<Connection::Exchange> Connection::transfer(QNetworkRequest request, QByteArray verb,
                                                       QByteArray body) {
  request.setTransferTimeout(static_cast<int>(transferTimeout_.count()));
  // Asked for by name, a compressed answer comes as sent: Qt's own inflating drops the declared
  // length and takes a body that ends short of it, so the two could not be compared.
  request.setRawHeader("Accept-Encoding", "gzip");
  // Nothing the request carries (the bearer token above all) may follow a redirect elsewhere.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
  std::unique_ptr<QNetworkReply, DeleteLater> reply;
  if (verb == "GET") {
    reply.reset(http_->sendCustomRequest(request, verb, body));
  } else {
    // A write goes out once (see OneShotBody); unbuffered, the stack cannot rewind it either.
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    auto* once = new OneShotBody(std::move(body));
    reply.reset(http_->sendCustomRequest(request, verb, once));
    once->setParent(reply.get());
  }
  const DownloadGuard* bounds = attachReplyBounds(reply.get(), deadline_, maxAnswerBytes_);
  co_await reply.get();

  Exchange result;
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const QNetworkReply::NetworkError error = reply->error();
  result.transportFailed = !status.isValid() || (error != QNetworkReply::NoError && !mirrorsStatus(error));
  if (bounds->breach() == DownloadGuard::Breach::deadline) {
    qCWarning(lcApi) << "answer not complete within" << deadline_.count() << "ms, given up";
  } else if (bounds->breach() == DownloadGuard::Breach::size) {
    qCWarning(lcApi) << "answer larger than" << maxAnswerBytes_ << "bytes, given up";
  } else if (result.transportFailed) {
    qCDebug(lcApi) << "transfer failed:" << error;
  }
  result.transportFailed = result.transportFailed || bounds->breach() != DownloadGuard::Breach::none;
  result.status = status.toInt();
  if (!result.transportFailed) {
    result.body = reply->readAll();
    // Qt keeps the error of an HTTP error status even when the body is then cut short.
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    const QByteArray coding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (length.isValid() && result.body.size() != length.toLongLong()) {
      result.transportFailed = true;
      qCDebug(lcApi) << "answer of" << result.body.size() << "bytes where" << length.toLongLong() << "were declared";
    } else if (coding == "gzip") {
      platform::Gunzipped inflated = platform::gunzip(result.body, maxAnswerBytes_);
      if (inflated) {
        result.body = std::move(inflated.content);
      } else {
        result.transportFailed = true;
        if (inflated.status == platform::Gunzipped::Status::tooLarge) {
          qCWarning(lcApi) << "answer inflates past" << maxAnswerBytes_ << "bytes, given up";
        } else {
          qCDebug(lcApi) << "answer's gzip damaged or cut short";
        }
      }
    } else if (!coding.isEmpty() && coding != "identity") {
      // Only gzip is asked for.
      result.transportFailed = true;
      qCDebug(lcApi) << "answer in an encoding not asked for:" << coding;
    }
    result.serverDate = platform::server_clock::parseHttpDate(reply->rawHeader("Date"));
  }
  co_return result;
}

QNetworkRequest Connection::jsonRequest(const QUrl& url, const std::optional<std::string>& bearer) {
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
  if (bearer) request.setRawHeader("Authorization", "Bearer " + QByteArray::fromStdString(*bearer));
  return request;
}

std::optional<std::pair<Connection::Renewal, Connection::TokenPair>> Connection::settledFor(
    const std::string& accessToken) const {
  const auto find = [this](const std::string& token) {
    return std::find_if(settled_.begin(), settled_.end(),
                        [&](const Settled& s) { return s.replacedAccessToken == token; });
  };
  auto it = find(accessToken);
  if (it == settled_.end()) return std::nullopt;
  // Follow later renewals of the pair this one issued, so the newest pair is used.
  for (std::size_t hops = 0; hops < settled_.size() && it->renewal == Renewal::Renewed; ++hops) {
    const auto next = find(it->tokens.first);
    if (next == settled_.end()) break;
    it = next;
  }
  return std::pair{it->renewal, it->tokens};
}

void Connection::remember(const std::string& accessToken, Renewal renewal, const TokenPair& tokens) {
  constexpr std::size_t kKept = 8;
  if (settled_.size() >= kKept) settled_.erase(settled_.begin());
  settled_.push_back({accessToken, renewal, tokens});
}

QCoro::Task<std::pair<Connection::Renewal, Connection::TokenPair>> Connection::renew(std::string accessToken,
                                                                                    std::string refreshToken,
                                                                                    int version) {
  auto self = shared_from_this();
  const auto settled = settledFor(accessToken);
  if (settled) co_return *settled;
  const auto inFlight = flights_.find(accessToken);
  std::shared_ptr<RefreshFlight> flight = inFlight == flights_.end() ? nullptr : inFlight->second;
  if (flight) {
    co_await qCoro(flight.get(), &RefreshFlight::landed);
    // A copy: QCoro moves from a non-const lvalue given to co_return, and others read it too.
    const auto outcome = flight->outcome;
    co_return outcome;
  }

  flight = std::make_shared<RefreshFlight>();
  flights_.emplace(accessToken, flight);
  TokenPair pair{accessToken, refreshToken};
  const auto outcome = co_await postRefresh(std::move(pair), version);
  // The callbacks run while the flight is still listed, so that a request meeting 401 meanwhile
  // waits for it: the new pair is stored before any request repeats.
  if (outcome.first == Renewal::Renewed) {
    if (onTokens_) guarded("token store", [&] { onTokens_(outcome.second.first, outcome.second.second); });
  } else if (outcome.first == Renewal::Refused) {
    if (onLogout_) guarded("sign-out", [&] { onLogout_(); });
  }
  flights_.erase(accessToken);
  if (outcome.first != Renewal::Failed) remember(accessToken, outcome.first, outcome.second);
  flight->outcome = outcome;
  Q_EMIT flight->landed();
  co_return outcome;
}

QCoro::Task<std::pair<Connection::Renewal, Connection::TokenPair>> Connection::postRefresh(TokenPair tokens,
                                                                                          int version) {
  const std::pair<Renewal, TokenPair> failed{Renewal::Failed, {}};
  const auto url = buildUrl("auth/refresh", version, Json::object());
  QByteArray body;
  try {
    body = QByteArray::fromStdString(Json{{"access_token", tokens.first}, {"refresh_token", tokens.second}}.dump(
        -1, ' ', false, Json::error_handler_t::strict));
  } catch (const std::exception&) {
    co_return failed;
  }
  if (!url) co_return failed;

  QNetworkRequest outgoing = jsonRequest(*url, std::nullopt);
  QByteArray verb = QByteArrayLiteral("POST");
  const Exchange answer = co_await transfer(std::move(outgoing), std::move(verb), std::move(body));
  if (answer.transportFailed) {
    qCDebug(lcApi).noquote() << "POST" << url->path() << "failed in transport";
    co_return failed;
  }
  qCDebug(lcApi).noquote() << "POST" << url->path() << answer.status;
  if (answer.status == 401 || answer.body.isEmpty()) co_return std::pair{Renewal::Refused, TokenPair{}};

  const Json json = platform::parseJsonInput(std::string_view(answer.body.constData(), answer.body.size()));
  if (!json.is_object()) co_return failed;
  const auto data = json.find("data");
  if (data == json.end() || !data->is_object()) co_return failed;
  const auto access = data->find("access_token");
  const auto refresh = data->find("refresh_token");
  if (access == data->end() || refresh == data->end() || !access->is_string() || !refresh->is_string()) {
    co_return failed;
  }
  co_return std::pair{Renewal::Renewed, TokenPair{access->get<std::string>(), refresh->get<std::string>()}};
}

QCoro::Task<std::optional<Json>> Connection::send(Path path, Request request) {
  QCoro::Task<std::optional<Delivered>> sent = deliver(std::move(path), std::move(request), true);
  std::optional<Delivered> delivered = co_await std::move(sent);
  if (!delivered) co_return std::nullopt;
  co_return std::move(delivered->json);
}

QCoro::Task<std::optional<platform::CheckedJsonText>> Connection::sendUndecoded(Path path, Request request) {
  QCoro::Task<std::optional<Delivered>> sent = deliver(std::move(path), std::move(request), false);
  std::optional<Delivered> delivered = co_await std::move(sent);
  if (!delivered) co_return std::nullopt;
  co_return std::move(delivered->text);
}

namespace {

// What the envelope checks read of an answer left undecoded: its top-level status, timestamp
// and message, once the whole text has passed the bounds of JSON input. Not an object (or
// discarded) when the text is not one.
Json envelopeOf(const std::optional<platform::CheckedJsonText>& text) {
  if (!text) return Json(Json::value_t::discarded);
  if (!text->root().isObject()) return nullptr;
  Json envelope = Json::object();
  const platform::JsonText::Members members = text->root().members();
  for (const char* key : {"statusCode", "timestamp", "message"})
    if (const auto value = members.find(key)) envelope[key] = value->decode();
  // Of "data" only its kind matters here; it is not built.
  if (const auto data = members.find("data"))
    envelope["data"] = !data->text().empty() && data->text().front() == '"' ? Json("") : Json::object();
  return envelope;
}

// The latest time a timestamp may name: the end of the platform's date range, in ms.
constexpr std::int64_t kEnvelopeLatestMs = 8'640'000'000'000'000;

// The value when it is an integer from `low` to `high` (an unsigned one past the signed range
// is none).
std::optional<std::int64_t> envelopeInteger(const Json& value, std::int64_t low, std::int64_t high) {
  if (!value.is_number_integer()) return std::nullopt;
  if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(high)) return std::nullopt;
  const auto n = value.get<std::int64_t>();
  if (n < low || n > high) return std::nullopt;
  return n;
}

}  // namespace

QCoro::Task<std::optional<Connection::Delivered>> Connection::deliver(Path path, Request request, bool decode) {
  auto self = shared_from_this();
  const std::string& route = path.str();
  if (closed_) {
    qCDebug(lcApi).noquote() << "not sent, the connection is closed:" << QString::fromStdString(route);
    co_return std::nullopt;
  }
  if (!path.ok()) {
    qCDebug(lcApi).noquote() << "not sent:" << QString::fromStdString(path.refusal());
    report(kServerError);
    co_return std::nullopt;
  }
  const bool checkToken = !tokenExempt(route);
  const bool open = isPublic(route);
  if (!open && checkToken && !(joined_ && joined_())) {
    report(kOfflineError);
    co_return std::nullopt;
  }
  // The renewal's own errors are never shown: the caller decides what a refused renewal means.
  const bool quiet = route == "auth/refresh";
  // Transport, time-out and undecodable answers: silent on public paths.
  const auto fail = [&] {
    if (!open) report(kServerError);
  };

  QByteArray body;
  std::optional<QUrl> url;
  try {
    body = QByteArray::fromStdString(checkNumbers(request.data).dump());
    url = buildUrl(route, request.version, checkNumbers(request.query));
  } catch (const std::exception& e) {
    qCDebug(lcApi).noquote() << "not sent, the request cannot be encoded:" << e.what();
  }
  if (!url) {
    fail();
    co_return std::nullopt;
  }
  const QByteArray verb = verbOf(request.method);
  std::string accessToken = std::move(request.accessToken);
  std::string refreshToken = std::move(request.refreshToken);

  Exchange answer;
  for (bool repeated = false;; repeated = true) {
    // Built before the co_await: temporaries inside an awaited expression are not safe with g++ 12.
    QNetworkRequest outgoing = jsonRequest(*url, checkToken ? std::optional(accessToken) : std::nullopt);
    answer = co_await transfer(std::move(outgoing), verb, body);
    if (answer.transportFailed) {
      qCDebug(lcApi).noquote() << verb << url->path() << "failed in transport";
      if (request.method != Method::Get) ++lostWrites_;
      fail();
      co_return std::nullopt;
    }
    qCDebug(lcApi).noquote() << verb << url->path() << answer.status;
    // One renewal per request: a repetition answered 401 is read like any other failure.
    if (answer.status != 401 || !checkToken || repeated) break;
    // Sent without a token (nobody signed in, or a page still asking after the sign-out): there
    // is no session to renew and nobody to sign out. Nothing is shown, as for a refused renewal.
    if (accessToken.empty()) co_return std::nullopt;
    const auto renewed = co_await renew(accessToken, refreshToken, request.version);
    if (renewed.first == Renewal::Refused) co_return std::nullopt;
    if (renewed.first == Renewal::Failed) {
      fail();
      co_return std::nullopt;
    }
    accessToken = renewed.second.first;
    refreshToken = renewed.second.second;
  }

  if (answer.body.isEmpty()) {
    if (request.method != Method::Get) ++lostWrites_;
    if (!quiet) report(kServerError);
    co_return std::nullopt;
  }
  // The server's clock as this answer shows it, for the times it hands over to be stored.
  if (answer.serverDate) platform::server_clock::observe(*answer.serverDate);
  std::optional<platform::CheckedJsonText> text;
  if (!decode) text = platform::CheckedJsonText::checked(std::move(answer.body));
  Json json = decode ? platform::parseJsonInput(std::string_view(answer.body.constData(), answer.body.size()))
                     : envelopeOf(text);
  if (!json.is_object()) {
    qCDebug(lcApi).noquote() << verb << url->path() << "answered no JSON object, or one nested too deep";
    fail();
    co_return std::nullopt;
  }
  const auto malformed = [&](const char* why) {
    qCDebug(lcApi).noquote() << verb << url->path() << "answered a malformed envelope:" << why;
    fail();
  };
  std::optional<std::int64_t> statusCode;
  if (const auto it = json.find("statusCode"); it != json.end()) {
    const auto code = envelopeInteger(*it, 100, 599);
    if (!code) {
      malformed("statusCode is no HTTP status");
      co_return std::nullopt;
    }
    statusCode = code;
  }
  // The envelope's own status wins over the HTTP one.
  if (statusCode ? *statusCode > 399 : answer.status >= 400) {
    if (!quiet) report(messageOf(json));
    co_return std::nullopt;
  }
  // A success envelope under an HTTP failure: one of the two is wrong, so neither is believed.
  if (answer.status >= 400) {
    malformed("the HTTP status and statusCode disagree");
    co_return std::nullopt;
  }
  // A success carries its data: anything but a text, which no operation answers with.
  if (const auto it = json.find("data"); it == json.end() || it->is_string()) {
    malformed(it == json.end() ? "no data" : "data is a text");
    co_return std::nullopt;
  }
  std::optional<std::int64_t> timestamp;
  if (const auto it = json.find("timestamp"); it != json.end() && !it->is_null()) {
    timestamp = envelopeInteger(*it, 0, kEnvelopeLatestMs);
    if (!timestamp) {
      malformed("timestamp is no time");
      co_return std::nullopt;
    }
  }
  if (!open && onTimestamp) guarded("timestamp", [&] { onTimestamp(timestamp); });
  Delivered delivered{.json = std::move(json), .text = std::move(text)};
  co_return delivered;
}

QCoro::Task<bool> Connection::renewTokens(std::string accessToken, std::string refreshToken) {
  auto self = shared_from_this();
  const auto outcome = co_await renew(std::move(accessToken), std::move(refreshToken), 1);
  co_return outcome.first == Renewal::Renewed;
}

QCoro::Task<std::optional<PlainAnswer>> Connection::singleRequest(
    QUrl url, QByteArray body, std::vector<std::pair<QByteArray, QByteArray>> headers) {
  auto self = shared_from_this();
  if (closed_) co_return std::nullopt;
  if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
    co_return std::nullopt;
  }
  QNetworkRequest request(url);
  for (const auto& [name, value] : headers) request.setRawHeader(name, value);
  QByteArray verb = QByteArrayLiteral("POST");
  const Exchange answer = co_await transfer(std::move(request), std::move(verb), std::move(body));
  if (answer.transportFailed) co_return std::nullopt;
  co_return PlainAnswer{answer.status, answer.body};
}

}  // namespace api

#include "connection.moc"
