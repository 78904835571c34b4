// The UserDao operations that turn the server's account and agent objects into
// User records, and the agent updates, removals, replacements and listings.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

#include "local_database/dao/file_dao.h"
#include "local_database/dao/folvan_dao.h"
#include "local_database/dao/shelves_dao.h"
#include "local_database/dao/user_dao.h"
#include "local_database/entities/file.h"
#include "local_database/folvan_database.h"
#include "local_database/model/query_handles.h"
#include "local_database/util/get_members.h"
#include "local_database/util/util.h"

namespace localdb {

namespace {

using GM = GetMembers;
using Json = nlohmann::ordered_json;

// "national_code" of any JSON kind, read as text and trimmed: verified when something is left.
bool readIdentityVerified(const Json& json) {
  auto it = json.find("national_code");
  if (it == json.end() || it->is_null()) return false;
  std::string text = it->is_string() ? it->get<std::string>() : it->dump();
  return std::any_of(text.begin(), text.end(), [](unsigned char c) { return !std::isspace(c); });
}

// The keys of the user object, read whole before anything is applied, so that a type
// error leaves the record untouched.
struct UserFields {
  std::string serverId;
  std::string mobile;
  // A colleague's account as the server shows it to others lacks the national code, the e-mail
  // and the settings: what is absent stays as stored (another login of this device may own it).
  std::optional<bool> identityVerified;
  bool smsActive = false;
  bool hasEmailVerified = false;
  std::optional<int64_t> emailVerified;
  bool infoHasEmail = false;
  bool hasSetting = false;
  std::optional<int64_t> access;
  std::optional<int64_t> agentType;
  bool clearSyncData = false;
  std::optional<std::string> fullName;
  std::optional<std::string> businessName;
  std::optional<std::string> cityRef;
  std::optional<std::string> unionCode;
  std::optional<Location> location;
  std::optional<PersonalInfo> info;
  std::optional<std::string> description;
  std::optional<std::string> image;
  std::optional<int64_t> status;
  // The hidden toggles named by "setting": none without the object.
  std::optional<std::vector<std::pair<int64_t, std::string>>> hiddenToggles;
  // The saved match conditions of "setting": none without them.
  std::optional<std::string> matchFilters;
};

// A setting holds only what the account has set: without "form" nothing is hidden.
std::vector<std::pair<int64_t, std::string>> readHiddenToggles(const Json& settings) {
  const std::optional<std::string> saved = GM::getStringNullable(settings, "form");
  if (!saved) return {};
  const std::string& form = *saved;
  Json list;
  try {
    list = Json::parse(form);
  } catch (const Json::parse_error&) {
    throw JsonTypeError("setting \"form\" is not JSON");
  }
  if (!list.is_array()) throw JsonTypeError("setting \"form\" is not a JSON list");
  std::vector<std::pair<int64_t, std::string>> toggles;
  for (const auto& element : list) toggles.emplace_back(GM::getInt(element, "key"), GM::getString(element, "parent_key"));
  return toggles;
}

// "match_filter": the JSON text of an object whose members, named by file server ids, are lists.
std::optional<std::string> readMatchFilters(const Json& settings) {
  std::optional<std::string> text = GM::getStringNullable(settings, "match_filter");
  if (!text) return std::nullopt;
  Json map;
  try {
    map = Json::parse(*text);
  } catch (const Json::parse_error&) {
    throw JsonTypeError("setting \"match_filter\" is not JSON");
  }
  const bool lists = map.is_object() && std::all_of(map.begin(), map.end(), [](const Json& v) { return v.is_array(); });
  if (!lists) throw JsonTypeError("setting \"match_filter\" is not an object of lists");
  return text;
}

UserFields readUser(const Json& json) {
  UserFields f;
  // (An empty one would also find no stored user, so each save would add one more.)
  f.serverId = GM::getServerId(json);
  f.mobile = GM::getString(json, "mobile");
  if (json.contains("national_code")) f.identityVerified = readIdentityVerified(json);
  auto sms = json.find("sms_active");
  f.smsActive = sms != json.end() && sms->is_boolean() && sms->get<bool>();
  f.hasEmailVerified = json.contains("email_verified");
  f.emailVerified = GM::getIntNullable(json, "email_verified");
  f.access = GM::getIntNullable(json, "access");
  f.agentType = GM::getIntNullable(json, "type");
  if (const Json* reset = GM::getListNullable(json, "reset")) {
    for (const auto& code : *reset) {
      if (!code.is_number_integer()) throw JsonTypeError("user \"reset\" holds a value that is not an integer");
      if (code.get<int64_t>() == 64) f.clearSyncData = true;
    }
  }
  f.fullName = GM::getStringNullable(json, "name_family");
  f.businessName = GM::getStringNullable(json, "business_name");
  f.cityRef = GM::getStringNullable(json, "city_ref");
  f.unionCode = GM::getStringNullable(json, "union_code");
  if (const Json* map = GM::getMapNullable(json, "map")) {
    Location location;
    location.lat = GM::getDouble(*map, "lat");
    location.lng = GM::getDouble(*map, "lng");
    f.location = location;
  }
  if (const Json* info = GM::getMapNullable(json, "info")) {
    PersonalInfo p;
    f.infoHasEmail = info->contains("email");
    p.email = GM::getStringNullable(*info, "email");
    p.site = GM::getStringNullable(*info, "site");
    p.address = GM::getStringNullable(*info, "address");
    p.mobile1 = GM::getStringNullable(*info, "mobile_1");
    p.mobile2 = GM::getStringNullable(*info, "mobile_2");
    p.phone1 = GM::getStringNullable(*info, "phone_1");
    p.phone2 = GM::getStringNullable(*info, "phone_2");
    p.telegram = GM::getStringNullable(*info, "telegram");
    p.instagram = GM::getStringNullable(*info, "instagram");
    p.whatsapp = GM::getStringNullable(*info, "whatsapp");
    f.info = p;
  }
  // The server's account names it "desc", as the profile is sent.
  f.description = GM::getStringNullable(json, json.contains("desc") ? "desc" : "description");
  f.image = GM::getStringNullable(json, "profile_image");
  if (const Json* status = GM::getMapNullable(json, "status")) f.status = GM::getInt(*status, "type");
  f.hasSetting = json.contains("setting");
  if (const Json* settings = GM::getMapNullable(json, "setting")) {
    f.hiddenToggles = readHiddenToggles(*settings);
    f.matchFilters = readMatchFilters(*settings);
  }
  return f;
}

void applyIdentity(User& user, const UserFields& f) {
  user.mobile = f.mobile;
  user.serverId = f.serverId;
  if (f.identityVerified) user.identityVerified = *f.identityVerified;
  user.sms_active = f.smsActive;
  if (f.hasEmailVerified) user.email_verified = f.emailVerified;
}

void applyMembership(User& user, const UserFields& f) {
  if (f.access) user.access = f.access;
  if (f.agentType) user.agentType = agentTypeFromCode(*f.agentType);
}

}  // namespace

// The companions of a user that a save replaces; removed once the user no longer links them.
namespace {
struct Companions {
  int64_t info = 0;
  int64_t location = 0;
};

Companions companionsOf(const User& user) { return {user.info.targetId(), user.location.targetId()}; }

void removeReplaced(BaseDao& dao, const Companions& before, const User& user) {
  if (before.info != 0 && before.info != user.info.targetId()) dao.remove<PersonalInfo>(before.info);
  if (before.location != 0 && before.location != user.location.targetId()) dao.remove<Location>(before.location);
}

// The profile keys shared by the account, agent and edit forms.
void applyProfile(BaseDao& dao, User& user, const UserFields& f) {
  user.fullName = f.fullName;
  user.businessName = f.businessName;
  if (f.cityRef) {
    auto city = dao.getQuery<City>(City_.serverId.equals(*f.cityRef)).build().findFirst();
    user.city.setTargetId(city ? city->id : 0);
  }
  user.unionCode = f.unionCode;
  if (f.location) {
    user.location.setTarget(*f.location);
  } else {
    user.location.setTargetId(0);
  }
  if (f.info) {
    PersonalInfo info = *f.info;
    if (!f.infoHasEmail)
      if (const auto stored = user.info.target()) info.email = stored->email;
    user.info.setTarget(info);
  }
  user.description = f.description;
  user.image = f.image;
}

void setHiddenToggles(BaseDao& dao, User& user, const std::vector<std::pair<int64_t, std::string>>* toggles) {
  user.invisibleToggles.clear();
  if (!toggles) return;
  for (const auto& [key, parentKey] : *toggles) {
    auto toggle = dao.getQuery<FormToggle>(FormToggle_.key.equals(key) & FormToggle_.parentKey.equals(parentKey))
                      .build()
                      .findFirst();
    if (toggle) user.invisibleToggles.add(*toggle);
  }
}

}  // namespace

User UserDao::saveUser(const Json& json, const std::optional<std::string>& refreshToken,
                       const std::optional<std::string>& accessToken, bool current) {
  try {
    return runInTransaction([&] {
      std::optional<User> parent;
      // An account reset for a new download is reset for each of its logins.
      bool accountReset = false;
      if (const Json* ref = GM::getMapNullable(json, "user_ref")) {
        parent = saveUser(*ref, std::nullopt, std::nullopt, false);
        accountReset = readUser(*ref).clearSyncData;
      }
      const UserFields f = readUser(json);

      auto found = parent ? findByServerId(f.serverId, UserType::agent, parent->id)
                          : findByServerId(f.serverId, UserType::user);
      User user = found.value_or(User{});
      const Companions before = companionsOf(user);
      applyIdentity(user, f);
      if (parent) {
        user.parent.setTargetId(parent->id);
        user.userType = UserType::agent;
        applyMembership(user, f);
      } else {
        user.userType = UserType::user;
      }
      if (current) {
        user.loggedIn = true;
        setCurrent(user);
      }
      if (f.clearSyncData || accountReset) user.syncData = false;
      applyProfile(*this, user, f);

      std::vector<User> sameId;
      for (auto& other : findUsersByServerId(f.serverId)) {
        if (other.id == user.id) continue;
        other.image = user.image;
        sameId.push_back(std::move(other));
      }
      if (!sameId.empty()) putMany(sameId);

      if (f.status) user.status = *f.status;
      if (current) {
        // Sealed by the record's binding; replaces the tokens of the last sign-in.
        user.accessToken = accessToken;
        user.refreshToken = refreshToken;
      }
      if (f.hasSetting) {
        setHiddenToggles(*this, user, f.hiddenToggles ? &*f.hiddenToggles : nullptr);
        user.matchFilters = f.matchFilters;
      }
      save(user);
      removeReplaced(*this, before, user);
      return user;
    });
  } catch (...) {
    // The transaction rolled back: the cached current user may name a record that was undone.
    database().setCurrentUser();
    throw;
  }
}

User UserDao::saveAgent(const Json& json) {
  return runInTransaction([&] {
    const UserFields f = readUser(json);
    const auto account = user();
    User agent = findByServerId(f.serverId, UserType::agent, account ? account->id : 0).value_or(User{});
    const Companions before = companionsOf(agent);
    applyIdentity(agent, f);
    if (account) agent.parent.setTargetId(account->id);
    agent.userType = UserType::agent;
    applyMembership(agent, f);
    applyProfile(*this, agent, f);
    if (f.status) agent.status = *f.status;
    if (f.hasSetting) {
      setHiddenToggles(*this, agent, f.hiddenToggles ? &*f.hiddenToggles : nullptr);
      agent.matchFilters = f.matchFilters;
    }
    save(agent);
    removeReplaced(*this, before, agent);
    // The member signed in here: what its rights allow follows at once.
    if (agent.current) database().setCurrentUser();
    return agent;
  });
}

std::optional<User> UserDao::saveAgentSimple(const Json& record) {
  const std::string serverId = GM::getServerId(GM::getMap(record, "agent_ref"));
  const auto access = GM::getIntNullable(record, "access");
  const int64_t type = GM::getInt(record, "type");
  int64_t status = 0;
  if (const Json* s = GM::getMapNullable(record, "status")) status = GM::getIntNullable(*s, "type").value_or(0);

  auto agent = findByServerId(serverId, UserType::agent);
  if (!agent) return std::nullopt;
  agent->access = access;
  agent->agentType = agentTypeFromCode(type);
  agent->status = status;
  save(*agent);
  if (agent->current) database().setCurrentUser();
  return agent;
}

void UserDao::editUser(const Json& json) {
  const UserFields f = readUser(json);
  runInTransaction([&] {
    for (auto& user : findUsersByServerId(f.serverId)) {
      const Companions before = companionsOf(user);
      applyIdentity(user, f);
      applyProfile(*this, user, f);
      if (f.status) user.status = *f.status;
      save(user);
      removeReplaced(*this, before, user);
      if (user.current) database().setCurrentUser();
    }
  });
}

void UserDao::applySettings(const Json& settings, const std::optional<User>& user) {
  if (!user) return;
  const auto toggles = readHiddenToggles(settings);
  const auto matchFilters = readMatchFilters(settings);
  runInTransaction([&] {
    // The stored record, so that its relation holder is attached to the store.
    auto stored = findById<User>(user->id);
    if (!stored) return;
    setHiddenToggles(*this, *stored, &toggles);
    stored->invisibleToggles.applyToDb();
    stored->matchFilters = matchFilters;
    save(*stored);
  });
}

bool UserDao::changeAgentStatus(const std::string& agentServerId, int64_t status) {
  auto agent = findByServerId(agentServerId, UserType::agent);
  if (!agent) return false;
  agent->status = status;
  save(*agent);
  return true;
}

namespace {
// Removes an agent record; the files still assigned to it are left without agent, so
// that none points at a user that no longer exists.
bool removeAgentRecord(UserDao& dao, const User& agent) {
  std::vector<File> files = dao.getQuery<File>(File_.agent.equals(agent.id)).build().find();
  for (auto& file : files) file.agent.setTargetId(0);
  if (!files.empty()) dao.putMany(files);
  return dao.remove<User>(agent.id);
}
}  // namespace

bool UserDao::removeAgent(const std::string& agentServerId) {
  return runInTransaction([&] {
    auto agent = findByServerId(agentServerId, UserType::agent);
    if (!agent) return false;
    return removeAgentRecord(*this, *agent);
  });
}

void UserDao::agentReplace(const Json* appended, const Json& removed) {
  runInTransaction([&] {
    auto leaving = saveAgentSimple(removed);
    if (!leaving) return;
    if (appended) {
      Json agentObject = GM::getMap(*appended, "agent_ref");
      GM::copyMembers(*appended, agentObject, {"access", "type", "status"});
      User takingOver = saveAgent(agentObject);
      if (user()) {
        std::vector<File> files = database().getDao<FileDao>().getAgentFiles(leaving->id);
        for (auto& file : files) file.agent.setTargetId(takingOver.id);
        if (!files.empty()) putMany(files);
        database().getDao<FolvanDao>().shiftAgentAccess(*leaving, takingOver);
        database().getDao<ShelvesDao>().shiftAgentAccess(*leaving, takingOver);
      }
    }
    removeAgentRecord(*this, *leaving);
  });
}

std::vector<User> UserDao::getAgents(const User& account) const {
  if (account.id == 0) return {};  // parent 0 would select every account record
  return getQuery<User>(User_.parent.equals(account.id)).build().find();
}

std::vector<User> UserDao::searchAgents(const User& account, const std::optional<std::string>& text,
                                        int64_t sort) const {
  if (account.id == 0) return {};
  auto condition = User_.parent.equals(account.id);
  if (text) {
    const std::string fixed = Util::fixNumbers(*text);
    if (!fixed.empty()) condition &= User_.fullName.contains(fixed);
  }
  auto builder = getQuery<User>(condition);
  switch (sort) {
    case 1: builder.order(User_.fullName, objectstore::Order::Ascending); break;
    case 2: builder.order(User_.fullName, objectstore::Order::Descending); break;
    case 3: builder.order(User_.dbAgentType, objectstore::Order::Ascending); break;
    case 4: builder.order(User_.dbAgentType, objectstore::Order::Descending); break;
    default: break;
  }
  return builder.build().find();
}

}  // namespace localdb
