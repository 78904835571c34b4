#pragma once

#include <cstdint>
#include <string>

namespace localdb {

// Kind of a user: `user` is an account owner (agency manager), `agent` works under one.
enum class UserType { agent, user, unknown };

int64_t code(UserType value);
UserType userTypeFromCode(int64_t code);
std::string toString(UserType value);

}  // namespace localdb
