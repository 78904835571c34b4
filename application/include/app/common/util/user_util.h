#pragma once

#include <QString>

#include <optional>

#include "app/common/common_export.h"

namespace localdb {
struct User;
}

namespace app {

// The picture address of a user, with the deployment's default avatar as the fallback.
struct FOLVAN_APP_EXPORT UserUtil {
  // The user's profile image when it is there and not empty; else the default avatar.
  static QString imagePreview(const localdb::User& user);
  // <file host>/profile.webp
  static QString defaultAvatar();
};

// The same for a user that may be missing.
struct FOLVAN_APP_EXPORT UserUtil2 {
  static QString imagePreview(const localdb::User* user);
  static QString imagePreview(const std::optional<localdb::User>& user);
};

}  // namespace app
