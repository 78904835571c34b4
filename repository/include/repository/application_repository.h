#pragma once

#include <QCoroTask>
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "api/models/channel.h"
#include "broadcast/sign_out_reason.h"
#include "platform/deployment.h"
#include "repository/generic.h"

namespace api {
class FolvanApi;
}
namespace broadcast {
class EventBus;
class FolvanBroadcast;
}  // namespace broadcast
namespace localdb {
class FolvanDatabase;
struct Settings;
}  // namespace localdb

namespace repository {

class AccountRepository;
class AuthRepository;
class DownloadRepository;
class UploadRepository;
class InitialRepository;
class SyncGate;
class ContactRepository;
class DistrictRepository;
class FileNoteRepository;
class HashtagRepository;
class NoteRepository;
class TaskRepository;
class FileRepository;
class FolvanRepository;
class ShelvesRepository;
class CommonRepository;
class ChannelRepository;
class ChatRepository;
class FriendRepository;
class AgentRepository;
class SmsProviderRepository;
class PublicDistrictRepository;
class MapRepository;

// The one road from the pages to data. Owns the process's bus, the local database, the
// live-notification client and the server facade; hands out a NEW per-area repository from each
// getter (include the repository's own header to call it); wires sign-out, reset, token renewal
// and the server's time into the facade and the live client.
//
// One per process, built by start-up, then `init` once; it must outlive every task started on a
// repository it handed out. Everything runs on the thread that built it.
//
// Adding a repository: declare it in repository/include/repository/<area>_repository.h holding
// only references (api::FolvanApi&, a database facade or FolvanDatabase&, ...); add a forward
// declaration and a getter here that builds a new one; each server operation is a
// QCoro::Task that copies the references into its coroutine (never `this`: the repository is
// usually a temporary), reads the tokens of `database().currentUser()` when called, and
// catches every exception into its failure value.
class ApplicationRepository {
 public:
  using Json = nlohmann::ordered_json;

  struct Callbacks {
    std::function<void()> onAddAccount;  // bring the sign-in page up to add an account
    std::function<void()> onNeedReset;   // the account was signed out: back to the start
    std::function<void()> onRefreshUi;   // stored data changed: open pages reload
    std::function<void()> onReset;       // the store was wiped and started afresh
    std::function<void(const localdb::Settings&)> onSettingsChanged;
    std::function<void()> onSigningOut;  // the account is about to be signed out: keep what it would lose
  };

  // No request, file access or connection happens here. `deployment` gives the server and the
  // data directory.
  ApplicationRepository(Callbacks callbacks, platform::Deployment deployment);
  ~ApplicationRepository();
  ApplicationRepository(const ApplicationRepository&) = delete;
  ApplicationRepository& operator=(const ApplicationRepository&) = delete;

  // Opens the store, then starts the live client with `device` (the device description start-up
  // built: app, model, os, version, platform, deviceId). When the store cannot open, answers a
  // failed Generic with the store's error and starts no live client; a later init may retry.
  [[nodiscard]] QCoro::Task<Generic> init(Json device);

  [[nodiscard]] AccountRepository accountRepository() const;
  [[nodiscard]] AuthRepository authRepository() const;
  // Downloads into "cache" and uploads through "temp" of the data directory.
  [[nodiscard]] DownloadRepository downloadRepository() const;
  [[nodiscard]] UploadRepository uploadRepository() const;
  // Its synchronisations run one at a time with those of every other one handed out.
  [[nodiscard]] InitialRepository initialRepository() const;
  [[nodiscard]] ContactRepository contactRepository() const;
  [[nodiscard]] DistrictRepository districtRepository() const;
  [[nodiscard]] HashtagRepository hashtagRepository() const;
  [[nodiscard]] NoteRepository noteRepository() const;
  [[nodiscard]] TaskRepository taskRepository() const;
  [[nodiscard]] FileNoteRepository fileNoteRepository() const;
  [[nodiscard]] FileRepository fileRepository() const;
  [[nodiscard]] FolvanRepository folvanRepository() const;
  [[nodiscard]] ShelvesRepository shelvesRepository() const;
  [[nodiscard]] CommonRepository commonRepository() const;
  // Keeps `channelModel` up to date.
  [[nodiscard]] ChannelRepository channelRepository();
  [[nodiscard]] ChatRepository chatRepository() const;
  [[nodiscard]] FriendRepository friendRepository() const;
  [[nodiscard]] AgentRepository agentRepository() const;
  [[nodiscard]] SmsProviderRepository smsProviderRepository() const;
  [[nodiscard]] PublicDistrictRepository publicDistrictRepository() const;
  [[nodiscard]] MapRepository mapRepository() const;

  // The live client has a socket and it is connected (false before init).
  bool isOnline() const;

  // The process's bus: "online_changed" and the notification topics.
  broadcast::EventBus& bus() const { return *bus_; }
  api::FolvanApi& folvanApi() const { return *api_; }
  localdb::FolvanDatabase& folvanDatabase() const { return *database_; }
  broadcast::FolvanBroadcast& folvanBroadcast() const { return *broadcast_; }

  // For the settings repository, which calls it after every stored change.
  const std::function<void(const localdb::Settings&)>& onSettingsChanged() const {
    return callbacks_.onSettingsChanged;
  }

  // The user's public channel as last fetched, created or edited; absent when it has none or
  // after a sign-in.
  const std::optional<api::ChannelModel>& channelModel() const { return channelModel_; }
  void setChannelModel(std::optional<api::ChannelModel> channel) { channelModel_ = std::move(channel); }

  // Expires when this object goes: for work that runs on after its page (a post that outlives
  // the editor) and must not touch a repository reset meanwhile.
  std::weak_ptr<const bool> lifetime() const { return alive_; }

  // The server time of the last successful answer, kept in memory only: the time up to which
  // the store is synchronised moves only with a synchronisation.
  std::optional<std::int64_t> lastServerTime() const { return lastServerTime_; }

  // Why the account was last signed out, for the interface to say once: taking it forgets it
  // (the session ended, unless a notice of the agency said more).
  broadcast::SignOutReason takeSignOutReason();

 private:
  // What the facade, its connection and the live client call.
  void signOut() { signOutFor(broadcast::SignOutReason::sessionEnded); }
  void signOutFor(broadcast::SignOutReason reason);
  void reset();
  void storeTokens(const std::string& accessToken, const std::string& refreshToken);
  void noteServerTime(std::optional<std::int64_t> timestamp);
  void synchronise();
  QCoro::Task<bool> renewLiveTokens();

  Callbacks callbacks_;
  platform::Deployment deployment_;
  std::unique_ptr<broadcast::EventBus> bus_;
  std::unique_ptr<localdb::FolvanDatabase> database_;
  std::unique_ptr<broadcast::FolvanBroadcast> broadcast_;
  std::unique_ptr<api::FolvanApi> api_;
  std::optional<api::ChannelModel> channelModel_;
  std::optional<std::int64_t> lastServerTime_;
  broadcast::SignOutReason signOutReason_ = broadcast::SignOutReason::sessionEnded;
  std::shared_ptr<SyncGate> syncGate_;
  // Gone with this object: a callback that arrives afterwards (an answer still in flight) does
  // nothing.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace repository
