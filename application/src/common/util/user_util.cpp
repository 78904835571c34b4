/*
 * Picks the picture to show for a user: their own image when set and not empty, otherwise the
 * deployment's default avatar.
 */
#include "app/common/util/user_util.h"

#include "local_database/entities/user.h"
#include "platform/deployment.h"

namespace app {

QString UserUtil::defaultAvatar() { return platform::Deployment::current().defaultAvatar(); }

QString UserUtil::imagePreview(const localdb::User& user) {
  if (user.image && !user.image->empty()) return QString::fromStdString(*user.image);
  return defaultAvatar();
}

// A null user gets the default avatar, so callers need not check first.
QString UserUtil2::imagePreview(const localdb::User* user) {
  return user ? UserUtil::imagePreview(*user) : UserUtil::defaultAvatar();
}

QString UserUtil2::imagePreview(const std::optional<localdb::User>& user) {
  return user ? UserUtil::imagePreview(*user) : UserUtil::defaultAvatar();
}

}  // namespace app
