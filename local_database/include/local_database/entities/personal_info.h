/*
 * Plain record of a user's contact details, stored by UserDao before the User it belongs to and in
 * the same transaction, so both are kept or neither.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace localdb {

// Contact details of a user.
struct PersonalInfo {
  int64_t id = 0;
  std::optional<std::string> email;
  std::optional<std::string> site;
  std::optional<std::string> address;
  std::optional<std::string> mobile1;
  std::optional<std::string> mobile2;
  std::optional<std::string> phone1;
  std::optional<std::string> phone2;
  std::optional<std::string> telegram;
  std::optional<std::string> instagram;
  std::optional<std::string> whatsapp;
};

}  // namespace localdb
