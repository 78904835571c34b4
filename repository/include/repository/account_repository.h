#pragma once

#include <QCoroTask>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/models/account.h"
#include "local_database/api/account_db_api.h"
#include "local_database/entities/city.h"
#include "local_database/entities/form_toggle.h"
#include "local_database/entities/user.h"
#include "local_database/enums/user_type.h"
#include "local_database/models/filter/filter_model.h"
#include "local_database/models/user_model.h"

namespace api {
class FolvanApi;
}
namespace broadcast {
class FolvanBroadcast;
}
namespace localdb {
class FolvanDatabase;
}

namespace repository {

class SyncGate;

// The signed-in user and the accounts stored on this device (local reads that answer at once),
// and the profile changes, devices, cities and national code (server first; the store changes
// only after the server answered). Holds references only; made anew by the root repository for
// each use, and a task it started runs on after it is gone.
//
// Failures: no answer, a malformed answer or a store error gives the operation's failure value
// (nothing, false, -1); nothing is thrown. The reads need an initialised database.
class AccountRepository {
 public:
  // `gate`: the root repository's, so that the synchronisation a save asks for waits for one that
  // runs; without one the repository has its own.
  AccountRepository(api::FolvanApi& api, localdb::FolvanDatabase& database, broadcast::FolvanBroadcast& live,
                    std::shared_ptr<SyncGate> gate = {})
      : api_(api), database_(database), accountDbApi_(database), live_(live), gate_(std::move(gate)) {}

  // --- local ---
  // Over the signed-in user, or over a new empty User when nobody is signed in; `cache` false
  // reads the user afresh from the store.
  localdb::UserModel getCurrentUserModel(bool cache = true) const;
  std::optional<localdb::User> getCurrentUser() const;
  // The account owner: the signed-in user, or its manager when it is an agent.
  std::optional<localdb::User> getCurrentManager() const;
  // Without an id, the signed-in user.
  std::optional<localdb::User> findUserById(std::optional<std::int64_t> id = std::nullopt) const;
  // The stored agent with that server id.
  std::optional<localdb::User> findByServerId(const std::string& serverId) const;
  std::optional<std::string> findAccessToken(const std::string& serverId, localdb::UserType type,
                                             const std::string& ownerId) const;
  std::optional<std::string> findRefreshToken(const std::string& serverId, localdb::UserType type,
                                              const std::string& ownerId) const;
  std::vector<localdb::City> getCities() const;
  bool needToGetCities() const;
  // The agents of `user`; without one, of the signed-in user's manager.
  std::vector<localdb::User> getUserAgents(const std::optional<localdb::User>& user = std::nullopt) const;
  // `order`: 1 name ascending, 2 name descending, 3 role ascending, 4 role descending, else store order.
  std::vector<localdb::User> searchUserAgents(const localdb::User& user,
                                              const std::optional<std::string>& keyword = std::nullopt,
                                              std::int64_t order = -1) const;
  // The next start downloads the account's data in full again; false without an account.
  bool clearSyncData() const;
  // The store holds the signed-in user's own data complete (its first download has finished and
  // no other login of the account has downloaded since); false without a signed-in user.
  bool isDownloaded() const;
  // Signs the current user out of the store, when there is one, and rejoins the live channel.
  void logout() const;

  // --- server ---
  [[nodiscard]] QCoro::Task<bool> initCities() const;
  // The accounts of every mobile number signed in on this device.
  [[nodiscard]] QCoro::Task<std::optional<api::AccountListResponse>> getMyAccounts() const;
  // The user's own devices, or an agent's.
  [[nodiscard]] QCoro::Task<std::optional<std::vector<api::Device>>> getDevices(
      std::optional<std::string> agentId = std::nullopt) const;
  [[nodiscard]] QCoro::Task<bool> removeDevice(std::optional<std::string> agentId, std::string deviceId) const;
  // The picture the server stored, which also becomes the signed-in user's.
  [[nodiscard]] QCoro::Task<std::optional<std::string>> editProfileImage(std::string image) const;
  // An empty text once the server removed the picture, which the signed-in user then loses too.
  [[nodiscard]] QCoro::Task<std::optional<std::string>> deleteProfileImage() const;
  // The profile of `user` as it is sent (not its e-mail nor WhatsApp), read whole now: what an
  // editor keeps of the profile it opened.
  static nlohmann::ordered_json profileOf(const localdb::User& user);
  // Sends the profile: the user's changes (`edited` against `opened`, profileOf the profile as
  // the page opened it) laid over the profile as the server holds it now, asked for first; the
  // server's answer is stored.
  [[nodiscard]] QCoro::Task<bool> editUser(nlohmann::ordered_json opened, localdb::User edited) const;
  // False, and nothing sent, when nobody is signed in.
  [[nodiscard]] QCoro::Task<bool> emailVerify(std::string email) const;
  // `form` is the customised form as the settings page encodes it; once answered, the signed-in
  // user's hidden options become `hidden`.
  [[nodiscard]] QCoro::Task<bool> customizeForm(std::string form, std::vector<localdb::FormToggle> hidden) const;
  // The match conditions the signed-in account saved for the file of that server id; none when
  // it saved none (or nobody is signed in).
  [[nodiscard]] std::optional<std::vector<localdb::FilterModel>> savedMatchFilter(const std::string& fileServerId) const;
  // Saves them for that file (none: forgets them) on the server, where every device of the account
  // reads them; the other files' conditions go as the server holds them now, asked for first; once
  // answered, the signed-in user holds the account's saved conditions as the
  // server answered them. False, and nothing sent, without a file server id or a signed-in user.
  [[nodiscard]] QCoro::Task<bool> saveMatchFilter(std::string fileServerId,
                                                  std::optional<std::vector<localdb::FilterModel>> filters) const;
  // 1 when the code matches the number (the identity is then marked verified), 0 when it does
  // not, -1 without an answer or without its "data".
  [[nodiscard]] QCoro::Task<int> setNationalCode(std::string mobile, std::string nationalCode) const;

 private:
  api::FolvanApi& api_;
  localdb::FolvanDatabase& database_;
  localdb::AccountDbApi accountDbApi_;
  broadcast::FolvanBroadcast& live_;
  std::shared_ptr<SyncGate> gate_;
};

}  // namespace repository
