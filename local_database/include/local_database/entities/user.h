#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "local_database/entities/city.h"
#include "local_database/entities/form_toggle.h"
#include "local_database/entities/location.h"
#include "local_database/entities/personal_info.h"
#include "local_database/entities/relations.h"
#include "local_database/enums/agent_type.h"
#include "local_database/enums/user_type.h"

namespace localdb {

// A user the system knows: an account owner (agency manager) or one of its agents.
struct User {
  int64_t id = 0;
  std::optional<std::string> serverId;
  ToOne<User> parent;  // an agent's account owner; none for an owner
  std::optional<std::string> mobile;
  std::optional<std::string> fullName;
  std::optional<std::string> businessName;
  std::optional<std::string> unionCode;
  std::optional<std::string> image;
  std::optional<int64_t> access;  // bit mask of AgentAccess values
  ToOne<City> city;
  ToOne<Location> location;
  ToOne<PersonalInfo> info;
  bool current = false;   // the one user signed in on this device
  bool loggedIn = false;  // signed in on this device (several may be)
  std::optional<std::string> description;
  bool syncData = false;  // the account's data has been fully downloaded
  int64_t updatedDate = 0;
  std::optional<bool> identityVerified;
  std::optional<AgentType> agentType;  // persisted through dbAgentType
  std::optional<UserType> userType;    // persisted through dbUserType
  // Kept encrypted at rest by the binding; the record never holds them in the clear.
  std::optional<std::string> accessToken;
  std::optional<std::string> refreshToken;
  int64_t status = 1;
  bool sms_active = false;
  std::optional<int64_t> email_verified = 0;
  ToMany<FormToggle> invisibleToggles;
  // The account's saved match conditions by file server id: the JSON text of its setting
  // "match_filter", the same on every device of the account.
  std::optional<std::string> matchFilters;

  bool checked = false;  // selection mark in agent pickers, not stored

  std::optional<int64_t> dbAgentType() const;
  void setDbAgentType(std::optional<int64_t> code);
  std::optional<int64_t> dbUserType() const;
  void setDbUserType(std::optional<int64_t> code);

  // Equal to another user with the same local id.
  bool operator==(const User& other) const { return id == other.id; }
};

}  // namespace localdb
