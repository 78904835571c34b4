/*
 * Converts the list type for storage and keeps the lock password only as the result of
 * hashLockPassword.
 */
#include "local_database/entities/settings.h"

#include "local_database/model/secrets.h"

namespace localdb {

std::optional<int64_t> Settings::dbFolvanListType() const {
  if (!folvanListType) return std::nullopt;
  return code(*folvanListType);
}

void Settings::setDbFolvanListType(std::optional<int64_t> value) {
  folvanListType = value ? std::optional<FolvanListType>(folvanListTypeFromCode(*value)) : std::nullopt;
}

void Settings::setLockPassword(const std::optional<std::string>& plain) {
  // Passing nullopt removes the password; verifyLockPassword then returns false for whatever is
  // typed.
  lockPassword = plain ? std::optional<std::string>(hashLockPassword(*plain)) : std::nullopt;
}

bool Settings::verifyLockPassword(const std::string& typed) const {
  // The localdb:: prefix is needed, since the member of the same name hides the free function.
  return lockPassword && localdb::verifyLockPassword(*lockPassword, typed);
}

}  // namespace localdb
