#pragma once

#include <QByteArray>
#include <QUrl>

#include <QCoroTask>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/path.h"
#include "platform/json_input.h"

class QNetworkAccessManager;
class QNetworkRequest;

namespace api {

using Json = nlohmann::ordered_json;

enum class Method { Get, Post, Put, Delete };

// The named arguments of Connection::send. Designated initialisers keep calls short:
//   send(Path("friend"), {.accessToken = a, .refreshToken = r, .method = Method::Get})
struct Request {
  std::string accessToken;   // empty when nobody is signed in
  std::string refreshToken;
  Method method = Method::Post;
  Json data = Json::object();   // the JSON body; "{}" is sent when there is none, GET included
  Json query = Json::object();  // texts, numbers, booleans, or lists of them (one pair per item)
  int version = 1;
};

// The answer of a request outside the server's REST interface.
struct PlainAnswer {
  int status = 0;
  QByteArray body;
};

// The one gateway of every request to the server's REST interface.
//
// Every exchange is bounded: a stall (the transfer time-out), its whole time and its answer's
// size (the deployment's request deadline and answer limit); a write (anything but GET) is sent
// once, never again by the network stack after a dropped connection; the answer's JSON is
// refused when it nests deeper than the bound of JSON input.
//
// For each request: refuses a malformed path; refuses a non-public request while the live
// channel is not joined (offline message); turns Persian and Arabic-Indic digits of the body
// and the query into ASCII digits; sends the bearer token unless the path is exempt; renews
// the tokens once when the server answers 401 (requests meeting 401 together share one
// renewal) and repeats the request; reads the envelope; reports each failure once through
// `onError`; and hands the answer's timestamp to `onTimestamp`. Callers get the decoded answer
// object or nothing; no exception and no status code reaches them.
//
// Everything runs on the thread that created the connection. Always owned by a shared_ptr:
// every request holds the connection alive until it ends.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  using JoinedProbe = std::function<bool()>;
  using OnTokens = std::function<void(const std::string& accessToken, const std::string& refreshToken)>;
  using OnLogout = std::function<void()>;
  using OnError = std::function<void(const std::string& message)>;
  using OnTimestamp = std::function<void(std::optional<std::int64_t> timestamp)>;

  // The texts the user sees.
  static const char* const kServerError;   // "... (کد 101)": transport, time-out, bad answer
  static const char* const kOfflineError;  // the live channel is not joined

  // `joined` tells whether the live channel is joined (an empty probe counts as not joined).
  // `endpoint` is the server's base address; empty takes the deployment's server.
  [[nodiscard]] static std::shared_ptr<Connection> create(OnLogout onLogout, OnTokens onTokens,
                                                          JoinedProbe joined, QUrl endpoint = {});
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Shows a failure to the user; set by the facade before the first request.
  OnError onError;
  // Receives the timestamp of each successful non-public answer (none when it has none).
  // Called once the answer is complete; an exception it throws is logged and swallowed.
  OnTimestamp onTimestamp;

  // Sends one request; the decoded answer object, or nothing after the failure was reported.
  [[nodiscard]] QCoro::Task<std::optional<Json>> send(Path path, Request request = {});
  // Sends one request as `send` does, but hands over the answer's text as it came once its
  // envelope has been read (the whole text is checked against the bounds of JSON input once, and
  // handed over checked; nothing but the envelope is built): for answers too large to be built whole.
  [[nodiscard]] QCoro::Task<std::optional<platform::CheckedJsonText>> sendUndecoded(Path path, Request request = {});

  // Renews the pair as a request meeting 401 does, sharing a renewal already under way for the
  // same access token: true once a new pair has gone to `onTokens`; a refusal signs out through
  // `onLogout` as it does for requests. For the live channel, whose refused join needs new tokens.
  [[nodiscard]] QCoro::Task<bool> renewTokens(std::string accessToken, std::string refreshToken);

  // A POST to an address outside the REST interface (http or https only): no token, no digit
  // normalisation, no error report, nothing logged. Every status is an answer; nothing on a
  // transport failure or time-out.
  [[nodiscard]] QCoro::Task<std::optional<PlainAnswer>> singleRequest(
      QUrl url, QByteArray body, std::vector<std::pair<QByteArray, QByteArray>> headers);
  // An application/x-www-form-urlencoded body: UTF-8, each name and value percent-encoded,
  // in the given order (a name may repeat).
  static QByteArray formBody(const std::vector<std::pair<std::string, std::string>>& fields);

  // Digits of every key and text value, at any depth, to ASCII; numbers and booleans unchanged.
  // Throws nlohmann::json::exception when a text is no valid UTF-8.
  static Json checkNumbers(const Json& map);

  // Ends every transfer under way at once, as a transport failure: for a worker told to stop.
  // Call on the connection's thread.
  void abortTransfers();
  // For the facade's owner going away: nothing is called back any more (errors, tokens,
  // sign-out, timestamps), no request is sent from now on, and every transfer under way ends at
  // once as a failure, so that no answer arriving later reaches what was built on it.
  void close();
  bool isClosed() const { return closed_; }

  // How long a transfer may stall before it fails (30 s unless a test shortens it).
  void setTransferTimeout(std::chrono::milliseconds timeout) { transferTimeout_ = timeout; }
  // How long a whole exchange may take, and how large its answer may be; both fail it like a
  // lost connection. The deployment's settings unless a test changes them.
  void setRequestDeadline(std::chrono::milliseconds deadline) { deadline_ = deadline; }
  void setMaxAnswerBytes(qint64 bytes) { maxAnswerBytes_ = bytes; }
  const QUrl& endpoint() const { return endpoint_; }
  // How many writes (anything but GET) have gone out and never got a readable answer (network,
  // time-out, a cut or empty answer): the server may have acted on them all the same. A caller
  // compares it before and after its write to tell a lost answer from a refusal.
  std::uint64_t lostWrites() const { return lostWrites_; }

 private:
  struct Exchange;
  struct Settled;
  // A request's answer: the decoded object, or (undecoded) its envelope and its text.
  struct Delivered {
    Json json;
    std::optional<platform::CheckedJsonText> text;  // for an answer left undecoded
  };
  class RefreshFlight;
  enum class Renewal { Renewed, Refused, Failed };
  using TokenPair = std::pair<std::string, std::string>;

  Connection(OnLogout onLogout, OnTokens onTokens, JoinedProbe joined, QUrl endpoint);

  QCoro::Task<std::optional<Delivered>> deliver(Path path, Request request, bool decode);
  std::optional<QUrl> buildUrl(const std::string& path, int version, const Json& query) const;
  static QNetworkRequest jsonRequest(const QUrl& url, const std::optional<std::string>& bearer);
  QCoro::Task<Exchange> transfer(QNetworkRequest request, QByteArray verb, QByteArray body);
  QCoro::Task<std::pair<Renewal, TokenPair>> renew(std::string accessToken, std::string refreshToken,
                                                   int version);
  QCoro::Task<std::pair<Renewal, TokenPair>> postRefresh(TokenPair tokens, int version);
  std::optional<std::pair<Renewal, TokenPair>> settledFor(const std::string& accessToken) const;
  void remember(const std::string& accessToken, Renewal renewal, const TokenPair& tokens);
  void report(const std::string& message) const;

  OnLogout onLogout_;
  OnTokens onTokens_;
  JoinedProbe joined_;
  bool closed_ = false;
  QUrl endpoint_;
  std::uint64_t lostWrites_ = 0;
  std::chrono::milliseconds transferTimeout_{30000};
  std::chrono::milliseconds deadline_;
  qint64 maxAnswerBytes_;
  std::unique_ptr<QNetworkAccessManager> http_;
  // Renewals in flight, by the access token they replace.
  std::map<std::string, std::shared_ptr<RefreshFlight>> flights_;
  // The last few renewals, so that a request still holding a replaced token repeats with the
  // new pair, and one holding a refused token ends without signing out a second time.
  std::vector<Settled> settled_;
};

}  // namespace api
