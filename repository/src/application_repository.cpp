#include "repository/application_repository.h"

#include <nlohmann/json.hpp>

#include <utility>

#include "api/connection.h"
#include "api/folvan_api.h"
#include "broadcast/event_bus.h"
#include "broadcast/folvan_broadcast.h"
#include "broadcast/socket_connection.h"
#include "local_database/api/account_db_api.h"
#include "local_database/folvan_database.h"
#include "local_database/kept_drafts.h"
#include "repository/account_repository.h"
#include "repository/auth_repository.h"
#include "repository/download_repository.h"
#include "repository/upload_repository.h"
#include "repository/initial_repository.h"
#include "repository/contact_repository.h"
#include "repository/district_repository.h"
#include "repository/file_note_repository.h"
#include "repository/hashtag_repository.h"
#include "repository/note_repository.h"
#include "repository/task_repository.h"
#include "repository/file_repository.h"
#include "repository/folvan_repository.h"
#include "repository/shelves_repository.h"
#include "repository/common_repository.h"
#include "repository/channel_repository.h"
#include "repository/chat_repository.h"
#include "repository/friend_repository.h"
#include "repository/agent_repository.h"
#include "repository/sms_provider_repository.h"
#include "repository/public_district_repository.h"
#include "repository/map_repository.h"
#include "repository_support.h"

namespace repository {

namespace {

broadcast::SocketConnection::Options liveOptions(const platform::Deployment& deployment) {
  broadcast::SocketConnection::Options options = broadcast::SocketConnection::defaultOptions();
  options.url = deployment.server;
  return options;
}

}  // namespace

ApplicationRepository::ApplicationRepository(Callbacks callbacks, platform::Deployment deployment)
    : callbacks_(std::move(callbacks)),
      deployment_(std::move(deployment)),
      bus_(std::make_unique<broadcast::EventBus>()),
      database_(std::make_unique<localdb::FolvanDatabase>(deployment_.dataDir)),
      broadcast_(std::make_unique<broadcast::FolvanBroadcast>(*bus_, liveOptions(deployment_))),
      syncGate_(InitialRepository::newSyncGate()) {
  // Each callback does nothing once this object is gone: the connection lives on while one of
  // its requests is still under way.
  const std::weak_ptr<bool> alive = alive_;
  const auto bind = [this, alive](auto member) {
    return [this, alive, member](auto&&... args) {
      if (!alive.expired()) (this->*member)(std::forward<decltype(args)>(args)...);
    };
  };
  const auto pass = [alive](const std::function<void()>& callback) {
    return [alive, callback] {
      if (!alive.expired() && callback) callback();
    };
  };
  api_ = std::make_unique<api::FolvanApi>(
      pass(callbacks_.onAddAccount), bind(&ApplicationRepository::signOut), pass(callbacks_.onRefreshUi),
      bind(&ApplicationRepository::reset), bind(&ApplicationRepository::storeTokens),
      [this, alive] { return !alive.expired() && broadcast_->joined(); },
      bind(&ApplicationRepository::noteServerTime), deployment_.server);
}

ApplicationRepository::~ApplicationRepository() {
  alive_.reset();
  // Transfers under way end here, before any part goes: what waited on them resumes now, with no
  // answer, over a facade and a store that still stand; closed, the connection sends and calls
  // back nothing more.
  api_->connection()->close();
  InitialRepository::closeSyncGate(*syncGate_);
  // The facade first: nothing it calls back may reach the live client or the store after them.
  api_.reset();
  broadcast_.reset();
  database_.reset();
}

QCoro::Task<Generic> ApplicationRepository::init(Json device) {
  try {
    database_->init();
  } catch (const std::exception& error) {
    support::logFailure("opening the store", error);
    co_return Generic{.success = false, .error = std::string(error.what())};
  }
  try {
    const std::weak_ptr<bool> alive = alive_;
    broadcast_->init(
        std::move(device),
        [this, alive] {
          if (!alive.expired()) synchronise();
        },
        [this, alive] {
          if (!alive.expired()) api_->onAddAccount();
        },
        [this, alive](broadcast::SignOutReason reason) {
          if (!alive.expired()) signOutFor(reason);
        },
        [this]() { return renewLiveTokens(); }, *database_);
  } catch (const std::exception& error) {
    support::logFailure("starting the live channel", error);
    co_return Generic{.success = false, .error = std::string(error.what())};
  }
  co_return Generic::successful();
}

AccountRepository ApplicationRepository::accountRepository() const {
  return AccountRepository(*api_, *database_, *broadcast_, syncGate_);
}

AuthRepository ApplicationRepository::authRepository() const {
  return AuthRepository(*api_, *database_, *broadcast_);
}

DownloadRepository ApplicationRepository::downloadRepository() const {
  // Its one user is the start's archive download.
  return DownloadRepository(deployment_.dataDir, deployment_.archiveDownload);
}

UploadRepository ApplicationRepository::uploadRepository() const {
  return UploadRepository(*api_, *database_, deployment_.dataDir);
}

InitialRepository ApplicationRepository::initialRepository() const {
  return InitialRepository(*api_, *database_, syncGate_);
}

FileRepository ApplicationRepository::fileRepository() const { return FileRepository(*api_, *database_); }

FolvanRepository ApplicationRepository::folvanRepository() const { return FolvanRepository(*api_, *database_); }

ShelvesRepository ApplicationRepository::shelvesRepository() const { return ShelvesRepository(*api_, *database_); }

ContactRepository ApplicationRepository::contactRepository() const {
  return ContactRepository(*api_, *database_, syncGate_);
}

DistrictRepository ApplicationRepository::districtRepository() const {
  return DistrictRepository(*api_, *database_, syncGate_);
}

HashtagRepository ApplicationRepository::hashtagRepository() const { return HashtagRepository(*api_, *database_); }

NoteRepository ApplicationRepository::noteRepository() const {
  return NoteRepository(*api_, *database_, syncGate_);
}

TaskRepository ApplicationRepository::taskRepository() const {
  return TaskRepository(*api_, *database_, syncGate_);
}

FileNoteRepository ApplicationRepository::fileNoteRepository() const { return FileNoteRepository(*api_, *database_); }

CommonRepository ApplicationRepository::commonRepository() const { return CommonRepository(*api_, *database_); }

ChannelRepository ApplicationRepository::channelRepository() { return ChannelRepository(*api_, *database_, *this); }

ChatRepository ApplicationRepository::chatRepository() const { return ChatRepository(*api_, *database_); }

FriendRepository ApplicationRepository::friendRepository() const { return FriendRepository(*api_, *database_); }

AgentRepository ApplicationRepository::agentRepository() const { return AgentRepository(*api_, *database_); }

SmsProviderRepository ApplicationRepository::smsProviderRepository() const {
  return SmsProviderRepository(*api_, *database_);
}

PublicDistrictRepository ApplicationRepository::publicDistrictRepository() const {
  return PublicDistrictRepository(*api_, *database_);
}

MapRepository ApplicationRepository::mapRepository() const { return MapRepository(*api_); }

bool ApplicationRepository::isOnline() const {
  const broadcast::SocketConnection* socket = broadcast_->connection();
  return socket && socket->connected();
}

broadcast::SignOutReason ApplicationRepository::takeSignOutReason() {
  return std::exchange(signOutReason_, broadcast::SignOutReason::sessionEnded);
}

void ApplicationRepository::signOutFor(broadcast::SignOutReason reason) {
  // A refused renewal that follows the notice which signed the member out (her session ended
  // with it) must not cover the notice's reason.
  if (support::currentUser(*database_) || reason != broadcast::SignOutReason::sessionEnded) signOutReason_ = reason;
  // Before the account is signed out (a notice may already have marked it inactive): what is
  // kept now is kept as its own. Nothing is left to keep the second time.
  if (callbacks_.onSigningOut) callbacks_.onSigningOut();
  if (support::currentUser(*database_)) {
    if (broadcast::SocketConnection* socket = broadcast_->connection()) socket->clearUser();
    support::guarded("signing out", false, [&] {
      localdb::AccountDbApi(*database_).logout();
      return true;
    });
  }
  // Whoever is current now, or nobody (the socket then leaves its room).
  broadcast_->join();
  if (callbacks_.onNeedReset) callbacks_.onNeedReset();
}

void ApplicationRepository::reset() {
  const bool wiped = support::guarded("resetting the store", false, [&] {
    // Ordered by the server: the drafts, which it never had, stay.
    const bool done = localdb::resetKeepingDrafts(*database_);
    database_->setCurrentUser();
    return done;
  });
  broadcast_->join();
  if (wiped && callbacks_.onReset) callbacks_.onReset();
}

void ApplicationRepository::storeTokens(const std::string& accessToken, const std::string& refreshToken) {
  support::guarded("storing the renewed tokens", false, [&] {
    localdb::AccountDbApi accounts(*database_);
    auto user = accounts.getCurrentUser(false);
    if (!user) return false;
    user->accessToken = accessToken;
    user->refreshToken = refreshToken;
    return accounts.saveUser(*user);
  });
}

void ApplicationRepository::noteServerTime(std::optional<std::int64_t> timestamp) {
  if (timestamp) lastServerTime_ = timestamp;
}

void ApplicationRepository::synchronise() {
  // Not awaited: it runs on to its end, after any one already under way.
  static_cast<void>(initialRepository().sync());
}

QCoro::Task<bool> ApplicationRepository::renewLiveTokens() {
  const auto user = support::currentUser(*database_);
  if (!user) co_return false;
  // The join was refused for the pair the socket holds. When the stored pair is already another
  // one (renewed meanwhile for the REST requests, or a new sign-in), the rejoin takes that.
  const broadcast::SocketConnection* socket = broadcast_->connection();
  if (socket && socket->user() && socket->user()->id == user->id &&
      socket->user()->accessToken != user->accessToken) {
    co_return true;
  }
  const std::shared_ptr<api::Connection> connection = api_->connection();
  std::string access = user->accessToken.value_or(std::string());
  std::string refresh = user->refreshToken.value_or(std::string());
  try {
    QCoro::Task<bool> renewal = connection->renewTokens(std::move(access), std::move(refresh));
    co_return co_await std::move(renewal);
  } catch (const std::exception& error) {
    support::logFailure("renewing the tokens of the live channel", error);
  }
  co_return false;
}

}  // namespace repository
