#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "local_database/entities/relations.h"
#include "local_database/entities/user.h"
#include "local_database/enums/contact_type.h"

namespace localdb {

// A person of the agency's phone book.
struct Contact {
  int64_t id = 0;
  std::optional<std::string> serverId;
  ToOne<User> user;
  std::optional<std::vector<std::string>> typeList;  // decimal texts of ContactType codes
  std::optional<std::string> fullName;
  std::optional<std::string> mobile;
  std::optional<std::string> phone;
  std::optional<std::string> mobile2;
  std::optional<std::string> phone2;
  std::optional<std::string> job;
  std::optional<std::string> address;
  std::optional<int64_t> gender;

  // The roles of typeList, in order (empty without a list).
  std::vector<ContactType> types() const;
};

}  // namespace localdb
