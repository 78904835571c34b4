/*
 * Sets up one Connection and hands out API objects that work over it. The constructor stores the
 * owner's callbacks, creates the connection and routes its error and timestamp events to a shared
 * handler block. Accessors then wrap connection_ on demand, mapApi() excepted, and the destructor
 * closes it.
 */
#include "api/folvan_api.h"

#include "api/initial_api.h"
#include "api/contact_api.h"
#include "api/district_api.h"
#include "api/file_api.h"
#include "api/file_note_api.h"
#include "api/folvan_apis.h"
#include "api/hashtag_api.h"
#include "api/note_api.h"
#include "api/public_district_api.h"
#include "api/shelves_api.h"
#include "api/task_api.h"
#include "api/aws_api.h"
#include "api/account_api.h"
#include "api/agent_api.h"
#include "api/channel_api.h"
#include "api/chat_api.h"
#include "api/common_api.h"
#include "api/friend_api.h"
#include "api/login_api.h"
#include "api/map_api.h"
#include "api/sms_provider_api.h"

namespace api {

// The connection's lambdas reach these handlers through a shared_ptr instead of `this`, so a
// lambda that outlives the facade still reads live memory. There is no pointer back to the
// connection, hence no ownership cycle from this struct.
struct FolvanApi::Shared {
  Connection::OnError onError;
  OnUpdateUser onUpdateUser;
};

FolvanApi::FolvanApi(Callback onAddAccount, Callback onLogout, Callback onRefreshUi, Callback onReset,
                     Connection::OnTokens onTokens, Connection::JoinedProbe joined, OnUpdateUser onUpdateUser,
                     QUrl endpoint)
    : onAddAccount_(std::move(onAddAccount)),
      onLogout_(std::move(onLogout)),
      onRefreshUi_(std::move(onRefreshUi)),
      onReset_(std::move(onReset)),
      onTokens_(std::move(onTokens)),
      shared_(std::make_shared<Shared>()) {
  shared_->onUpdateUser = std::move(onUpdateUser);
  // onLogout_ and onTokens_ are passed without std::move because onLogout() and onTokens() below
  // still call them; joined and endpoint have no later use here.
  connection_ = Connection::create(onLogout_, onTokens_, std::move(joined), std::move(endpoint));
  // The handler is looked up when an error arrives, so one set later through setOnError() takes
  // effect; until then errors are dropped here.
  connection_->onError = [shared = shared_](const std::string& message) {
    if (shared->onError) shared->onError(message);
  };
  // An empty timestamp is forwarded too, so the handler must cope with std::nullopt.
  connection_->onTimestamp = [shared = shared_](std::optional<std::int64_t> timestamp) {
    if (shared->onUpdateUser) shared->onUpdateUser(timestamp);
  };
}

// A request still under way holds the connection: it must not call back into what owned this
// facade (the root repository and its store, gone with it) when its answer comes.
FolvanApi::~FolvanApi() { connection_->close(); }

// Swaps the handler inside Shared and leaves the connection's lambda in place; an empty handler
// silences errors.
void FolvanApi::setOnError(Connection::OnError onError) { shared_->onError = std::move(onError); }

// An empty callback makes this a no-op, as in the four forwarders below.
void FolvanApi::onAddAccount() const {
  if (onAddAccount_) onAddAccount_();
}
void FolvanApi::onLogout() const {
  if (onLogout_) onLogout_();
}
void FolvanApi::onRefreshUi() const {
  if (onRefreshUi_) onRefreshUi_();
}
void FolvanApi::onReset() const {
  if (onReset_) onReset_();
}
void FolvanApi::onTokens(const std::string& accessToken, const std::string& refreshToken) const {
  if (onTokens_) onTokens_(accessToken, refreshToken);
}

// The accessors build a new wrapper at each call and return it by value, so callers may drop it
// and ask again.
InitialApi FolvanApi::initialApi() const { return InitialApi(connection_); }
ContactApi FolvanApi::contactApi() const { return ContactApi(connection_); }
DistrictApi FolvanApi::districtApi() const { return DistrictApi(connection_); }
FileApi FolvanApi::fileApi() const { return FileApi(connection_); }
FileNoteApi FolvanApi::fileNoteApi() const { return FileNoteApi(connection_); }
FolvanApis FolvanApi::folvanApi() const { return FolvanApis(connection_); }
HashtagApi FolvanApi::hashtagApi() const { return HashtagApi(connection_); }
NoteApi FolvanApi::noteApi() const { return NoteApi(connection_); }
PublicDistrictApi FolvanApi::publicDistrictApi() const { return PublicDistrictApi(connection_); }
ShelvesApi FolvanApi::shelvesApi() const { return ShelvesApi(connection_); }
TaskApi FolvanApi::taskApi() const { return TaskApi(connection_); }
AwsApi FolvanApi::awsApi() const { return AwsApi(connection_); }
AccountApi FolvanApi::accountApi() const { return AccountApi(connection_); }
AgentApi FolvanApi::agentApi() const { return AgentApi(connection_); }
ChannelApi FolvanApi::channelApi() const { return ChannelApi(connection_); }
ChatApi FolvanApi::chatApi() const { return ChatApi(connection_); }
CommonApi FolvanApi::commonApi() const { return CommonApi(connection_); }
FriendApi FolvanApi::friendApi() const { return FriendApi(connection_); }
LoginApi FolvanApi::loginApi() const { return LoginApi(connection_); }
// Built without the connection, so the hooks and the close() above are not handed to it.
MapApi FolvanApi::mapApi() const { return MapApi(); }
SMSProviderApi FolvanApi::smsProviderApi() const { return SMSProviderApi(connection_); }

}  // namespace api
