#pragma once

#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "api/connection.h"

namespace api {

class InitialApi;
class ContactApi;
class DistrictApi;
class FileApi;
class FileNoteApi;
class FolvanApis;
class HashtagApi;
class NoteApi;
class PublicDistrictApi;
class ShelvesApi;
class TaskApi;
class AwsApi;
class AccountApi;
class AgentApi;
class ChannelApi;
class ChatApi;
class CommonApi;
class FriendApi;
class LoginApi;
class MapApi;
class SMSProviderApi;

// The one object through which the program reaches the server's REST interface. It owns the
// single Connection, keeps the callbacks with which the connection and the synchronisation step
// act on the application, forwards the connection's failures to `setOnError`'s callback, and
// hands out one API object per server area. One per process (the first full download makes a
// second one on its own thread, whose probe answers false).
//
// Adding an endpoint class (FileApi, NoteApi, ...):
//  - Declare it in api/include/api/<area>_api.h with one member, `std::shared_ptr<Connection>`,
//    given to an explicit constructor; define it in api/src/api/<area>_api.cpp.
//  - Each method takes the tokens and its own arguments BY VALUE (it is a coroutine, or returns
//    one: nothing it refers to may be gone when the answer arrives) and calls
//    `connection->send(path, {.accessToken, .refreshToken, .method, .data, .query, .version})`
//    once. Build the path only from literals and `Path::id`/`mobile`/`text` for outside texts;
//    never splice a record's value into a literal. Digits, tokens, envelope, errors and the
//    timestamp are the connection's business: the method only shapes the answer and gives
//    nothing when `send` gave nothing (never reports on its own).
//  - Two traps of the coroutine tool chain: g++ 12 mishandles braced temporaries inside a
//    co_await expression (build the Request in a local first), and QCoro 0.8 moves from a
//    non-const lvalue given to co_return (copy a member or shared value into a const local).
//  - Requests outside the REST interface go through `Connection::singleRequest`.
//  - Add a getter here returning a NEW object over `connection_` (no caching), and a test
//    against the server double that reads the double's request log.
class FolvanApi {
 public:
  using Callback = std::function<void()>;
  using OnUpdateUser = std::function<void(std::optional<std::int64_t> timestamp)>;

  // `joined` tells whether the live channel is joined; `onUpdateUser` receives the timestamp of
  // each successful non-public answer. `endpoint` empty takes the deployment's server.
  FolvanApi(Callback onAddAccount, Callback onLogout, Callback onRefreshUi, Callback onReset,
            Connection::OnTokens onTokens, Connection::JoinedProbe joined, OnUpdateUser onUpdateUser = {},
            QUrl endpoint = {});
  ~FolvanApi();
  FolvanApi(const FolvanApi&) = delete;
  FolvanApi& operator=(const FolvanApi&) = delete;

  // Shows a failure to the user; may be set or replaced at any time. Until it is set, failures
  // are dropped.
  void setOnError(Connection::OnError onError);

  // The callbacks the repositories act through (nothing happens for an empty one).
  void onAddAccount() const;
  void onLogout() const;
  void onRefreshUi() const;
  void onReset() const;
  void onTokens(const std::string& accessToken, const std::string& refreshToken) const;

  [[nodiscard]] InitialApi initialApi() const;
  [[nodiscard]] ContactApi contactApi() const;
  [[nodiscard]] DistrictApi districtApi() const;
  [[nodiscard]] FileApi fileApi() const;
  [[nodiscard]] FileNoteApi fileNoteApi() const;
  [[nodiscard]] FolvanApis folvanApi() const;
  [[nodiscard]] HashtagApi hashtagApi() const;
  [[nodiscard]] NoteApi noteApi() const;
  [[nodiscard]] PublicDistrictApi publicDistrictApi() const;
  [[nodiscard]] ShelvesApi shelvesApi() const;
  [[nodiscard]] TaskApi taskApi() const;
  // A new object for each upload.
  [[nodiscard]] AwsApi awsApi() const;
  [[nodiscard]] AccountApi accountApi() const;
  [[nodiscard]] AgentApi agentApi() const;
  [[nodiscard]] ChannelApi channelApi() const;
  [[nodiscard]] ChatApi chatApi() const;
  [[nodiscard]] CommonApi commonApi() const;
  [[nodiscard]] FriendApi friendApi() const;
  [[nodiscard]] LoginApi loginApi() const;
  // The place search talks to the outside geocoder, not over the connection.
  [[nodiscard]] MapApi mapApi() const;
  [[nodiscard]] SMSProviderApi smsProviderApi() const;

  // The shared connection (for classes built over it by their own constructor, and for tests).
  const std::shared_ptr<Connection>& connection() const { return connection_; }

 private:
  struct Shared;

  Callback onAddAccount_;
  Callback onLogout_;
  Callback onRefreshUi_;
  Callback onReset_;
  Connection::OnTokens onTokens_;
  // What the connection's forwarders read; shared so that a request still running after the
  // facade is gone finds it.
  std::shared_ptr<Shared> shared_;
  std::shared_ptr<Connection> connection_;
};

}  // namespace api
