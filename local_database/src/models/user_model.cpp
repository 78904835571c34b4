/*
 * Answers questions about one user's role and rights by passing them to UserDao. Some checks go
 * through rightsHolder(), which rereads the current user, while others, such as isManager and
 * hasAgent, pass the stored copy as it was given. The model caches no answer, so each call asks
 * again.
 */
#include "local_database/models/user_model.h"

#include "local_database/dao/user_dao.h"
#include "local_database/enums/agent_access.h"

namespace localdb {

// Only the address of userDao is kept, so the DAO must outlive this model.
UserModel::UserModel(User user, UserDao& userDao) : user(std::move(user)), _userDao(&userDao) {}

// The stored copy may be older than the database. For a user marked current with a nonzero id, the
// fresh row is used if its id still matches; with copy 5 and current user 7, the copy is returned.
User UserModel::rightsHolder() const {
  if (user.current && user.id != 0) {
    if (auto now = _userDao->findCurrentUser(); now && now->id == user.id) return *now;
  }
  return user;
}

User UserModel::manager() const {
  std::optional<User> agency = _userDao->user(user);
  return agency ? *agency : user;
}

// Empty when the DAO finds no user or the found one has no serverId.
std::string UserModel::userId() const {
  std::optional<User> agency = _userDao->user(user);
  return agency && agency->serverId ? *agency->serverId : std::string();
}

bool UserModel::isManager() const { return _userDao->isManager(user); }
bool UserModel::isManagerLevel() const { return _userDao->isManagerLevel(rightsHolder()); }
bool UserModel::isSecretary() const { return _userDao->isSecretary(rightsHolder()); }
bool UserModel::isWe(const std::optional<User>& other) const { return _userDao->isWe(other ? *other : user); }
bool UserModel::hasAgent() const { return _userDao->hasAgent(user); }
bool UserModel::hasImage() const { return user.image && !user.image->empty(); }
bool UserModel::deviceLocked() const { return hasAccess(AgentAccess::lockDevice, rightsHolder().access); }

std::optional<std::string> UserModel::canAddFile() const { return _userDao->canAddFile(); }
std::optional<std::string> UserModel::canEditFile(const File& file) const { return _userDao->canEditFile(file); }
bool UserModel::canDeleteFile(const File& file) const { return _userDao->canDeleteFile(file); }
// Shares the delete check, so changing that rule changes archiving as well.
bool UserModel::canArchiveFile(const File& file) const { return _userDao->canDeleteFile(file); }
bool UserModel::canShareFile(const File& file) const { return _userDao->canShareFile(file); }
bool UserModel::canSeeFileAddress(const File& file) const { return _userDao->canSeeFileAddress(file, rightsHolder()); }
bool UserModel::canSeeSensitiveInfo() const { return _userDao->canSeeSensitiveInfo(rightsHolder()); }
bool UserModel::canSeePhoneBook() const { return _userDao->canSeePhoneBook(rightsHolder()); }
bool UserModel::canUseAdvancedSearch() const { return _userDao->canUseAdvancedSearch(); }
bool UserModel::canDelete() const { return _userDao->canDelete(rightsHolder()); }

}  // namespace localdb
