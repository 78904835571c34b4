#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "local_database/dao/file_dao.h"
#include "local_database/entities/user.h"

namespace localdb {

// Who is asking, read once per operation: the signed-in user, its account and its level.
// A shelf's worth of counts shares one of these instead of reading the user per binder.
struct FileDao::Viewer {
  std::optional<User> current;
  int64_t currentId = 0;          // 0 without a signed-in user
  std::string currentServerId;    // "" without one, or when it has none
  std::optional<int64_t> accountId;  // none without an account
  bool manager = false;
  bool managerLevel = false;

  int64_t accountOrZero() const { return accountId.value_or(0); }
};

}  // namespace localdb
