/*
 * Carries sign-in, user, agent and city requests to UserDao and CityDao, which are looked up
 * through db_ on each call. Most methods hand their arguments straight on. The real work here is
 * reshaping server JSON: login and saveAgentWithData merge members from two levels of an answer
 * into one record before the DAO stores it. A missing or mistyped member read here throws
 * JsonTypeError, which happens before the DAO call that writes.
 */
#include "local_database/api/account_db_api.h"

#include <nlohmann/json.hpp>

#include "local_database/dao/city_dao.h"
#include "local_database/dao/user_dao.h"
#include "local_database/folvan_database.h"
#include "local_database/util/get_members.h"

namespace localdb {

namespace {

using GM = GetMembers;
using Json = nlohmann::ordered_json;

}  // namespace

void AccountDbApi::login(const Json& reply) {
  // Everything is read before anything is stored, so that a broken answer leaves the
  // previous sign-in as it was.
  const Json& data = GM::getMap(reply, "data");
  // A copy, because getMap gives a reference into the const reply and the agent's members are
  // merged in below.
  Json account = GM::getMap(data, "account");
  const std::string refreshToken = GM::getString(data, "refresh_token");
  const std::string accessToken = GM::getString(data, "access_token");
  if (const Json* agent = GM::getMapNullable(data, "agent")) {
    // An agent without "_id" counts as no agent, and the account is stored as it came. An "_id"
    // that is not a text throws.
    if (GM::getStringNullable(*agent, "_id")) {
      account["user_ref"] = GM::getMap(*agent, "user_ref");
      // A member the agent lacks becomes null in the account, even if the account had its own
      // value: an agent with "type" 2 and no "status" leaves type 2 and status null.
      GM::copyMembers(*agent, account, {"reset", "access", "type", "status"});
    }
  }
  // Storing a user re-reads the signed-in user.
  users().saveUser(account, refreshToken, accessToken, true);
}

UserDao& AccountDbApi::users() const { return db_.getDao<UserDao>(); }

void AccountDbApi::setCurrentUser() { db_.setCurrentUser(); }

void AccountDbApi::logout() { users().logout(); }

std::optional<User> AccountDbApi::getCurrentUser(bool cache) const {
  // With `cache` set but no user held by the database, the DAO is still asked.
  if (cache && db_.currentUser()) return db_.currentUser();
  return users().getCurrentUser();
}

std::optional<User> AccountDbApi::getCurrentManager() const { return users().user(); }

std::optional<User> AccountDbApi::findUserById(std::optional<int64_t> id) const {
  // A missing id asks for the current user, not for nobody.
  if (!id) return users().findCurrentUser();
  return users().findById<User>(*id);
}

std::optional<User> AccountDbApi::findUserByServerId(const std::string& serverId) const {
  // Narrowed to UserType::agent, while findUsersByServerId passes no type and can return several
  // records.
  return users().findByServerId(serverId, UserType::agent);
}

std::vector<User> AccountDbApi::findUsersByServerId(const std::string& serverId) const {
  return users().findUsersByServerId(serverId);
}

std::vector<User> AccountDbApi::getUserAgents(const User& manager) const {
  return users().getAgents(manager);
}

std::vector<User> AccountDbApi::searchUserAgents(const User& manager,
                                                 const std::optional<std::string>& text,
                                                 int64_t order) const {
  return users().searchAgents(manager, text, order);
}

std::vector<std::string> AccountDbApi::getMyMobileNumbers() const {
  return users().getMyMobileNumbers();
}

std::optional<std::string> AccountDbApi::findAccessToken(const std::string& serverId, UserType type,
                                                         const std::string& managerServerId) const {
  return users().findAccessToken(serverId, type, managerServerId);
}

std::optional<std::string> AccountDbApi::findRefreshToken(const std::string& serverId,
                                                          UserType type,
                                                          const std::string& managerServerId) const {
  return users().findRefreshToken(serverId, type, managerServerId);
}

bool AccountDbApi::saveUser(User& user) {
  users().save(user);
  // The result is constant, so a failed save can reach the caller only as an exception.
  return true;
}

void AccountDbApi::updateTime(int64_t time) { users().update(time, false); }

bool AccountDbApi::setNationalCode() { return users().setNationalCode(); }

bool AccountDbApi::saveAgentWithData(const Json& data) {
  Json agent = GM::getMap(data, "agent_ref");
  // Unlike AgentDbApi::saveAgent, these three may be missing: {"agent_ref": {...}, "access": 3}
  // stores access 3 with type and status null.
  GM::copyMembers(data, agent, {"access", "type", "status"});
  users().saveAgent(agent);
  return true;
}

bool AccountDbApi::editUserWithData(const Json& record) {
  users().editUser(record);
  return true;
}

bool AccountDbApi::removeAgent(const std::string& serverId) { return users().removeAgent(serverId); }

void AccountDbApi::agentReplace(const Json* append, const Json& remove) {
  users().agentReplace(append, remove);
}

void AccountDbApi::removeMedia(const std::string& serverId, const std::string& image) {
  users().removeMedia(serverId, image);
}

void AccountDbApi::applySettings(const Json& data) {
  const Json& setting = GM::getMap(data, "setting");
  users().applySettings(setting, users().findCurrentUser());
}

std::vector<City> AccountDbApi::getCities() const { return users().findAll<City>(); }

// One stored city is enough to make this false.
bool AccountDbApi::needToGetCities() const { return db_.getDao<CityDao>().count() == 0; }

bool AccountDbApi::initCities(const Json& places) { return db_.getDao<CityDao>().initCities(places); }

}  // namespace localdb
