#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "local_database/entities/city.h"
#include "local_database/entities/user.h"
#include "local_database/enums/user_type.h"

namespace localdb {

class FolvanDatabase;
class UserDao;

// The store's entry for everything about users: the account that signs in with its
// tokens, sign-out, the signed-in user and its account, the agency's agents, the
// tokens kept per signed-in account, the cities, and the user changes that live
// notifications bring.
//
// Made anew wherever needed; holds only the database object. Operations complete
// before they return. Nothing is caught: a malformed server record ends the call with
// JsonTypeError, a store failure with the store's error.
class AccountDbApi {
 public:
  using Json = nlohmann::ordered_json;

  explicit AccountDbApi(FolvanDatabase& db) : db_(db) {}

  // Stores the account of a sign-in answer ({"data": {"account", "agent"?, "refresh_token",
  // "access_token"}}) with its tokens as the signed-in user; the user that was current
  // loses the mark. The answer is checked whole first: a missing part throws JsonTypeError
  // and leaves the old signed-in user current.
  void login(const Json& reply);
  void setCurrentUser();
  void logout();
  // With `cache`, the database's signed-in user when it holds one; else read afresh.
  std::optional<User> getCurrentUser(bool cache = true) const;
  // The account owner: the signed-in user, or its manager when it is an agent.
  std::optional<User> getCurrentManager() const;
  // Without an id, the signed-in user.
  std::optional<User> findUserById(std::optional<int64_t> id = std::nullopt) const;
  // The agent with that server id among the account owner's agents.
  std::optional<User> findUserByServerId(const std::string& serverId) const;
  std::vector<User> findUsersByServerId(const std::string& serverId) const;
  std::vector<User> getUserAgents(const User& manager) const;
  // Order: 1 name ascending, 2 name descending, 3 role ascending, 4 role descending,
  // anything else store order.
  std::vector<User> searchUserAgents(const User& manager, const std::optional<std::string>& text,
                                     int64_t order) const;
  std::vector<std::string> getMyMobileNumbers() const;
  std::optional<std::string> findAccessToken(const std::string& serverId, UserType type,
                                             const std::string& managerServerId) const;
  std::optional<std::string> findRefreshToken(const std::string& serverId, UserType type,
                                              const std::string& managerServerId) const;
  // Stores the record with its personal information and location; re-reads the signed-in user.
  bool saveUser(User& user);
  // The account owner's last-update time; its sync flag stays as it is.
  void updateTime(int64_t time);
  bool setNationalCode();
  // Notification data of an agent created or edited: "agent_ref", "access", "type", "status".
  bool saveAgentWithData(const Json& data);
  bool editUserWithData(const Json& record);
  bool removeAgent(const std::string& serverId);
  // The leaving agent (`remove`) is removed; `append`, when given, takes over its files
  // and its access to binders and shelves.
  void agentReplace(const Json* append, const Json& remove);
  void removeMedia(const std::string& serverId, const std::string& image);
  // The signed-in user's hidden form toggles become those of data["setting"]["form"].
  void applySettings(const Json& data);
  std::vector<City> getCities() const;
  bool needToGetCities() const;
  bool initCities(const Json& places);

 private:
  UserDao& users() const;

  FolvanDatabase& db_;
};

}  // namespace localdb
